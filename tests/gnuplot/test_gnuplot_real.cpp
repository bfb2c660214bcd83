// Gnuplot connection against the real gnuplot on a virtual X server that the tests start on
// a free display. Pictures (the screen, and the PNG files gnuplot writes) are read with
// ImageMagick's import and convert.

#include "gnuplot_interface.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char *const gnuplot_dir = "/usr/bin";
const char *const xvfb = "/usr/bin/Xvfb";
const char *const convert = "/usr/bin/convert";
const char *const import = "/usr/bin/import";

// Starts Xvfb on a display it picks itself and returns its number, or -1.
int start_xvfb(pid_t &pid) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
              "640x480x24", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
}

// Number of pixels of the colour (as "#RRGGBB") in a PNG file, from convert's histogram, or
// -1 when convert cannot read the file.
long pixels_of_colour(const std::string &png, const std::string &colour) {
    const std::string command =
        std::string(convert) + " '" + png + "' -format %c histogram:info:- 2>/dev/null";
    FILE *histogram = popen(command.c_str(), "r");
    if (histogram == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, histogram)) > 0;) {
        text.append(buffer, n);
    }
    if (pclose(histogram) != 0 || text.empty()) {
        return -1;
    }
    std::istringstream lines(text);
    long count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" " + colour + " ") != std::string::npos) {
            count += std::stol(line);
        }
    }
    return count;
}

// Saves a picture of the whole screen of the display into a PNG file.
bool grab_screen(int display_number, const std::string &png) {
    const std::string command = std::string(import) +
                                " -display :" + std::to_string(display_number) + " -window root '" +
                                png + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Waits until the colour shows on the screen of the display, for at most about 30 seconds:
// gnuplot's window is drawn while the program goes on.
bool colour_shows_on_screen(int display_number, const std::string &png, const std::string &colour) {
    for (int tries = 0; tries < 300; ++tries) {
        if (grab_screen(display_number, png) && pixels_of_colour(png, colour) > 100) {
            return true;
        }
        usleep(100000);
    }
    return false;
}

} // namespace

class RealGnuplot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tools_missing_ = access((std::string(gnuplot_dir) + "/gnuplot").c_str(), X_OK) != 0 ||
                         access(xvfb, X_OK) != 0 || access(convert, X_OK) != 0 ||
                         access(import, X_OK) != 0;
        if (!tools_missing_) {
            display_number_ = start_xvfb(xvfb_pid_);
        }
    }

    static void TearDownTestSuite() {
        if (xvfb_pid_ > 0) {
            kill(xvfb_pid_, SIGTERM);
            waitpid(xvfb_pid_, nullptr, 0);
            xvfb_pid_ = -1;
        }
    }

    void SetUp() override {
        if (tools_missing_) {
            GTEST_SKIP() << "needs gnuplot (gnuplot-x11), Xvfb (xvfb), convert and import "
                            "(imagemagick)";
        }
        ASSERT_GE(display_number_, 0) << "Xvfb did not start";
        const char *old = std::getenv("DISPLAY");
        had_display_ = old != nullptr;
        old_display_ = had_display_ ? old : "";
        setenv("DISPLAY", (":" + std::to_string(display_number_)).c_str(), 1);
        ASSERT_TRUE(Gnuplot::set_GNUPlotPath(gnuplot_dir));
        char name[] = "/tmp/hl-gp-real-XXXXXX";
        work_ = mkdtemp(name);
    }

    void TearDown() override {
        if (had_display_) {
            setenv("DISPLAY", old_display_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        if (!work_.empty()) {
            fs::remove_all(work_);
        }
    }

    static bool tools_missing_;
    static int display_number_;
    static pid_t xvfb_pid_;
    bool had_display_ = false;
    std::string old_display_;
    fs::path work_;
};

bool RealGnuplot::tools_missing_ = true;
int RealGnuplot::display_number_ = -1;
pid_t RealGnuplot::xvfb_pid_ = -1;

// The screen terminal draws the lines in a window on the display while the connection is
// open; gnuplot complains of nothing (its messages would reach standard error) and the pipe
// closes cleanly.
TEST_F(RealGnuplot, PlotsOnScreenAndEndsCleanly) {
    testing::internal::CaptureStderr();
    {
        Gnuplot g("lines lc rgb \"#ff0000\"");
        g.set_xrange(-20, 20).set_yrange(-40, 40);
        g.plot_slope(2, -1, "Line 3").plot_slope(0.5, 4, "Line 4");
        EXPECT_TRUE(
            colour_shows_on_screen(display_number_, (work_ / "screen.png").string(), "#FF0000"))
            << "no line drawn on the display";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A figure saved with the png terminal is a valid PNG in which the line was drawn in the
// colour its style gives.
TEST_F(RealGnuplot, SavesPlotAsPng) {
    const std::string png = (work_ / "figure.png").string();
    testing::internal::CaptureStderr();
    {
        Gnuplot g("lines lc rgb \"#ff0000\"");
        g.savetofigure(png, "png");
        g.set_xrange(-20, 20).set_yrange(-40, 40).plot_slope(2, -1, "Line 3");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::ifstream in(png, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_GE(content.size(), 8u);
    EXPECT_EQ(content.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(pixels_of_colour(png, "#FFFFFF"), 0) << "no background read from the PNG";
    EXPECT_GT(pixels_of_colour(png, "#FF0000"), 100) << "the line was not drawn";
}
