#include "report.h"
#include "gnuplot_interface.h"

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

// Appends an interval end as %f writes it, or the name of the open end it stands for.
void append_end(std::string &out, double x, double open, const char *open_name) {
    if (x == open) {
        out.append(open_name);
        return;
    }
    char text[400]; // the longest finite double in fixed notation has 309 integer digits
    out.append(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6).ptr);
}

// The title of a line in the plots: "Line " and its id.
std::string title_of(const Line &line) {
    std::string title = "Line ";
    append_number(title, static_cast<long long>(line.get_id()));
    return title;
}

// The slopes, intercepts and titles of the lines that one plot command draws.
struct PlotList {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    std::vector<std::string> titles;

    explicit PlotList(std::size_t capacity) {
        slopes.reserve(capacity);
        intercepts.reserve(capacity);
        titles.reserve(capacity);
    }

    void add(const Line &line) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
        titles.push_back(title_of(line));
    }
};

// Draws every line of the problem in the window with one plot command.
void plot_problem(Gnuplot &window, const std::vector<Line> &problem) {
    PlotList lines(problem.size());
    for (const Line &line : problem) {
        lines.add(line);
    }
    window.plot_slopes(lines.slopes, lines.intercepts, lines.titles);
}

// Prints every line of the solution whose interval is not empty, with its interval, then
// draws those lines, whole, in the window with one plot command.
void print_and_plot_solution(Gnuplot &window, const std::vector<Line> &solution) {
    PlotList visible(solution.size());
    std::string text;
    for (const Line &line : solution) {
        if (line.get_vis_start() == line.get_vis_end()) {
            continue;
        }
        text.assign("Line ID ");
        append_number(text, static_cast<long long>(line.get_id()));
        text.append(" visible from x=");
        append_end(text, line.get_vis_start(), open_start, "-inf");
        text.append(" to x=");
        append_end(text, line.get_vis_end(), open_end, "inf");
        print_line(text);
        visible.add(line);
    }
    window.plot_slopes(visible.slopes, visible.intercepts, visible.titles);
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
    // Two samples draw a straight line as well as many do, and much faster.
    problem_window.set_xrange(-20, 20).set_yrange(-40, 40).set_samples(2);
    Gnuplot solution_window("sol");
    solution_window.cmd("set title \"Piecewise Solution\"");
    solution_window.set_xrange(-20, 20).set_yrange(-40, 40);

    plot_problem(problem_window, problem);
    print_and_plot_solution(solution_window, solution);
    solution_window.set_xrange(-20, 20);
    wait_for_key();
}

void wait_for_key() {
    print_line("");
    print_line("Press ENTER to continue...");
    std::cin.clear();
    std::cin.ignore(std::cin.rdbuf()->in_avail());
    std::cin.get();
}
