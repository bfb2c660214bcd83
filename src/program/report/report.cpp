// The text report, and the windows and pictures that show the answer.
#include "report/report.h"
#include "base/progress.h"
#include "gnuplot_interface.h"
#include "pieces.h"
#include "report/formats.h"
#include "report/interruption.h"
#include "report/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using hidden_lines::detail::open_end;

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
    append_end(text, line.get_vis_start(), -open_end, "-inf");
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

// Prints one line per sample: the line of the envelope at its x and the y there, both as %f;
// the lines of a block in one write.
void print_samples(const NextSamples &next_samples, Side side) {
    const char *const which = side == Side::upper ? "uppermost" : "lowermost";
    std::string text;
    for (const std::vector<Sample> *samples = &next_samples(); !samples->empty();
         samples = &next_samples()) {
        text.clear();
        for (const Sample &sample : *samples) {
            text.append(text.empty() ? "" : "\n").append("At x=");
            append_fixed(text, sample.x);
            if (sample.piece == nullptr) {
                text.append(" there is no ").append(which).append(" line");
            } else {
                text.append(" the ").append(which).append(" line is Line ID ");
                append_number(text, id_of(*sample.piece));
                text.append(", y=");
                append_fixed(text, sample.y);
            }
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

// The title of a piece's line in the plots: "Line " and its id.
std::string title_of(const hidden_lines::Piece &piece) {
    std::string title = "Line ";
    append_number(title, id_of(piece));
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

    void add(const Line &line) { add(line.get_slope(), line.get_ycept(), title_of(line)); }
    void add(const hidden_lines::Piece &piece) {
        add(piece.slope, piece.intercept, title_of(piece));
    }

private:
    void add(double slope, double intercept, std::string title) {
        slopes.push_back(slope);
        intercepts.push_back(intercept);
        titles.push_back(std::move(title));
    }
};

// The plot list of the lines or pieces, in their order.
template <typename Item> PlotList plot_list_of(const std::vector<Item> &items) {
    PlotList list(items.size());
    for (const Item &item : items) {
        list.add(item);
    }
    return list;
}

// The plot list of every line of the solution whose interval is not empty.
PlotList visible_of(const std::vector<Line> &solution) {
    PlotList visible(solution.size());
    for (const Line &line : solution) {
        if (line.get_vis_start() != line.get_vis_end()) {
            visible.add(line);
        }
    }
    return visible;
}

// The visible lines of a solution as pieces by increasing x, each index its line's.
std::vector<hidden_lines::Piece> pieces_of(const std::vector<Line> &solution) {
    return hidden_lines::detail::pieces_of(solution, 0, [](const Line &line) {
        return hidden_lines::Piece{index_of(line), line.get_slope(), line.get_ycept(),
                                   line.get_vis_start(), line.get_vis_end()};
    });
}

// How long the windows are given to take what they were sent once ENTER is pressed; then
// gnuplot is ended.
constexpr std::chrono::milliseconds windows_grace(250);

// The pairs read of the input, as the settings tell them, or one for each line of the problem.
std::size_t pairs_read_of(const std::vector<Line> &problem, const ReportSettings &settings) {
    return settings.pairs_read != 0 ? settings.pairs_read : problem.size();
}

// The envelope view of the lines as the settings ask for it, marking the samples given, which
// must outlive it.
EnvelopeScene envelope_scene(const std::vector<Line> &problem,
                             const std::vector<hidden_lines::Piece> &pieces,
                             const std::vector<Sample> &marked, const ReportSettings &settings) {
    return {problem,
            pieces,
            marked,
            settings.side,
            fit_axes(pieces, marked, settings.xrange, settings.yrange),
            settings.threads,
            pairs_read_of(problem, settings),
            settings.xrange.has_value()};
}

// The axes of the lines view: x from -20 to 20 and y from -40 to 40 unless set.
Axes lines_axes(const ReportSettings &settings) {
    return {settings.xrange ? *settings.xrange : AxisRange{-20, 20},
            settings.yrange ? *settings.yrange : AxisRange{-40, 40}};
}

// "set xrange[A:B]" for the lines view, the ends as gnuplot reads them back exactly.
void set_lines_range(Gnuplot &gnuplot, const char *axis, const AxisRange &range) {
    std::string command = "set ";
    command.append(axis).append("range[");
    append_gnuplot_number(command, range.from);
    command += ':';
    append_gnuplot_number(command, range.to);
    gnuplot.cmd(command + "]");
}

// Draws a line of two samples that crosses the plot even when both samples lie outside it,
// where gnuplot would drop it.
void draw_lines_across(Gnuplot &gnuplot) {
    gnuplot.cmd("set clip two");
}

// The lines view of the lines at its fixed axes, for a panel of more lines than it draws one
// by one: the envelope view's panels, without marks at the x asked for.
EnvelopeScene lines_scene(const std::vector<Line> &problem,
                          const std::vector<hidden_lines::Piece> &pieces,
                          const ReportSettings &settings) {
    static const std::vector<Sample> unmarked;
    return {problem,
            pieces,
            unmarked,
            settings.side,
            lines_axes(settings),
            settings.threads,
            pairs_read_of(problem, settings),
            true};
}

// The key of a panel of the lines view: outside the plot, on its right, where its entries fit,
// else none.
void place_key(Gnuplot &gnuplot, std::size_t entries) {
    gnuplot.cmd(entries <= most_keyed_lines ? "set key outside right top" : "unset key");
}

// The problem's panel of the lines view: every line of a problem of at most most_lines_drawn
// lines, plotted by plot; past it, the density of the lines under the envelope.
void draw_lines_problem(Gnuplot &gnuplot, const EnvelopeScene &scene,
                        const std::function<void(const PlotList &)> &plot) {
    if (scene.problem.size() > most_lines_drawn) {
        draw_problem_panel(gnuplot, scene);
        return;
    }
    gnuplot.cmd("set title \"Original Lines\"");
    // Two samples draw a straight line as well as many do, and much faster.
    set_lines_range(gnuplot, "x", scene.axes.x);
    set_lines_range(gnuplot, "y", scene.axes.y);
    gnuplot.set_samples(2);
    draw_lines_across(gnuplot);
    place_key(gnuplot, scene.problem.size());
    plot(plot_list_of(scene.problem));
}

// The solution's panel of the lines view: its visible lines, whole, plotted by plot, while
// there are at most most_lines_drawn; past it, the envelope's pieces.
void draw_lines_solution(Gnuplot &gnuplot, const EnvelopeScene &scene, const PlotList &visible,
                         const std::function<void(const PlotList &)> &plot) {
    if (visible.slopes.size() > most_lines_drawn) {
        draw_solution_panel(gnuplot, scene);
        return;
    }
    gnuplot.cmd("set title \"Piecewise Solution\"");
    set_lines_range(gnuplot, "x", scene.axes.x);
    set_lines_range(gnuplot, "y", scene.axes.y);
    place_key(gnuplot, visible.slopes.size());
    plot(visible);
}

// Waits for ENTER, then ends both windows at once, whatever they have not read yet; a gnuplot
// that failed by itself is thrown once both are ended.
void wait_and_close(Gnuplot &first, Gnuplot &second) {
    wait_for_key();
    const auto deadline = std::chrono::steady_clock::now() + windows_grace;
    std::exception_ptr failure;
    for (Gnuplot *window : {&first, &second}) {
        try {
            window->end_within(deadline);
        } catch (const GnuplotException &) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Chooses a window of 640x480 at the given x on the screen, with a title, so that the two
// windows stand side by side where no window manager places them.
void place_window(Gnuplot &window, const char *title, int x) {
    window.cmd("set terminal x11 size 640,480 position " + std::to_string(x) +
               ",0 title \"hidden_lines: " + title + "\"");
}

// Opens the two windows of the lines view side by side into the two connections.
void open_windows(std::optional<Gnuplot> &problem_window, std::optional<Gnuplot> &solution_window) {
    problem_window.emplace("lines");
    place_window(*problem_window, "Original Lines", 0);
    solution_window.emplace("sol");
    place_window(*solution_window, "Piecewise Solution", 650);
}

// Shows the problem and the solution in two windows, prints the solution and the samples, and
// waits for ENTER, then ends both gnuplots. The answer never depends on the windows: when they
// cannot be opened (no display, no gnuplot) the solution is printed before the failure is
// thrown, and a gnuplot that failed while drawing is thrown once ENTER has been pressed.
void show_in_windows(const std::vector<Line> &problem, const std::vector<Line> &solution,
                     const std::vector<hidden_lines::Piece> &pieces, const NextSamples &samples,
                     const ReportSettings &settings) {
    progress::stage("drawing the windows");
    const EnvelopeScene scene = lines_scene(problem, pieces, settings);
    std::optional<Gnuplot> problem_window;
    std::optional<Gnuplot> solution_window;
    try {
        open_windows(problem_window, solution_window);
    } catch (const GnuplotException &) {
        print_visible(solution);
        print_samples(samples, settings.side);
        throw;
    }
    Gnuplot &problem_plot = *problem_window;
    Gnuplot &solution_plot = *solution_window;
    draw_lines_problem(problem_plot, scene, [&problem_plot](const PlotList &lines) {
        problem_plot.plot_slopes(lines.slopes, lines.intercepts, lines.titles);
    });
    print_visible(solution);
    print_samples(samples, settings.side);
    const PlotList visible = visible_of(solution);
    draw_lines_solution(solution_plot, scene, visible, [&solution_plot](const PlotList &lines) {
        solution_plot.plot_slopes(lines.slopes, lines.intercepts, lines.titles);
    });
    if (visible.slopes.size() <= most_lines_drawn) {
        set_lines_range(solution_plot, "x", scene.axes.x);
    }
    wait_and_close(problem_plot, solution_plot);
}

// Shows the envelope view of the problem and of the solution in two windows side by side,
// prints the solution and the samples, and waits for ENTER, then ends both gnuplots; as the
// lines view does, the solution is printed before a failure to open the windows is thrown. The
// views mark the x given by --at; those of --at-file are answered, not drawn.
void show_envelope_in_windows(const std::vector<Line> &problem, const std::vector<Line> &solution,
                              const std::vector<hidden_lines::Piece> &pieces,
                              const NextSamples &samples, const ReportSettings &settings) {
    progress::stage("drawing the windows");
    const std::vector<Sample> marked = sample_envelope(pieces, given_xs(settings.at));
    const EnvelopeScene scene = envelope_scene(problem, pieces, marked, settings);
    std::optional<Gnuplot> problem_window;
    std::optional<Gnuplot> solution_window;
    try {
        problem_window.emplace("lines");
        solution_window.emplace("lines");
    } catch (const GnuplotException &) {
        print_visible(solution);
        print_samples(samples, settings.side);
        throw;
    }
    place_window(*problem_window, "Original Lines", 0);
    draw_problem_panel(*problem_window, scene);
    place_window(*solution_window, "Solution", 650);
    draw_solution_panel(*solution_window, scene);
    print_visible(solution);
    print_samples(samples, settings.side);
    wait_and_close(*problem_window, *solution_window);
}

// Sends the plot of the lines; with no lines, a plot of nothing, which still draws the frame
// and the title of the view.
void plot_view(Gnuplot &picture, const PlotList &lines) {
    if (lines.slopes.empty()) {
        picture.cmd("plot NaN notitle");
        return;
    }
    picture.plot_slopes(lines.slopes, lines.intercepts, lines.titles);
}

} // namespace

void print_line(std::string_view text) {
    const progress::Quiet quiet;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        standard_output_failed();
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

void show_solution(const std::vector<Line> &problem, const std::vector<Line> &solution,
                   const ReportSettings &settings) {
    // The pieces serve the answers at x and the picture alone.
    const bool envelope_windows =
        settings.views == Views::windows && settings.view == ViewKind::envelope;
    const bool large_windows = settings.views == Views::windows &&
                               std::max(problem.size(), solution.size()) > most_lines_drawn;
    const bool need_pieces = !settings.at.empty() || settings.views == Views::picture ||
                             envelope_windows || large_windows;
    const std::vector<hidden_lines::Piece> pieces =
        need_pieces ? pieces_of(solution) : std::vector<hidden_lines::Piece>();
    SampleReader reader(pieces, settings.at, settings.reading);
    const NextSamples samples = [&reader]() -> const std::vector<Sample> & {
        return reader.next();
    };
    // A signal while the windows are drawn or shown ends their gnuplots before the run.
    if (envelope_windows) {
        const RemovedOnSignals gnuplots_ended;
        show_envelope_in_windows(problem, solution, pieces, samples, settings);
        return;
    }
    if (settings.views == Views::windows) {
        const RemovedOnSignals gnuplots_ended;
        show_in_windows(problem, solution, pieces, samples, settings);
        return;
    }
    print_visible(solution);
    print_samples(samples, settings.side);
    if (settings.views == Views::picture) {
        draw_picture(problem, pieces, settings);
    }
}

// Draws both panels of the lines view into the multiplot, each as its window draws it.
void draw_lines_views(Gnuplot &picture, const std::vector<Line> &problem,
                      const std::vector<hidden_lines::Piece> &pieces,
                      const ReportSettings &settings) {
    const EnvelopeScene scene = lines_scene(problem, pieces, settings);
    const auto plot = [&picture](const PlotList &lines) { plot_view(picture, lines); };
    draw_lines_problem(picture, scene, plot);
    picture.reset_plot().set_style("sol");
    picture.set_samples(100);
    draw_lines_solution(picture, scene, plot_list_of(pieces), plot);
}

// Draws both panels of the envelope view into the multiplot.
void draw_envelope_views(Gnuplot &picture, const std::vector<Line> &problem,
                         const std::vector<hidden_lines::Piece> &pieces,
                         const ReportSettings &settings) {
    const std::vector<Sample> marked = sample_envelope(pieces, given_xs(settings.at));
    const EnvelopeScene scene = envelope_scene(problem, pieces, marked, settings);
    draw_problem_panel(picture, scene);
    picture.reset_plot();
    draw_solution_panel(picture, scene);
}

// Both panels go into one multiplot, into a temporary file that replaces the picture once
// gnuplot has drawn it whole. gnuplot is first told to draw into /dev/null, so that a picture
// file it cannot open leaves standard output alone.
void draw_picture(const std::vector<Line> &problem, const std::vector<hidden_lines::Piece> &pieces,
                  const ReportSettings &settings) {
    progress::stage("drawing the picture");
    const std::string &path = settings.picture;
    write_picture_file(path, [&](const std::string &file) {
        Gnuplot::set_terminal_std(picture_terminal(path));
        Gnuplot picture("lines");
        picture.cmd("set output '/dev/null'");
        picture.cmd("set output '" + file + "'");
        // The connection counts "multiplot" as a plot: the next one must start a new plot.
        picture.cmd("set multiplot layout 1,2").reset_plot();
        if (settings.view == ViewKind::lines) {
            draw_lines_views(picture, problem, pieces, settings);
        } else {
            draw_envelope_views(picture, problem, pieces, settings);
        }
        picture.cmd("unset multiplot");
        picture.cmd("set output");
        picture.finish();
    });
}

const char *picture_terminal(const std::string &path) {
    static const std::pair<const char *, const char *> terminals[] = {
        {".png", "pngcairo size 1280,480 font \"Sans,10\" linewidth 1 pointscale 1"},
        {".svg", "svg size 1280,480 font \"Sans,10\" linewidth 1"},
        {".pdf", "pdfcairo size 10in,3.75in font \"Sans,10\" linewidth 1.4 pointscale 0.6"}};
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
    progress::finish();
    print_line("");
    print_line("Press ENTER to continue...");
    std::cin.clear();
    std::cin.ignore(std::cin.rdbuf()->in_avail());
    std::cin.get();
}
