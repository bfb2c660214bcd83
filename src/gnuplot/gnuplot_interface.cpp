// The gnuplot connection: the process, its pipe, its commands and its end.
#include "gnuplot_interface.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <locale>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

const std::string Gnuplot::m_sGNUPlotFileName = "gnuplot";
std::string Gnuplot::m_sGNUPlotPath = "/usr/local/bin/";
std::string Gnuplot::terminal_std = "x11";
int Gnuplot::tmpfile_num = 0;

namespace {

const int max_tmpfiles = 64;

// The gnuplot processes that run; 0 marks a free slot.
// A signal handler reads them, so they are atomic and kept in place.
std::atomic<pid_t> running_gnuplots[64];

// Notes a started gnuplot. One beyond the slots is still waited for, but not ended at once.
void note_running(pid_t pid) {
    for (std::atomic<pid_t> &slot : running_gnuplots) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) {
            return;
        }
    }
}

// Forgets a gnuplot that has ended; true when it was still noted, so that nothing else ended it.
bool forget_running(pid_t pid) {
    for (std::atomic<pid_t> &slot : running_gnuplots) {
        pid_t noted = pid;
        if (slot.compare_exchange_strong(noted, 0)) {
            return true;
        }
    }
    return false;
}

// Waits for a gnuplot to end and forgets it; gives its wait status, or -1 when it cannot be
// waited for or something else ended it first.
int reap(pid_t pid) {
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
    const bool ended_here = forget_running(pid);
    return waited == pid && ended_here ? status : -1;
}

// Starts the program with no arguments in a process group of its own, so that the group (the
// program and every process it starts) can be ended as a whole, its standard input the read
// end of a new pipe, and gives the pipe's write end, or nullptr. Both ends are closed on exec,
// so that no other gnuplot holds this one's input open.
std::FILE *start_behind_pipe(const std::string &program, pid_t &pid) {
    pid = 0;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string name = program;
    char *const arguments[] = {name.data(), nullptr};
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (failed != 0) {
        close(ends[1]);
        pid = 0;
        return nullptr;
    }
    note_running(pid);
    std::FILE *pipe = fdopen(ends[1], "w");
    if (pipe == nullptr) {
        close(ends[1]);
    }
    return pipe;
}

// Waits for a gnuplot whose connection could not be set up; its input is closed.
void end_one(pid_t pid) {
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    forget_running(pid);
}

// What a gnuplot that failed ended with, as the message of the failure.
std::string failure_of(int status) {
    if (WIFSIGNALED(status)) {
        return "gnuplot was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "gnuplot ended with status " + std::to_string(WEXITSTATUS(status)) +
           " after the errors it printed above";
}

// A stream for building a command line; numbers are written with a full stop and no digit
// grouping whatever the global locale, as gnuplot reads them.
std::ostringstream command_stream() {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    return line;
}

// True when the word occurs anywhere in the text, with exact case.
bool contains(const std::string &text, const char *word) {
    return text.find(word) != std::string::npos;
}

// True when the text contains at least one of the words.
template <std::size_t N> bool contains_any(const std::string &text, const char *const (&words)[N]) {
    for (const char *word : words) {
        if (contains(text, word)) {
            return true;
        }
    }
    return false;
}

// The title piece of the file plots, with a blank on either side.
std::string title_piece(const std::string &title) {
    return title.empty() ? " notitle " : " title \"" + title + "\" ";
}

// "set logscale <axis> <base>".
std::string logscale_command(const char *axis, double base) {
    std::ostringstream line = command_stream();
    line << "set logscale " << axis << " " << base;
    return line.str();
}

// "set <axis>range[<from>:<to>]".
std::string range_command(const char *axis, double from, double to) {
    std::ostringstream line = command_stream();
    line << "set " << axis << "range[" << from << ":" << to << "]";
    return line.str();
}

// Writes one line "column row value" per pixel, row by row; the index is 64 bits wide so
// that images of 2^31 pixels and more are read correctly.
void write_image(std::ostream &out, const unsigned char *pixels, unsigned int width,
                 unsigned int height) {
    for (unsigned int y = 0; y < height; ++y) {
        const std::uint64_t row_start = static_cast<std::uint64_t>(y) * width;
        for (unsigned int x = 0; x < width; ++x) {
            out << x << " " << y << " " << static_cast<unsigned int>(pixels[row_start + x]) << "\n";
        }
    }
}

// Waits until the deadline for the process to end, leaving it unreaped, so that its process
// id, and the id of its group, cannot be taken by another process yet; true when it ended.
bool ended_before(pid_t process, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        siginfo_t info{};
        const int result =
            waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == process) {
            return true;
        }
        if ((result == -1 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

// Sets every field to its initial value, starts gnuplot and stores the style.
Gnuplot::Gnuplot(const std::string &style)
    : gnuplot_pipe(nullptr), gnuplot_pid(0), connection_open(false), last_plot_2d(false),
      plot_count(0) {
    init();
    set_style(style);
}

// Ends the connection as finish does, unless finish did; gnuplot's failure is left to finish
// to tell, and only a gnuplot that cannot be waited for is reported, never thrown.
Gnuplot::~Gnuplot() {
    if (gnuplot_pipe != nullptr && wait_for_end() == -1) {
        std::cerr << "Problem closing communication to gnuplot" << std::endl;
    }
}

// Writes what is still queued, closes the pipe so that gnuplot reads the end of its input, and
// waits for gnuplot to end. Throws GnuplotException when gnuplot died or ended with a status
// other than 0, as it does after any error in the commands it read. Later commands are dropped.
void Gnuplot::finish() {
    if (gnuplot_pipe == nullptr) {
        return;
    }
    const int status = wait_for_end();
    if (status == -1) {
        throw GnuplotException("Problem closing communication to gnuplot");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw GnuplotException(failure_of(status));
    }
}

// Closes the connection and gives gnuplot's wait status, or -1 when it cannot be waited for.
int Gnuplot::wait_for_end() {
    writer->finish();
    std::fclose(gnuplot_pipe);
    gnuplot_pipe = nullptr;
    connection_open = false;
    return reap(gnuplot_pid);
}

// Ends the connection by the deadline: what is still queued is written and the pipe closed,
// and gnuplot may read it all and end by then; at the deadline, or once gnuplot has ended,
// what it has not read is dropped and its process group (gnuplot and every process it
// started, the drawing process of its window among them) is ended. Nothing is sent afterwards.
// Throws GnuplotException, as finish does, when gnuplot ended by itself with a failure; one
// ended at the deadline has not failed.
void Gnuplot::end_within(std::chrono::steady_clock::time_point deadline) {
    if (gnuplot_pipe == nullptr || gnuplot_pid <= 0) {
        return;
    }
    connection_open = false;
    bool ended_by_itself = false;
    if (writer->finish_until(deadline)) {
        std::fclose(gnuplot_pipe);
        gnuplot_pipe = nullptr;
        ended_by_itself = ended_before(gnuplot_pid, deadline);
    }
    writer->drop();
    kill(-gnuplot_pid, SIGKILL);
    writer->finish();
    if (gnuplot_pipe != nullptr) {
        std::fclose(gnuplot_pipe);
        gnuplot_pipe = nullptr;
    }
    const int status = reap(gnuplot_pid);
    if (ended_by_itself && status != -1 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        throw GnuplotException(failure_of(status));
    }
}

// Kills every running gnuplot with its process group (its window's drawing process too) and
// reaps it, for a run that ends at once by a signal; safe to call from a signal handler.
void Gnuplot::end_all_at_once() noexcept {
    for (std::atomic<pid_t> &slot : running_gnuplots) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

// Finds gnuplot, starts it behind a pipe to its standard input with the writer of the pipe,
// and selects the terminal. gnuplot is run directly, with no shell between, so that its status
// and its process id are its own. Only an X11 terminal needs a display; one that writes files
// does not.
void Gnuplot::init() {
    if (contains(terminal_std, "x11") && std::getenv("DISPLAY") == nullptr) {
        throw GnuplotException("Can't find DISPLAY variable");
    }
    get_program_path();
    const std::string program = m_sGNUPlotPath + "/" + m_sGNUPlotFileName;
    gnuplot_pipe = start_behind_pipe(program, gnuplot_pid);
    if (gnuplot_pipe == nullptr) {
        if (gnuplot_pid > 0) {
            end_one(gnuplot_pid);
        }
        throw GnuplotException("Couldn't open connection to gnuplot");
    }
    try {
        writer = std::make_unique<LineWriter>(gnuplot_pipe);
    } catch (const std::system_error &) {
        std::fclose(gnuplot_pipe);
        gnuplot_pipe = nullptr;
        end_one(gnuplot_pid);
        throw GnuplotException("Couldn't start the writer of the connection to gnuplot");
    }
    plot_count = 0;
    connection_open = true;
    smooth_style.clear();
    showonscreen();
}

// Verb of a two-dimensional plot: adds to the current plot when that is two-dimensional.
const char *Gnuplot::verb_2d() const {
    return plot_count > 0 && last_plot_2d ? "replot " : "plot ";
}

// Verb of a three-dimensional plot: adds to the current plot when that is three-dimensional.
const char *Gnuplot::verb_3d() const {
    return plot_count > 0 && !last_plot_2d ? "replot " : "splot ";
}

// End of a one- or two-column file plot: the smoothing option if set, else the style.
std::string Gnuplot::file_tail() const {
    return smooth_style.empty() ? "with " + plot_style : "smooth " + smooth_style;
}

// Makes sure the executable is in m_sGNUPlotPath, else searches the directories of PATH in
// order and remembers the first one that holds it. Throws when it is nowhere.
bool Gnuplot::get_program_path() {
    if (file_exists(m_sGNUPlotPath + "/" + m_sGNUPlotFileName, 1)) {
        return true;
    }
    const char *path = std::getenv("PATH");
    if (path == nullptr) {
        throw GnuplotException("Path is not set");
    }
    std::list<std::string> directories;
    stringtok(directories, path, ":");
    for (const std::string &directory : directories) {
        if (file_exists(directory + "/" + m_sGNUPlotFileName, 1)) {
            m_sGNUPlotPath = directory;
            return true;
        }
    }
    throw GnuplotException("Can't find gnuplot neither in PATH nor in \"" + m_sGNUPlotPath + "\"");
}

// Makes the directory the first place to look for gnuplot if it holds the executable;
// otherwise empties the remembered directory.
bool Gnuplot::set_GNUPlotPath(const std::string &path) {
    if (file_exists(path + "/" + m_sGNUPlotFileName, 1)) {
        m_sGNUPlotPath = path;
        return true;
    }
    m_sGNUPlotPath.clear();
    return false;
}

// Changes the screen terminal; an X11 terminal needs a display.
void Gnuplot::set_terminal_std(const std::string &type) {
    if (contains(type, "x11") && std::getenv("DISPLAY") == nullptr) {
        throw GnuplotException("Can't find DISPLAY variable");
    }
    terminal_std = type;
}

// True when the file passes the access test of the mode (sum of 4 read, 2 write, 1 execute,
// or 0 for existence).
bool Gnuplot::file_exists(const std::string &filename, int mode) {
    if (mode < 0 || mode > 7) {
        throw std::runtime_error("In function \"Gnuplot::file_exists\": mode                has "
                                 "to be an integer between 0 and 7");
    }
    return access(filename.c_str(), mode) == 0;
}

// Sends one command line and counts it when it is a new plot.
Gnuplot &Gnuplot::cmd(const std::string &cmdstr) {
    return send(cmdstr);
}

// Counts the command line when it is a new plot and hands it to the writer, which sends it
// with a line feed and flushes it as soon as gnuplot takes it.
Gnuplot &Gnuplot::send(std::string line) {
    if (!connection_open) {
        return *this;
    }
    // A "replot" line adds to the current plot; "plot" is part of "splot" and "replot" too.
    if (!contains(line, "replot") && contains(line, "plot")) {
        last_plot_2d = !contains(line, "splot");
        ++plot_count;
    }
    writer->write(std::move(line));
    return *this;
}

// Sends the output back to the screen terminal.
Gnuplot &Gnuplot::showonscreen() {
    cmd("set output");
    return cmd("set terminal " + terminal_std);
}

// Makes the next plot command start a new plot.
Gnuplot &Gnuplot::reset_plot() {
    plot_count = 0;
    return *this;
}

// Resets gnuplot and the connection's plot state, then returns to the screen.
Gnuplot &Gnuplot::reset_all() {
    plot_count = 0;
    cmd("reset");
    cmd("clear");
    plot_style = "points";
    smooth_style.clear();
    return showonscreen();
}

// Stores the style, options included, when it names a known style; else "points".
Gnuplot &Gnuplot::set_style(const std::string &stylestr) {
    static const char *const styles[] = {"lines", "points",       "linespoints", "impulses",
                                         "dots",  "steps",        "fsteps",      "histeps",
                                         "boxes", "filledcurves", "histograms"};
    plot_style = contains_any(stylestr, styles) ? stylestr : "points";
    return *this;
}

// Stores the smoothing option when it names a known one; else switches smoothing off.
Gnuplot &Gnuplot::set_smooth(const std::string &stylestr) {
    static const char *const options[] = {"unique",    "frequency", "csplines",
                                          "acsplines", "bezier",    "sbezier"};
    smooth_style = contains_any(stylestr, options) ? stylestr : "";
    return *this;
}

// Throws unless the file exists and can be read.
void Gnuplot::file_available(const std::string &filename) const {
    if (!file_exists(filename, 0)) {
        throw GnuplotException("File \"" + filename + "\" does not exist");
    }
    if (!file_exists(filename, 4)) {
        throw GnuplotException("No read permission for File \"" + filename + "\"");
    }
}

// Creates a new empty file under /tmp within the program-wide limit, opens the stream on it
// and records its name. A file the stream cannot be opened on is deleted again.
std::string Gnuplot::create_tmpfile(std::ofstream &tmp) {
    if (tmpfile_num >= max_tmpfiles) {
        throw GnuplotException("Maximum number of temporary files reached (" +
                               std::to_string(max_tmpfiles) + "): cannot open more files\n");
    }
    char name[] = "/tmp/gnuplotiXXXXXX";
    const int fd = mkstemp(name);
    if (fd == -1) {
        throw GnuplotException(std::string("Cannot create temporary file \"") + name + "\"");
    }
    close(fd);
    tmp.open(name);
    if (tmp.fail()) {
        std::remove(name);
        throw GnuplotException(std::string("Cannot create temporary file \"") + name + "\"");
    }
    tmpfile_names.push_back(name);
    ++tmpfile_num;
    return name;
}

// Deletes the connection's temporary files, oldest first; stops at the first failure with
// the count unchanged. Once all are gone the list is emptied, so a second call does nothing.
void Gnuplot::remove_tmpfiles() {
    for (const std::string &name : tmpfile_names) {
        if (std::remove(name.c_str()) != 0) {
            throw GnuplotException("Cannot remove temporary file \"" + name + "\"");
        }
    }
    tmpfile_num -= static_cast<int>(tmpfile_names.size());
    tmpfile_names.clear();
}

// Places contour lines at a known position; anything else gives the base.
Gnuplot &Gnuplot::set_contour(const std::string &position) {
    static const char *const positions[] = {"base", "surface", "both"};
    return cmd(contains_any(position, positions) ? "set contour " + position : "set contour base");
}

// Sends the following plots to a file of the given terminal type.
Gnuplot &Gnuplot::savetofigure(std::string filename, std::string terminal) {
    cmd("set terminal " + terminal);
    return cmd("set output \"" + filename + "\"");
}

// Places the legend.
Gnuplot &Gnuplot::set_legend(const std::string &position) {
    return cmd("set key " + position);
}

// Logarithmic x axis of the given base.
Gnuplot &Gnuplot::set_xlogscale(double base) {
    return cmd(logscale_command("x", base));
}

// Logarithmic y axis of the given base.
Gnuplot &Gnuplot::set_ylogscale(double base) {
    return cmd(logscale_command("y", base));
}

// Logarithmic z axis of the given base.
Gnuplot &Gnuplot::set_zlogscale(double base) {
    return cmd(logscale_command("z", base));
}

// Size of the plotted points.
Gnuplot &Gnuplot::set_pointsize(double pointsize) {
    std::ostringstream line = command_stream();
    line << "set pointsize " << pointsize;
    return cmd(line.str());
}

// Sampling rate of functions.
Gnuplot &Gnuplot::set_samples(int samples) {
    std::ostringstream line = command_stream();
    line << "set samples " << samples;
    return cmd(line.str());
}

// Number of isolines of surfaces.
Gnuplot &Gnuplot::set_isosamples(int isolines) {
    std::ostringstream line = command_stream();
    line << "set isosamples " << isolines;
    return cmd(line.str());
}

// Label of the x axis, sent as it is.
Gnuplot &Gnuplot::set_xlabel(const std::string &label) {
    return cmd("set xlabel \"" + label + "\"");
}

// Label of the y axis, sent as it is.
Gnuplot &Gnuplot::set_ylabel(const std::string &label) {
    return cmd("set ylabel \"" + label + "\"");
}

// Label of the z axis, sent as it is.
Gnuplot &Gnuplot::set_zlabel(const std::string &label) {
    return cmd("set zlabel \"" + label + "\"");
}

// Range of the x axis; the ends are sent in the order given.
Gnuplot &Gnuplot::set_xrange(double from, double to) {
    return cmd(range_command("x", from, to));
}

// Range of the y axis; the ends are sent in the order given.
Gnuplot &Gnuplot::set_yrange(double from, double to) {
    return cmd(range_command("y", from, to));
}

// Range of the z axis; the ends are sent in the order given.
Gnuplot &Gnuplot::set_zrange(double from, double to) {
    return cmd(range_command("z", from, to));
}

// Range of the colour box; the ends are sent in the order given.
Gnuplot &Gnuplot::set_cbrange(double from, double to) {
    return cmd(range_command("cb", from, to));
}

// Appends what a straight-line plot writes after its verb: y = slope * x + intercept, its
// title, made up from the two numbers when empty, and the style. It runs once per line of a
// problem, so it writes the numbers with to_chars, which gives the text of a stream in its
// default state (%g, six digits) in any locale, at a fraction of the cost of a stream.
void Gnuplot::append_slope(std::string &line, double slope, double intercept,
                           const std::string &title) const {
    const auto append = [&line](double value) {
        char text[32];
        line.append(
            text,
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
    };
    append(slope);
    line += " * x + ";
    append(intercept);
    line += " title \"";
    if (title.empty()) {
        line += "f(x) = ";
        append(slope);
        line += " * x + ";
        append(intercept);
    } else {
        line += title;
    }
    line += "\" with ";
    line += plot_style;
}

// Plots y = slope * x + intercept; an empty title is made up from the two numbers.
Gnuplot &Gnuplot::plot_slope(double slope, double intercept, const std::string &title) {
    std::string line = verb_2d();
    append_slope(line, slope, intercept, title);
    return send(std::move(line));
}

// Plots the lines y = slopes[i] * x + intercepts[i], titled titles[i], in one command line:
// gnuplot draws a plot of many curves once, where it redraws the whole plot for every replot.
// An empty list sends nothing.
Gnuplot &Gnuplot::plot_slopes(const std::vector<double> &slopes,
                              const std::vector<double> &intercepts,
                              const std::vector<std::string> &titles) {
    if (intercepts.size() != slopes.size() || titles.size() != slopes.size()) {
        throw std::invalid_argument(
            "In function \"Gnuplot::plot_slopes\": slopes, intercepts and titles must be of "
            "equal length, not " +
            std::to_string(slopes.size()) + ", " + std::to_string(intercepts.size()) + " and " +
            std::to_string(titles.size()));
    }
    if (slopes.empty()) {
        return *this;
    }
    std::string line = verb_2d();
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        if (i > 0) {
            line += ", ";
        }
        append_slope(line, slopes[i], intercepts[i], titles[i]);
    }
    return send(std::move(line));
}

// Plots a function of x given as gnuplot expression text.
Gnuplot &Gnuplot::plot_equation(const std::string &equation, const std::string &title) {
    const std::string titling = title.empty() ? " notitle" : " title \"" + title + "\"";
    return cmd(verb_2d() + equation + titling + " with " + plot_style);
}

// Plots a function of x and y; an empty title is made up from the equation.
Gnuplot &Gnuplot::plot_equation3d(const std::string &equation, const std::string &title) {
    const std::string shown = title.empty() ? "f(x,y) = " + equation : title;
    return cmd(verb_3d() + equation + " title \"" + shown + "\" with " + plot_style);
}

// Plots one column of a data file.
Gnuplot &Gnuplot::plotfile_x(const std::string &filename, unsigned int column,
                             const std::string &title) {
    file_available(filename);
    std::ostringstream line = command_stream();
    line << verb_2d() << "\"" << filename << "\" using " << column << title_piece(title)
         << file_tail();
    return cmd(line.str());
}

// Plots two columns of a data file against each other.
Gnuplot &Gnuplot::plotfile_xy(const std::string &filename, unsigned int column_x,
                              unsigned int column_y, const std::string &title) {
    file_available(filename);
    std::ostringstream line = command_stream();
    line << verb_2d() << "\"" << filename << "\" using " << column_x << ":" << column_y
         << title_piece(title) << file_tail();
    return cmd(line.str());
}

// Plots two columns of a data file with error bars from a third.
Gnuplot &Gnuplot::plotfile_xy_err(const std::string &filename, unsigned int column_x,
                                  unsigned int column_y, unsigned int column_dy,
                                  const std::string &title) {
    file_available(filename);
    std::ostringstream line = command_stream();
    line << verb_2d() << "\"" << filename << "\" using " << column_x << ":" << column_y << ":"
         << column_dy << " with errorbars " << title_piece(title);
    return cmd(line.str());
}

// Plots three columns of a data file as a surface or cloud.
Gnuplot &Gnuplot::plotfile_xyz(const std::string &filename, unsigned int column_x,
                               unsigned int column_y, unsigned int column_z,
                               const std::string &title) {
    file_available(filename);
    std::ostringstream line = command_stream();
    line << verb_3d() << "\"" << filename << "\" using " << column_x << ":" << column_y << ":"
         << column_z << title_piece(title) << "with " << plot_style;
    return cmd(line.str());
}

// Writes the image, one byte per pixel in row-major order, to a temporary file that is
// complete on disk before gnuplot is told to plot it.
Gnuplot &Gnuplot::plot_image(const unsigned char *pixels, unsigned int width, unsigned int height,
                             const std::string &title) {
    std::ofstream tmp;
    tmp.imbue(std::locale::classic());
    const std::string name = create_tmpfile(tmp);
    write_image(tmp, pixels, width, height);
    tmp.flush();
    tmp.close();
    const std::string titling = title.empty() ? "" : " title \"" + title + "\"";
    return cmd(verb_2d() + ("\"" + name + "\"") + titling + " with image");
}
