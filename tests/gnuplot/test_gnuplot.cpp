// Gnuplot connection against the recording stand-in in tests/standins/gnuplot: every line the class
// sends is read back from the stand-in's log and compared character for character.

#include "gnuplot_interface.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Checked at compile time, so a change that makes the class copyable stops this build. The
// destructor closes the connection, and with two copies the same pipe would be closed twice.
static_assert(!std::is_copy_constructible_v<Gnuplot> && !std::is_copy_assignable_v<Gnuplot>,
              "a connection owns its pipe and is never copied");

namespace {

// Sets or unsets an environment variable for the life of the object, then restores it.
class EnvGuard {
public:
    // was_set_ is kept apart from the value because a variable that is unset and one that is set
    // but empty are different states, and the DISPLAY and PATH tests below depend on the
    // difference.
    explicit EnvGuard(const char *name) : name_(name), was_set_(std::getenv(name) != nullptr) {
        if (was_set_) {
            // The text is copied into old_ at once, because the pointer from getenv may no longer
            // hold after a later setenv or unsetenv of the same variable.
            old_ = std::getenv(name);
        }
    }
    ~EnvGuard() {
        if (was_set_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

    void set(const std::string &value) { setenv(name_, value.c_str(), 1); }
    void unset() { unsetenv(name_); }

private:
    // Just the pointer is kept, so the name must outlive the guard. The guards in this file are
    // given string literals.
    const char *name_;
    bool was_set_;
    std::string old_;
};

// A fresh directory under /tmp, removed with its contents at the end. Its name holds no
// "plot", so paths in it do not change how command lines are counted.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/hl-gp-test-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Installs a global locale for the life of the object, then puts the old one back.
class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces, so one call both installs the new one
    // and saves the old. Streams take the global locale when they are constructed, so an object
    // that is to be tested under it has to be made after this guard.
    explicit GlobalLocale(const std::locale &loc) : old_(std::locale::global(loc)) {}
    ~GlobalLocale() { std::locale::global(old_); }
    GlobalLocale(const GlobalLocale &) = delete;
    GlobalLocale &operator=(const GlobalLocale &) = delete;

private:
    std::locale old_;
};

// Number punctuation of a German-style locale: decimal comma, full stops between thousands.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 is a group size, not the digit "3". The last size given repeats,
    // so 1000 prints as 1.000 and 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Message of the GnuplotException thrown by the action, or a note that none came.
std::string gnuplot_error(const std::function<void()> &action) {
    // Other exception types are not caught and so fail the calling test. The note returned when
    // nothing is thrown lets a table of expected messages hold success as one more value, as the
    // finish test does.
    try {
        action();
    } catch (const GnuplotException &e) {
        return e.what();
    }
    return "<no GnuplotException>";
}

// The lines of a text file.
Lines read_lines(const std::string &name) {
    std::ifstream in(name);
    Lines lines;
    // A file that cannot be opened gives an empty list, the same as an empty file. The newline is
    // not part of the stored lines.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The whole content of a file.
std::string read_file(const std::string &name) {
    std::ifstream in(name);
    std::ostringstream content;
    // An empty file puts nothing in and sets the fail bit of content, but str() still gives "".
    // The images of width or height 0 are checked this way.
    content << in.rdbuf();
    return content.str();
}

// Writes a small file.
void write_file(const std::string &name, const std::string &content) {
    // An existing file is replaced. The stream is closed when the function returns, so the content
    // is on disk before the caller starts a process or a plot that needs it.
    std::ofstream out(name);
    out << content;
}

// The first text between double quotes in a line.
std::string first_quoted(const std::string &line) {
    const auto open = line.find('"');
    // For plot "ab" with lines, open is 5 and the closing quote is at 8, so this takes 8 - 5 - 1 =
    // 2 characters from position 6. Without any quote open is npos, open + 1 wraps to 0 and the
    // length comes out as npos, so the whole line is returned.
    return line.substr(open + 1, line.find('"', open + 1) - open - 1);
}

// How many temporary files can still be created, found by creating them until the limit
// refuses, then removing them again.
int free_tmpfile_slots() {
    Gnuplot probe("lines");
    int created = 0;
    try {
        for (;;) {
            // A fresh stream for each file, since create_tmpfile fails on a stream that is already
            // open. The loop has no other end than the exception at the limit.
            std::ofstream tmp;
            probe.create_tmpfile(tmp);
            ++created;
        }
    } catch (const GnuplotException &) {
    }
    // Gives the slots back. Without this the measuring itself would use up the shared limit for
    // whatever runs next.
    probe.remove_tmpfiles();
    return created;
}

// Runs the check in a child process, as the user "nobody" when the tests run as root (root
// passes every read test), and returns the text the check gave.
std::string run_unprivileged(const std::function<std::string()> &check) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "<no pipe>";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // From here the child works on copies of the parent's objects. It leaves through _exit, so
        // no destructors run there and the connection a check has captured is not closed a second
        // time.
        close(fds[0]);
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. If either call fails the child writes nothing and the caller compares against
        // an empty text.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        const std::string result = check();
        _exit(write(fds[1], result.data(), result.size()) < 0 ? 3 : 0);
    }
    // The parent's own write end must be closed before reading. While it is open, read never
    // reports the end of the data and the loop below would hang.
    close(fds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading to the end, so a child with a text larger than the pipe can hold
    // is not left blocked. It also reaps the child, which would otherwise show up in the tests
    // that check that no child is left.
    waitpid(pid, &status, 0);
    return result;
}

} // namespace

// Runs before any other test touches the shared search directory (and, under ctest, in a
// process of its own): the default directory is named when gnuplot is found nowhere.
TEST(GnuplotDefaults, NotFoundMessageNamesDefaultDirectory) {
    // Written as a plain TEST because the fixture calls set_GNUPlotPath, which would replace the
    // default directory this message has to name.
    ASSERT_FALSE(Gnuplot::file_exists("/usr/local/bin/gnuplot", 0))
        << "a gnuplot in /usr/local/bin hides the search";
    EnvGuard display("DISPLAY");
    EnvGuard path("PATH");
    // DISPLAY is set so that a missing display cannot be the reason for the failure. PATH is set
    // to empty rather than unset, since an unset PATH gives a different message, "Path is not
    // set".
    display.set(":99");
    path.set("");
    EXPECT_EQ(gnuplot_error([] { Gnuplot g("lines"); }),
              "Can't find gnuplot neither in PATH nor in \"/usr/local/bin/\"");
}

// Every test starts with a display set, the stand-in as the executable and a log directory
// of its own, and ends with the screen terminal back at x11.
class GnuplotTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_.set(":99");
        // A started gnuplot inherits the environment, so the log directory has to be named before
        // any connection is made in the test body.
        standin_dir_.set(logs_.path().string());
        // The search directory is shared by all connections and outlives a test, so it is set anew
        // here whatever the test before has left. If this fails, the test body is not run.
        ASSERT_TRUE(Gnuplot::set_GNUPlotPath(STANDIN_DIR));
    }

    void TearDown() override {
        // The display comes first, because set_terminal_std("x11") throws without one and a test
        // may have unset it. The guards put the real environment back later, when the fixture is
        // destroyed.
        display_.set(":99");
        Gnuplot::set_terminal_std("x11");
    }

    // The logs the stand-in wrote, one per gnuplot process.
    std::vector<Lines> logs() const {
        // Directory order is unspecified, so with more than one process the position in the result
        // says nothing about which started first. The tests compare contents where they expect a
        // single log, and otherwise just the number of logs.
        std::vector<Lines> all;
        for (const auto &entry : fs::directory_iterator(logs_.path())) {
            if (entry.path().filename().string().rfind("gnuplot-", 0) == 0) {
                all.push_back(read_lines(entry.path().string()));
            }
        }
        return all;
    }

    void clear_logs() const {
        // Empties the whole directory, whatever the names. Files a test needs belong in work_,
        // which is not touched here.
        for (const auto &entry : fs::directory_iterator(logs_.path())) {
            fs::remove(entry.path());
        }
    }

    // What one connection with the style sent after its two start-up lines while the action
    // ran on it; the logs are cleared first.
    Lines sent(const std::string &style, const std::function<void(Gnuplot &)> &action) const {
        clear_logs();
        {
            // The inner scope ends the connection before the logs are read, so the log is complete
            // and no polling is needed.
            Gnuplot g(style);
            action(g);
        }
        const std::vector<Lines> all = logs();
        if (all.size() != 1 || all[0].size() < 2) {
            // ASSERT macros need a function that returns void, so the failure is recorded and an
            // empty list returned. The size check also keeps begin() + 2 in range on the line
            // below.
            ADD_FAILURE() << "expected one log with the start-up lines, got " << all.size();
            return {};
        }
        return Lines(all[0].begin() + 2, all[0].end());
    }

    // The log of the one open connection once the stand-in has written at least the given
    // number of lines, for checks that need the connection still open.
    Lines wait_for_log(std::size_t count) const {
        // 3000 tries with 10 ms between them give about 30 seconds. Exactly one log must be
        // present, so a test that opens several connections without clearing the logs would run
        // into the timeout.
        for (int tries = 0; tries < 3000; ++tries) {
            const std::vector<Lines> all = logs();
            if (all.size() == 1 && all[0].size() >= count) {
                return all[0];
            }
            usleep(10000);
        }
        ADD_FAILURE() << "the stand-in did not record " << count << " lines";
        // A list of the requested length with empty lines, so callers that index straight into the
        // result, such as log[8], stay in range after the failure has been recorded.
        return Lines(count);
    }

    TempDir logs_;
    TempDir work_;
    // Members are destroyed in reverse order: the environment is restored first and the
    // directories are removed last.
    EnvGuard display_{"DISPLAY"};
    EnvGuard path_{"PATH"};
    EnvGuard standin_dir_{"GNUPLOT_STANDIN_DIR"};
};

TEST_F(GnuplotTest, StartsWithScreenTerminalAndClosesQuietly) {
    testing::internal::CaptureStderr();
    { Gnuplot g("lines"); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The whole log is compared, so this also shows that closing sends no command of its own.
    EXPECT_EQ(logs(), std::vector<Lines>({{"set output", "set terminal x11"}}));
}

TEST_F(GnuplotTest, DisplayMustBeSetButMayBeEmpty) {
    display_.unset();
    EXPECT_EQ(gnuplot_error([] { Gnuplot g("lines"); }), "Can't find DISPLAY variable");
    EXPECT_TRUE(logs().empty()) << "no gnuplot may be started without a display";

    display_.set("");
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs(), std::vector<Lines>({{"set output", "set terminal x11"}}));
}

// A connection for a file terminal starts without a display.
TEST_F(GnuplotTest, FileTerminalNeedsNoDisplay) {
    display_.unset();
    // Has to come before the connection, which sends the terminal set at that moment as its second
    // line. The setting is shared by later connections, and TearDown returns it to x11.
    Gnuplot::set_terminal_std("pngcairo size 1280,480");
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs(), std::vector<Lines>({{"set output", "set terminal pngcairo size 1280,480"}}));
}

TEST_F(GnuplotTest, FailedCloseIsReportedOnStandardError) {
    // With SIGCHLD ignored the child is reaped by the system, so pclose cannot wait for it.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    // Held by pointer so that the end can be placed exactly between the start and the stop of the
    // capture. The destructor reports the failure as text on standard error and does not throw.
    auto *g = new Gnuplot("lines");
    testing::internal::CaptureStderr();
    delete g;
    const std::string err = testing::internal::GetCapturedStderr();
    // The handler is restored before the check. Left ignored, it would keep later connections in
    // this process from learning how their gnuplot ended.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(err, "Problem closing communication to gnuplot\n");
}

// Ending by a deadline: a gnuplot that reads what it is sent gets all of it, and ends.
TEST_F(GnuplotTest, EndingByADeadlineGivesAReadingGnuplotEverything) {
    Lines expected{"set output", "set terminal x11"};
    {
        Gnuplot g("lines");
        for (int i = 0; i < 1000; ++i) {
            expected.push_back("set samples " + std::to_string(i));
            g.set_samples(i);
        }
        // Five seconds is the limit, not the waiting time. The log must hold 2 + 1000 lines
        // afterwards, and the command sent after the end must not be among them.
        g.end_within(std::chrono::steady_clock::now() + std::chrono::seconds(5));
        g.cmd("set samples 1"); // sent after the end: dropped
    }
    EXPECT_EQ(logs(), std::vector<Lines>({expected}));
}

// A gnuplot that reads nothing (the slow stand-in, whose gate never opens, for 30 s): what
// it has not read is dropped at the deadline, and it ends with every process it started, long
// before it would have read anything. The program ignores SIGPIPE, as here.
TEST_F(GnuplotTest, EndingByADeadlineEndsAGnuplotThatDoesNotRead) {
    // gnuplot is ended while data is still waiting for it, and a write into a pipe with no reader
    // would otherwise kill the test process.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(Gnuplot::set_GNUPlotPath(STANDIN_DIR "/../gnuplot_that_is_slow"));
    EnvGuard gate("GNUPLOT_GATE");
    gate.set(logs_.file("no-such-gate"));
    const auto start = std::chrono::steady_clock::now();
    {
        Gnuplot g("lines");
        // 4 << 20 is 4194304 characters, far more than a pipe holds (64 KiB by default on Linux),
        // so much of it is still waiting on this side when the deadline comes.
        g.cmd(std::string(4 << 20, '#'));
        g.end_within(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // With WNOHANG, 0 would mean a child still running and a process id one that had not been
    // reaped. Only -1 with ECHILD means there is no child at all. errno is checked straight after,
    // before another call can change it.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(logs().empty());
    std::signal(SIGPIPE, old_handler);
}

// Command lines of the settings and plot members, each case on a fresh connection.
TEST_F(GnuplotTest, SendsExactCommandLines) {
    // The file plot members refuse a missing file, so it must exist, but its content does not
    // matter here: the commands are recorded and nothing is drawn.
    const std::string data = work_.file("data.txt");
    write_file(data, "1 2 3\n");
    const std::string q = "\"" + data + "\"";
    struct Case {
        const char *what;
        std::string style;
        std::function<void(Gnuplot &)> act;
        Lines lines;
    };
    const Case cases[] = {
        {"main road",
         "lines",
         [](Gnuplot &g) {
             g.set_xrange(-20, 20)
                 .set_yrange(-40, 40)
                 .plot_slope(2, -1, "Line 3")
                 .plot_slope(0.5, 4, "Line 4");
         },
         {"set xrange[-20:20]", "set yrange[-40:40]", "plot 2 * x + -1 title \"Line 3\" with lines",
          "replot 0.5 * x + 4 title \"Line 4\" with lines"}},
        {"made-up slope title",
         "lines",
         [](Gnuplot &g) { g.plot_slope(2, -1, ""); },
         {"plot 2 * x + -1 title \"f(x) = 2 * x + -1\" with lines"}},
        {"number text",
         "lines",
         [](Gnuplot &g) { g.plot_slope(2.5e6, 1.0 / 3, ""); },
         {"plot 2.5e+06 * x + 0.333333 title \"f(x) = 2.5e+06 * x + 0.333333\" with lines"}},
        {"many lines in one plot, one with a made-up title",
         "lines",
         [](Gnuplot &g) {
             // Three lines go out as one command, joined by commas, with a single "plot" in front.
             // The empty second title is replaced by one made from the numbers, "f(x) = 0.5 * x +
             // 4".
             g.plot_slopes({2, 0.5, -1}, {-1, 4, 2.5e6}, {"Line 3", "", "Line 5"});
         },
         {"plot 2 * x + -1 title \"Line 3\" with lines, 0.5 * x + 4 title \"f(x) = 0.5 * x + 4\" "
          "with lines, -1 * x + 2.5e+06 title \"Line 5\" with lines"}},
        {"one line in one plot",
         "sol",
         [](Gnuplot &g) { g.plot_slopes({-2}, {0}, {"Line 1"}); },
         {"plot -2 * x + 0 title \"Line 1\" with points"}},
        {"no lines send nothing and start no plot",
         "lines",
         [](Gnuplot &g) { g.plot_slopes({}, {}, {}).plot_slope(1, 0, "a"); },
         {"plot 1 * x + 0 title \"a\" with lines"}},
        {"ranges",
         "lines",
         [](Gnuplot &g) {
             // Limits are sent as given: 5 and 1 are not swapped, and infinite limits appear as
             // -inf and inf. 2.5e6 turns into 2.5e+06 through the usual six-digit stream format.
             g.set_xrange(5, 1)
                 .set_zrange(0.1, 2.5e6)
                 .set_cbrange(-0.5, 1e-5)
                 .set_yrange(-HUGE_VAL, HUGE_VAL);
         },
         {"set xrange[5:1]", "set zrange[0.1:2.5e+06]", "set cbrange[-0.5:1e-05]",
          "set yrange[-inf:inf]"}},
        {"log scales, point size, sampling",
         "lines",
         [](Gnuplot &g) {
             g.set_xlogscale(10).set_ylogscale(2.5).set_zlogscale(-1).set_pointsize(0.5);
             g.set_samples(-3).set_isosamples(40);
         },
         {"set logscale x 10", "set logscale y 2.5", "set logscale z -1", "set pointsize 0.5",
          "set samples -3", "set isosamples 40"}},
        {"labels unescaped",
         "lines",
         [](Gnuplot &g) { g.set_xlabel("a\"b").set_ylabel("y \\n").set_zlabel(""); },
         {"set xlabel \"a\"b\"", "set ylabel \"y \\n\"", "set zlabel \"\""}},
        {"contour",
         "lines",
         [](Gnuplot &g) {
             // Names must match exactly. Both the empty text and "Both", which has a capital
             // letter, end up as "base".
             g.set_contour("").set_contour("surface").set_contour("database").set_contour("Both");
         },
         {"set contour base", "set contour surface", "set contour database", "set contour base"}},
        {"legend",
         "lines",
         [](Gnuplot &g) { g.set_legend("").set_legend("left top"); },
         {"set key ", "set key left top"}},
        {"figure, then screen",
         "lines",
         [](Gnuplot &g) { g.savetofigure("out.png", "png").showonscreen(); },
         {"set terminal png", "set output \"out.png\"", "set output", "set terminal x11"}},
        {"reset_all restores points and drops smoothing",
         "lines",
         [&](Gnuplot &g) {
             // The smoothing does not touch the slope plot, which is still sent "with lines".
             // After reset_all the style is points, not the "lines" given to the constructor, and
             // the next plot begins again with "plot".
             g.set_smooth("bezier").plot_slope(1, 0, "a").reset_all();
             g.plot_slope(1, 2, "b").plotfile_x(data, 1, "");
         },
         {"plot 1 * x + 0 title \"a\" with lines", "reset", "clear", "set output",
          "set terminal x11", "plot 1 * x + 2 title \"b\" with points",
          "replot " + q + " using 1 notitle with points"}},
        {"reset_plot sends nothing and restarts",
         "lines",
         [](Gnuplot &g) { g.plot_slope(1, 0, "a").reset_plot().plot_slope(1, 0, "a"); },
         {"plot 1 * x + 0 title \"a\" with lines", "plot 1 * x + 0 title \"a\" with lines"}},
        {"equations",
         "lines",
         [](Gnuplot &g) {
             // An empty title is handled differently in the two kinds: the 2D plot is sent with
             // "notitle", the 3D plot gets a title made from its equation.
             g.plot_equation("sin(x)", "s").plot_equation("cos(x)", "");
             g.plot_equation3d("x*y", "").plot_equation3d("x+y", "t");
         },
         {"plot sin(x) title \"s\" with lines", "replot cos(x) notitle with lines",
          "splot x*y title \"f(x,y) = x*y\" with lines", "replot x+y title \"t\" with lines"}},
        {"title with a double quote",
         "lines",
         [](Gnuplot &g) { g.plot_equation("x", "a\"b"); },
         {"plot x title \"a\"b\" with lines"}},
        {"file plots",
         "lines",
         [&](Gnuplot &g) {
             // Column 0 is passed on like any other. The errorbars lines carry two spaces before
             // the title part and one space at the end, which the comparison takes into account.
             g.plotfile_x(data, 2, "d").plotfile_x(data, 0, "");
             g.plotfile_xy(data, 1, 2, "d").plotfile_xy(data, 1, 2, "");
             g.plotfile_xy_err(data, 1, 2, 3, "d").plotfile_xy_err(data, 1, 2, 3, "");
             g.plotfile_xyz(data, 1, 2, 3, "d").plotfile_xyz(data, 1, 2, 3, "");
         },
         {"plot " + q + " using 2 title \"d\" with lines",
          "replot " + q + " using 0 notitle with lines",
          "replot " + q + " using 1:2 title \"d\" with lines",
          "replot " + q + " using 1:2 notitle with lines",
          "replot " + q + " using 1:2:3 with errorbars  title \"d\" ",
          "replot " + q + " using 1:2:3 with errorbars  notitle ",
          "splot " + q + " using 1:2:3 title \"d\" with lines",
          "replot " + q + " using 1:2:3 notitle with lines"}},
        {"smoothing replaces the style of x and xy plots only",
         "lines",
         [&](Gnuplot &g) {
             g.set_smooth("acsplines weights").plotfile_xy(data, 1, 2, "").plotfile_x(data, 1, "d");
             g.plotfile_xy_err(data, 1, 2, 3, "").plotfile_xyz(data, 1, 2, 3, "");
         },
         {"plot " + q + " using 1:2 notitle smooth acsplines weights",
          "replot " + q + " using 1 title \"d\" smooth acsplines weights",
          "replot " + q + " using 1:2:3 with errorbars  notitle ",
          "splot " + q + " using 1:2:3 notitle with lines"}},
        {"unknown smoothing switches it off",
         "lines",
         [&](Gnuplot &g) {
             // "Bezier" differs from a known name by its capital letter. It does not leave the
             // earlier "bezier" in force but clears it, and so does the empty text.
             g.set_smooth("bezier").set_smooth("Bezier").plotfile_x(data, 1, "");
             g.set_smooth("bezier").set_smooth("").plotfile_x(data, 1, "");
         },
         {"plot " + q + " using 1 notitle with lines",
          "replot " + q + " using 1 notitle with lines"}},
        {"unknown constructor style",
         "sol",
         [](Gnuplot &g) { g.plot_equation("x", ""); },
         {"plot x notitle with points"}},
        {"style test",
         "lines",
         [](Gnuplot &g) {
             // A style may carry options, as in "linespoints pt 7", and is then sent whole.
             // "Lines" and the empty text fall back to points, even when a valid style such as
             // "boxes" was set just before.
             g.set_style("linespoints pt 7").plot_equation("x", "");
             g.set_style("hairlines").plot_equation("x", "");
             g.set_style("Lines").plot_equation("x", "");
             g.set_style("boxes").set_style("").plot_equation("x", "");
         },
         {"plot x notitle with linespoints pt 7", "replot x notitle with hairlines",
          "replot x notitle with points", "replot x notitle with points"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sent(c.style, c.act), c.lines);
    }
}

// Whether a plot member starts a new plot or adds to the current one follows the counted
// lines, whatever made them count.
TEST_F(GnuplotTest, ChoosesVerbFromCountedLines) {
    // Here the path is meant to contain "replot", since the class looks at the text of the whole
    // line and not just at its first word.
    const std::string replot_file = work_.file("replot.dat");
    write_file(replot_file, "1\n");
    struct Case {
        const char *what;
        std::function<void(Gnuplot &)> act;
        Lines lines;
    };
    // The cases together show the rule. A line with "replot" anywhere in it leaves the count as it
    // was, one with "splot" counts as 3D, and another with "plot" counts as 2D, even if the word
    // sits in a title or file name. A member sends "replot" when the last counted line was of its
    // own kind, otherwise "plot" or "splot".
    const Case cases[] = {
        {"3D after 2D, 2D after 3D",
         [](Gnuplot &g) {
             g.plot_slope(1, 0, "a").plot_equation3d("x*y", "b").plot_equation3d("x", "c");
             g.plot_equation("x", "d");
         },
         {"plot 1 * x + 0 title \"a\" with lines", "splot x*y title \"b\" with lines",
          "replot x title \"c\" with lines", "plot x title \"d\" with lines"}},
        {"one plot of many lines: plot after 3D, replot after 2D, counted as one plot",
         [](Gnuplot &g) {
             // After the 3D plot the two lines need a new "plot". That one command makes the state
             // 2D, so the next two calls add to it with "replot".
             g.plot_equation3d("x*y", "b").plot_slopes({1, 2}, {0, -1}, {"a", "c"});
             g.plot_slopes({3}, {1}, {"d"}).plot_slope(4, 0, "e");
         },
         {"splot x*y title \"b\" with lines",
          "plot 1 * x + 0 title \"a\" with lines, 2 * x + -1 title \"c\" with lines",
          "replot 3 * x + 1 title \"d\" with lines", "replot 4 * x + 0 title \"e\" with lines"}},
        {"title splot counts as 3D",
         [](Gnuplot &g) { g.plot_equation("x", "splot").plot_equation("x", ""); },
         {"plot x title \"splot\" with lines", "plot x notitle with lines"}},
        {"title replot is not counted",
         [](Gnuplot &g) { g.plot_slope(1, 0, "replot me").plot_slope(1, 0, ""); },
         {"plot 1 * x + 0 title \"replot me\" with lines",
          "plot 1 * x + 0 title \"f(x) = 1 * x + 0\" with lines"}},
        {"file name replot is not counted",
         [&](Gnuplot &g) { g.plotfile_x(replot_file, 1, "").plot_equation("x", ""); },
         {"plot \"" + replot_file + "\" using 1 notitle with lines", "plot x notitle with lines"}},
        {"output file named plot counts as 2D",
         [](Gnuplot &g) { g.savetofigure("myplot.png", "png").plot_equation("x", ""); },
         {"set terminal png", "set output \"myplot.png\"", "replot x notitle with lines"}},
        {"cmd counting",
         [](Gnuplot &g) {
             // Neither the empty line nor the bare "replot" counts, so the first equation still
             // starts with "plot". The set title line holds the word "plot" and turns the state
             // from 3D to 2D, so the last equation is sent as "replot".
             g.cmd("").cmd("replot").plot_equation("x", "");
             g.cmd("splot x*y").plot_equation3d("y", "");
             g.cmd("set title \"my plot\"").plot_equation("z", "");
         },
         {"", "replot", "plot x notitle with lines", "splot x*y",
          "replot y title \"f(x,y) = y\" with lines", "set title \"my plot\"",
          "replot z notitle with lines"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sent("lines", c.act), c.lines);
    }
}

// Lists of different lengths are refused with their lengths named; nothing is sent and the
// next plot still starts a new one.
TEST_F(GnuplotTest, PlotOfManyLinesRefusesListsOfDifferentLengths) {
    struct Case {
        std::vector<double> slopes, intercepts;
        std::vector<std::string> titles;
        const char *lengths;
    };
    // Each list is wrong in turn, too short or too long. The last case shows that two empty lists
    // do not excuse a title, while three empty lists are accepted and send nothing.
    const Case cases[] = {
        {{1, 2}, {0}, {"a", "b"}, "2, 1 and 2"},
        {{1}, {0, 1}, {"a"}, "1, 2 and 1"},
        {{1, 2}, {0, 1}, {"a"}, "2, 2 and 1"},
        {{}, {}, {"a"}, "0, 0 and 1"},
    };
    const Lines lines = sent("lines", [&](Gnuplot &g) {
        for (const Case &c : cases) {
            try {
                g.plot_slopes(c.slopes, c.intercepts, c.titles);
                // Reached when nothing was thrown. The exception expected is std::invalid_argument
                // and not GnuplotException, so gnuplot_error would not catch it.
                ADD_FAILURE() << c.lengths << ": accepted";
            } catch (const std::invalid_argument &e) {
                EXPECT_EQ(e.what(), "In function \"Gnuplot::plot_slopes\": slopes, intercepts and "
                                    "titles must be of equal length, not " +
                                        std::string(c.lengths));
            }
        }
        g.plot_slope(1, 0, "a");
    });
    EXPECT_EQ(lines, Lines({"plot 1 * x + 0 title \"a\" with lines"}));
}

TEST_F(GnuplotTest, NumbersKeepFullStopUnderDecimalCommaLocale) {
    const std::string data = work_.file("data.txt");
    write_file(data, "1 2\n");
    // The new locale takes over the facet and deletes it with its last user, so there is no delete
    // here. It is installed before the connection is made, so that streams the class creates from
    // then on start out with it.
    GlobalLocale comma(std::locale(std::locale::classic(), new DecimalComma));
    std::ostringstream probe;
    probe << 1234.5 << " " << 1000u;
    // Proves that the locale is in effect. Without the decimal comma and the grouping the
    // comparisons below would pass whatever the class does.
    ASSERT_EQ(probe.str(), "1.234,5 1.000") << "the locale does not show the fault";

    // 1001 pixels in one row bring the column number up to 1000, the first value the locale would
    // write with a separator.
    const std::vector<unsigned char> pixels(1001, 7);
    Gnuplot g("lines");
    g.set_xrange(-0.5, 2.5e6).set_pointsize(1234.5).set_samples(10000).set_xlogscale(1.5);
    g.plot_slope(1234.5, -0.25, "").plotfile_xy(data, 1000, 2000, "");
    g.plot_image(pixels.data(), 1001, 1, "");
    // Two start-up lines, four settings, the slope, the file plot and the image make nine, so the
    // image line is log[8]. Its temporary file name is not known in advance and has to be read
    // from the log.
    const Lines log = wait_for_log(9);
    const std::string image = first_quoted(log[8]);
    const Lines expected = {
        "set output",
        "set terminal x11",
        "set xrange[-0.5:2.5e+06]",
        "set pointsize 1234.5",
        "set samples 10000",
        "set logscale x 1.5",
        "plot 1234.5 * x + -0.25 title \"f(x) = 1234.5 * x + -0.25\" with lines",
        "replot \"" + data + "\" using 1000:2000 notitle with lines",
        "replot \"" + image + "\" with image",
    };
    EXPECT_EQ(log, expected);
    const Lines pixel_lines = read_lines(image);
    ASSERT_EQ(pixel_lines.size(), 1001u);
    EXPECT_EQ(pixel_lines[1000], "1000 0 7");
    g.remove_tmpfiles();
}

// Pixels are written one per line, "column row value", row by row; the file is complete
// before the plot line names it.
TEST_F(GnuplotTest, ImageDataFileFormat) {
    const unsigned char pixels[] = {0, 10, 20, 100, 200, 255};
    struct Case {
        unsigned int width, height;
        const char *title;
        std::string content;
        std::string after_name;
    };
    // Pixels lie row by row, so in the 3x2 image column 0 of row 1 is index 3 with value 100,
    // while the 2x2 image reads just the first four values and has 20 there. With width or height
    // 0 the file is empty, yet the plot line is still sent.
    const Case cases[] = {
        {3, 2, "img", "0 0 0\n1 0 10\n2 0 20\n0 1 100\n1 1 200\n2 1 255\n",
         "\" title \"img\" with image"},
        {2, 2, "", "0 0 0\n1 0 10\n0 1 20\n1 1 100\n", "\" with image"},
        {0, 2, "", "", "\" with image"},
        {3, 0, "", "", "\" with image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The connection of the round before has ended by now. Its log must go, because
        // wait_for_log accepts no more than one.
        clear_logs();
        Gnuplot g("lines");
        g.plot_image(pixels, c.width, c.height, c.title);
        const std::string line = wait_for_log(3)[2];
        const std::string name = first_quoted(line);
        EXPECT_EQ(line, "plot \"" + name + c.after_name);
        EXPECT_EQ(name.rfind("/tmp/gnuploti", 0), 0u) << name;
        EXPECT_EQ(read_file(name), c.content);
        g.remove_tmpfiles();
        EXPECT_FALSE(fs::exists(name));
    }
}

TEST_F(GnuplotTest, FilePlotOfMissingFileThrowsAndSendsNothing) {
    const std::string missing = work_.file("missing.dat");
    const std::string message = "File \"" + missing + "\" does not exist";
    const std::function<void(Gnuplot &)> plots[] = {
        [&](Gnuplot &g) { g.plotfile_x(missing, 1, "t"); },
        [&](Gnuplot &g) { g.plotfile_xy(missing, 1, 2, "t"); },
        [&](Gnuplot &g) { g.plotfile_xy_err(missing, 1, 2, 3, "t"); },
        [&](Gnuplot &g) { g.plotfile_xyz(missing, 1, 2, 3, "t"); },
    };
    const Lines lines = sent("lines", [&](Gnuplot &g) {
        for (const auto &plot : plots) {
            // The exception is caught inside the action, so the same connection goes through all
            // four members. The equation that follows is sent as "plot", which shows that the
            // refused calls were not counted.
            EXPECT_EQ(gnuplot_error([&] { plot(g); }), message);
        }
        g.plot_equation("x", "");
    });
    EXPECT_EQ(lines, Lines({"plot x notitle with lines"}));
}

TEST_F(GnuplotTest, FileChecks) {
    const std::string plain = work_.file("plain");
    const std::string program = work_.file("program");
    write_file(plain, "");
    write_file(program, "");
    fs::permissions(plain, fs::perms(0644));
    fs::permissions(program, fs::perms(0755));
    const struct {
        std::string name;
        int mode;
        bool expected;
    } cases[] = {
        {plain, 0, true},  {plain, 4, true},   {plain, 6, true},   {plain, 1, false},
        {plain, 7, false}, {program, 1, true}, {program, 7, true}, {work_.file("none"), 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Gnuplot::file_exists(c.name, c.mode), c.expected) << c.name << " " << c.mode;
    }

    // The nearest values outside the range 0 to 7, one on each side.
    for (int bad_mode : {8, -1}) {
        try {
            Gnuplot::file_exists(plain, bad_mode);
            ADD_FAILURE() << "mode " << bad_mode << " accepted";
        } catch (const GnuplotException &) {
            // GnuplotException is itself a std::runtime_error, so its handler has to stand first.
            // In the other order the wrong type would be taken for the right one.
            ADD_FAILURE() << "mode " << bad_mode << " gave a GnuplotException";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "In function \"Gnuplot::file_exists\": mode                "
                                   "has to be an integer between 0 and 7");
        }
    }

    const std::string none = work_.file("none");
    EXPECT_EQ(gnuplot_error([&] { Gnuplot("lines").file_available(none); }),
              "File \"" + none + "\" does not exist");
}

TEST_F(GnuplotTest, UnreadableFileExistsButIsNotAvailable) {
    // mkdtemp makes the directory accessible to its owner alone. Unless it is opened, the user
    // "nobody" cannot reach the file and file_exists would report it as missing.
    fs::permissions(work_.path(), fs::perms(0755));
    const std::string secret = work_.file("secret");
    write_file(secret, "1 2\n");
    fs::permissions(secret, fs::perms::none);
    // Made before the fork, so gnuplot is started with the rights of the test itself and just the
    // two checks run with the reduced ones.
    Gnuplot g("lines");
    const std::string result = run_unprivileged([&] {
        const std::string exists = Gnuplot::file_exists(secret, 0) ? "exists" : "missing";
        std::string message;
        try {
            g.file_available(secret);
        } catch (const std::exception &e) {
            message = e.what();
        }
        // Only one text comes back through the pipe, so both results are joined. The expected
        // value shows that existence and permission are judged separately.
        return exists + "|" + message;
    });
    EXPECT_EQ(result, "exists|No read permission for File \"" + secret + "\"");
}

TEST_F(GnuplotTest, TemporaryFilesAreUniqueEmptyAndRemoved) {
    Gnuplot g("lines");
    std::ofstream first_stream;
    std::ofstream second_stream;
    const std::string first = g.create_tmpfile(first_stream);
    const std::string second = g.create_tmpfile(second_stream);
    EXPECT_NE(first, second);
    for (const std::string &name : {first, second}) {
        // The fixed part "/tmp/gnuploti" has 13 characters and the unique ending 6.
        EXPECT_EQ(name.size(), 19u);
        EXPECT_EQ(name.rfind("/tmp/gnuploti", 0), 0u) << name;
        EXPECT_TRUE(fs::exists(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
    ASSERT_TRUE(first_stream.is_open());
    // Written through the stream and read back by name, which shows that the two belong together.
    // The flush is needed because the stream is still open.
    first_stream << "1 2 3\n" << std::flush;
    EXPECT_EQ(read_file(first), "1 2 3\n");
    // Two of the 64 places are taken by this connection, which leaves 62 for the probe.
    EXPECT_EQ(free_tmpfile_slots(), 62);

    first_stream.close();
    second_stream.close();
    g.remove_tmpfiles();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(free_tmpfile_slots(), 64);
    EXPECT_NO_THROW(g.remove_tmpfiles()) << "a second removal has nothing left to do";
    // Still 64 and not more: a removal with nothing to remove must not lower the shared count
    // again.
    EXPECT_EQ(free_tmpfile_slots(), 64);
}

TEST_F(GnuplotTest, TemporaryFileLimitIsSharedByAllConnections) {
    Gnuplot a("lines");
    Gnuplot b("lines");
    // 63 files from one connection and one from the other fill the limit of 64 exactly, so the
    // next request fails on either of them.
    for (int i = 0; i < 63; ++i) {
        std::ofstream tmp;
        a.create_tmpfile(tmp);
    }
    std::ofstream last;
    EXPECT_NO_THROW(b.create_tmpfile(last));
    std::ofstream refused;
    const std::string message =
        "Maximum number of temporary files reached (64): cannot open more files\n";
    EXPECT_EQ(gnuplot_error([&] { a.create_tmpfile(refused); }), message);
    EXPECT_EQ(gnuplot_error([&] { b.create_tmpfile(refused); }), message);
    EXPECT_FALSE(refused.is_open());

    a.remove_tmpfiles();
    // The removal gives back the 63 files of the first connection and leaves the one of the
    // second, so 64 - 1 = 63 places are free.
    EXPECT_EQ(free_tmpfile_slots(), 63);
    b.remove_tmpfiles();
    EXPECT_EQ(free_tmpfile_slots(), 64);
}

TEST_F(GnuplotTest, TemporaryFileIsDeletedWhenStreamCannotOpen) {
    Gnuplot g("lines");
    // Opening a file stream that is already open fails. By then the temporary file exists on disk,
    // so this is a simple way to reach the cleanup after a failed open.
    std::ofstream busy(work_.file("busy"));
    const std::string message = gnuplot_error([&] { g.create_tmpfile(busy); });
    const std::string prefix = "Cannot create temporary file \"/tmp/gnuploti";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    const std::string name = first_quoted(message);
    EXPECT_EQ(message, "Cannot create temporary file \"" + name + "\"");
    EXPECT_FALSE(fs::exists(name)) << "the file made for the stream is left behind";
    // A failed creation must not take one of the 64 places.
    EXPECT_EQ(free_tmpfile_slots(), 64);
}

TEST_F(GnuplotTest, RemovalStopsAtFileDeletedByOthers) {
    Gnuplot g("lines");
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::ofstream tmp;
        names.push_back(g.create_tmpfile(tmp));
    }
    std::remove(names[1].c_str());
    // Files are removed in the order they were made. The first is gone, the missing second one
    // stops the run, and the third is still there.
    EXPECT_EQ(gnuplot_error([&] { g.remove_tmpfiles(); }),
              "Cannot remove temporary file \"" + names[1] + "\"");
    EXPECT_FALSE(fs::exists(names[0]));
    EXPECT_TRUE(fs::exists(names[2]));
    // 64 - 3 = 61: although the first file is already deleted, nothing is counted as given back
    // until a removal gets through the whole list.
    EXPECT_EQ(free_tmpfile_slots(), 61) << "the count must stay as it was";

    // The list still holds all three names, so the two missing files are put back to let the next
    // removal run from the start to the end.
    write_file(names[0], "");
    write_file(names[1], "");
    g.remove_tmpfiles();
    EXPECT_EQ(free_tmpfile_slots(), 64);
}

// Puts an executable named gnuplot into the directory: the stand-in, or a silent one that
// records nothing.
void install_gnuplot(const fs::path &dir, bool recording) {
    fs::create_directories(dir);
    if (recording) {
        // The link is made anew, so the directory must not yet hold a file named gnuplot, or this
        // throws.
        fs::create_symlink(fs::path(STANDIN_DIR) / "gnuplot", dir / "gnuplot");
    } else {
        // The silent one reads to the end of its input, so the connection can send its start-up
        // lines and close as usual.
        write_file((dir / "gnuplot").string(), "#!/bin/sh\nwhile read -r line; do :; done\n");
        // The execute bit is what makes the file count as a gnuplot in the search.
        fs::permissions(dir / "gnuplot", fs::perms(0755));
    }
}

TEST_F(GnuplotTest, SearchesPathAndRemembersDirectory) {
    const fs::path bin = work_.path() / "bin";
    install_gnuplot(bin, true);
    // A refused directory also drops the one remembered from SetUp. The next connection therefore
    // has to search PATH, and several tests below use this call for just that purpose.
    EXPECT_FALSE(Gnuplot::set_GNUPlotPath(work_.file("nowhere")));

    // Empty entries at the start, in the middle and at the end and a directory that does not exist
    // are passed over until the real one is found.
    path_.set(":/nonexistent::" + bin.string() + "::");
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs().size(), 1u);

    path_.unset();
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs().size(), 2u) << "the found directory is reused without reading PATH";

    fs::remove(bin / "gnuplot");
    path_.set("");
    // The message names the remembered directory, so a failed search does not forget it. PATH is
    // empty and not unset, which would give another message.
    EXPECT_EQ(gnuplot_error([] { Gnuplot g("lines"); }),
              "Can't find gnuplot neither in PATH nor in \"" + bin.string() + "\"");
}

TEST_F(GnuplotTest, FirstPathDirectoryWins) {
    const fs::path recording = work_.path() / "recording";
    const fs::path silent = work_.path() / "silent";
    install_gnuplot(recording, true);
    install_gnuplot(silent, false);

    Gnuplot::set_GNUPlotPath(work_.file("nowhere"));
    path_.set(silent.string() + ":" + recording.string());
    { Gnuplot g("lines"); }
    // No log means that the silent program was started. The two directories differ in nothing but
    // this.
    EXPECT_TRUE(logs().empty());

    // The first connection has remembered the silent directory. Without dropping it, the swapped
    // PATH would not be read.
    Gnuplot::set_GNUPlotPath(work_.file("nowhere"));
    path_.set(recording.string() + ":" + silent.string());
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs().size(), 1u);
}

TEST_F(GnuplotTest, DirectoryNameIsTakenLiterally) {
    // Quote, dollar, brackets, semicolon and spaces all mean something to a shell. If the name
    // reached one unquoted, the start would break or the touch would run and leave the file
    // "injected" in the current directory, which is checked at the end.
    const fs::path odd = work_.path() / "it's a $(touch injected) dir; x";
    install_gnuplot(odd, true);
    Gnuplot::set_GNUPlotPath(work_.file("nowhere"));
    path_.set(odd.string());
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs(), std::vector<Lines>({{"set output", "set terminal x11"}}));
    EXPECT_FALSE(fs::exists("injected"));
}

TEST_F(GnuplotTest, NotFoundMessages) {
    const fs::path lame = work_.path() / "lame";
    fs::create_directories(lame);
    // Created without an execute bit, so a file of the right name is not enough, whether the
    // directory is set directly or found through PATH.
    write_file((lame / "gnuplot").string(), "");
    EXPECT_FALSE(Gnuplot::set_GNUPlotPath(lame.string())) << "gnuplot there is not executable";
    const std::string not_found = "Can't find gnuplot neither in PATH nor in \"\"";
    for (const std::string &path :
         {std::string(), std::string(":::"), std::string("/nonexistent"), lame.string()}) {
        path_.set(path);
        EXPECT_EQ(gnuplot_error([] { Gnuplot g("lines"); }), not_found) << "PATH=" << path;
    }
    path_.unset();
    EXPECT_EQ(gnuplot_error([] { Gnuplot g("lines"); }), "Path is not set");
    EXPECT_TRUE(logs().empty());
}

TEST_F(GnuplotTest, RememberedDirectoryNeedsNoPath) {
    path_.unset();
    { Gnuplot g("lines"); }
    EXPECT_EQ(logs().size(), 1u);
}

TEST_F(GnuplotTest, ScreenTerminal) {
    display_.unset();
    EXPECT_EQ(gnuplot_error([] { Gnuplot::set_terminal_std("x11"); }),
              "Can't find DISPLAY variable");
    EXPECT_NO_THROW(Gnuplot::set_terminal_std("wxt"));
    // A name that merely contains "x11" needs a display as well. The refused name is not stored:
    // the connection below still starts with wxt, the last one accepted.
    EXPECT_EQ(gnuplot_error([] { Gnuplot::set_terminal_std("myx11term"); }),
              "Can't find DISPLAY variable");

    display_.set(":99");
    { Gnuplot("lines").reset_all(); }
    EXPECT_EQ(logs(), std::vector<Lines>({{"set output", "set terminal wxt", "reset", "clear",
                                           "set output", "set terminal wxt"}}));
}

TEST(Stringtok, SplitsIntoNonEmptyTokens) {
    const struct {
        std::string text;
        const char *delimiters;
        std::list<std::string> tokens;
    } cases[] = {
        {"", ":", {"old"}},
        {":::", ":", {"old"}},
        {"/usr/bin", ":", {"old", "/usr/bin"}},
        {"a:b", ":", {"old", "a", "b"}},
        {"::a::b c::", ":", {"old", "a", "b c"}},
        {" ,a, b,", " ,", {"old", "a", "b"}},
    };
    for (const auto &c : cases) {
        // The list starts with one element to show that tokens are added behind what is there and
        // nothing is cleared. Every character of the delimiter text separates by itself, so " ,a,
        // b," gives "a" and "b".
        std::list<std::string> tokens = {"old"};
        stringtok(tokens, c.text, c.delimiters);
        EXPECT_EQ(tokens, c.tokens) << "\"" << c.text << "\"";
    }
}

namespace {

// A gnuplot of the directory that reads its commands and then ends as the script says.
void install_ending_gnuplot(const fs::path &dir, const std::string &ending) {
    fs::create_directories(dir);
    // The loop ends when the connection closes the pipe. Only then does the last line run, so the
    // chosen ending always comes after the commands were read.
    write_file((dir / "gnuplot").string(),
               "#!/bin/sh\nwhile read -r line; do :; done\n" + ending + "\n");
    fs::permissions(dir / "gnuplot", fs::perms(0755));
}

// finish gives nothing for a gnuplot that ends well, and throws for one that reported an
// error (status other than 0) or died; the connection is closed either way, no process left.
// Ending by a deadline tells the same of a gnuplot that ended by itself before it.
TEST_F(GnuplotTest, FinishThrowsForAGnuplotThatFailed) {
    const struct {
        const char *ending;
        const char *message;
    } cases[] = {
        {"exit 0", "<no GnuplotException>"},
        {"exit 1", "gnuplot ended with status 1 after the errors it printed above"},
        {"kill -TERM $$", "gnuplot was ended by signal 15 (Terminated)"},
    };
    const std::pair<const char *, std::function<void(Gnuplot &)>> ends[] = {
        {"finish", [](Gnuplot &g) { g.finish(); }},
        {"end_within",
         [](Gnuplot &g) {
             // Twenty seconds is far more than the script needs, so it ends by itself and the
             // deadline plays no part in the result.
             g.end_within(std::chrono::steady_clock::now() + std::chrono::seconds(20));
         }},
    };
    for (const auto &c : cases) {
        // Each ending needs a directory of its own, and its text contains spaces and a dollar
        // sign, so a hash of it serves as the name.
        const fs::path dir = work_.path() / std::to_string(std::hash<std::string>()(c.ending));
        install_ending_gnuplot(dir, c.ending);
        ASSERT_TRUE(Gnuplot::set_GNUPlotPath(dir.string()));
        for (const auto &[name, end] : ends) {
            Gnuplot g("lines");
            g.cmd("plot x");
            EXPECT_EQ(gnuplot_error([&] { end(g); }), c.message) << c.ending << ", " << name;
            // The failure is told once. The first call has closed the connection, so a second one
            // finds nothing to end and does not repeat the message.
            EXPECT_EQ(gnuplot_error([&] { end(g); }), "<no GnuplotException>")
                << "a second " << name << " does nothing";
            g.cmd("plot x");
            EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
        }
    }
}

// Every gnuplot is killed and reaped at once, as a signal that ends the run does.
// The writers may still write into the pipes of the killed gnuplots: as in the program, that
// must not raise SIGPIPE.
TEST_F(GnuplotTest, EndAllAtOnceKillsAndReapsEveryGnuplot) {
    const fs::path dir = work_.path() / "slow";
    install_ending_gnuplot(dir, "exit 0");
    ASSERT_TRUE(Gnuplot::set_GNUPlotPath(dir.string()));
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    testing::internal::CaptureStderr();
    {
        Gnuplot first("lines");
        Gnuplot second("lines");
        // A static call that reaches both connections without being given them. The objects live
        // on and do not know the result, since their processes have been reaped behind their
        // backs.
        Gnuplot::end_all_at_once();
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a gnuplot was left to reap";
        // With the child already reaped, finish can no longer learn how it ended and throws.
        EXPECT_EQ(gnuplot_error([&first] { first.finish(); }),
                  "Problem closing communication to gnuplot");
    }
    // One line and not two: the first connection was closed by finish, which threw instead of
    // printing, and its destructor adds nothing. The line comes from the destructor of the second.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Problem closing communication to gnuplot\n");
    // Restored after the scope above has ended, because the destructors may still write into pipes
    // that nobody reads.
    sigaction(SIGPIPE, &old, nullptr);
}

} // namespace
