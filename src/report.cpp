#include "report.h"
#include "gnuplot_interface.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr double open_start = -std::numeric_limits<double>::max();
constexpr double open_end = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Appends a number as an output stream in its default state writes it (%g, six digits).
void append_number(std::string &out, double value) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, written.ptr);
}

// Appends an integer in plain decimal.
void append_number(std::string &out, long long value) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends a number as %f writes it.
void append_fixed(std::string &out, double x) {
    char text[400]; // the longest finite double in fixed notation has 309 integer digits
    out.append(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6).ptr);
}

// Appends an interval end as %f writes it, or the name of the open end it stands for.
void append_end(std::string &out, double x, double open, const char *open_name) {
    if (x == open) {
        out.append(open_name);
        return;
    }
    append_fixed(out, x);
}

// The text of a visible line of the solution: "Line ID ", the id, and its interval.
void set_visible_text(std::string &text, const Line &line) {
    text.assign("Line ID ");
    append_number(text, static_cast<long long>(line.get_id()));
    text.append(" visible from x=");
    append_end(text, line.get_vis_start(), open_start, "-inf");
    text.append(" to x=");
    append_end(text, line.get_vis_end(), open_end, "inf");
}

// Prints the text of every visible line of the solution.
void print_visible(const std::vector<Line> &solution) {
    std::string text;
    for (const Line &line : solution) {
        if (line.get_vis_start() != line.get_vis_end()) {
            set_visible_text(text, line);
            print_line(text);
        }
    }
}

// Prints one line per sample: the line of the envelope at its x and the y there, both as %f.
void print_samples(const std::vector<Sample> &samples, Side side) {
    const char *const which = side == Side::upper ? "uppermost" : "lowermost";
    std::string text;
    for (const Sample &sample : samples) {
        text.assign("At x=");
        append_fixed(text, sample.x);
        if (sample.piece == nullptr) {
            text.append(" there is no ").append(which).append(" line");
        } else {
            text.append(" the ").append(which).append(" line is Line ID ");
            append_number(text, static_cast<long long>(sample.piece->index + 1));
            text.append(", y=");
            append_fixed(text, sample.y);
        }
        print_line(text);
    }
}

// The title of a line in the plots: "Line " and its id.
std::string title_of(const Line &line) {
    std::string title = "Line ";
    append_number(title, static_cast<long long>(line.get_id()));
    return title;
}

} // namespace

void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        throw std::runtime_error(std::string("cannot write to standard output: ") +
                                 std::strerror(errno));
    }
}

void print_sorted(const std::vector<Line> &lines) {
    print_line("---------------Sorted Lines by slope:---------------");
    std::string text;
    for (const Line &line : lines) {
        text.assign("Line ");
        append_number(text, static_cast<long long>(line.get_id()));
        text.append(" has slope ");
        append_number(text, line.get_slope());
        text.append(" and a y-intercept of ");
        append_number(text, line.get_ycept());
        print_line(text);
    }
    print_line("-----------------------------------------------------");
}

void show_solution(const std::vector<Line> &problem, const std::vector<Line> &solution) {
    Gnuplot problem_window("lines");
    problem_window.cmd("set title \"Original Lines\"");
    problem_window.set_xrange(-20, 20).set_yrange(-40, 40);
    Gnuplot solution_window("sol");
    solution_window.cmd("set title \"Piecewise Solution\"");
    solution_window.set_xrange(-20, 20).set_yrange(-40, 40);

    for (const Line &line : problem) {
        problem_window.plot_slope(line.get_slope(), line.get_ycept(), title_of(line));
    }
    std::string text;
    for (const Line &line : solution) {
        if (line.get_vis_start() == line.get_vis_end()) {
            continue;
        }
        set_visible_text(text, line);
        print_line(text);
        solution_window.plot_slope(line.get_slope(), line.get_ycept(), title_of(line));
    }
    solution_window.set_xrange(-20, 20);
    wait_for_key();
}

void report_solution(const std::vector<Line> &problem, const std::vector<Line> &solution,
                     const ReportSettings &settings) {
    if (settings.views == Views::windows) {
        show_solution(problem, solution);
        return;
    }
    print_visible(solution);
    const std::vector<hidden_lines::Piece> pieces = pieces_of(solution);
    print_samples(sample_envelope(pieces, settings.at), settings.side);
    if (settings.views == Views::picture) {
        draw_picture(problem, pieces, settings.picture);
    }
}

std::vector<hidden_lines::Piece> pieces_of(const std::vector<Line> &solution) {
    std::vector<hidden_lines::Piece> pieces;
    for (const Line &line : solution) {
        if (line.get_vis_start() == line.get_vis_end()) {
            continue;
        }
        const double from = line.get_vis_start();
        const double to = line.get_vis_end();
        pieces.push_back({static_cast<std::size_t>(line.get_id()) - 1, line.get_slope(),
                          line.get_ycept(), from == open_start ? -infinity : from,
                          to == open_end ? infinity : to});
    }
    return pieces;
}

void draw_picture(const std::vector<Line> &, const std::vector<hidden_lines::Piece> &,
                  const std::string &path) {
    throw std::runtime_error("cannot draw " + path + ": pictures are not drawn yet");
}

const char *picture_terminal(const std::string &path) {
    static const std::pair<const char *, const char *> terminals[] = {
        {".png", "pngcairo size 1280,480"},
        {".svg", "svg size 1280,480"},
        {".pdf", "pdfcairo size 10in,3.75in"}};
    if (path.size() < 4) {
        return nullptr;
    }
    std::string extension = path.substr(path.size() - 4);
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto &[name, terminal] : terminals) {
        if (extension == name) {
            return terminal;
        }
    }
    return nullptr;
}

void wait_for_key() {
    print_line("");
    print_line("Press ENTER to continue...");
    std::cin.clear();
    std::cin.ignore(std::cin.rdbuf()->in_avail());
    std::cin.get();
}
