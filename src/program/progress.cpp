/*
 * Shows the current stage and its elapsed seconds on standard error, rewritten by a background
 * thread. The namespace functions forward to one static object, whose mutex guards the stage, its
 * start time and the stop flag shared with that thread. Setting a stage without a running thread
 * just stores it.
 */
#include "progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The status line and the thread that rewrites it.
class StatusLine {
public:
    // Destroying a joinable std::thread terminates the program, so a normal exit without finish
    // still joins here.
    ~StatusLine() { finish(); }

    void start() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            thread_ = std::thread(&StatusLine::run, this);
        }
    }

    void stage(const char *what) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Only the pointer is kept, so the text must outlive its use, as a string literal does.
        stage_ = what;
        since_ = Clock::now();
    }

    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable()) {
                return;
            }
            stopping_ = true;
        }
        wake_.notify_one();
        // The lock is released by now: the thread needs the mutex to leave its wait, so joining
        // under it would deadlock.
        thread_.join();
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    // Rewrites the line four times a second until finish is called.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // False means 250 ms passed without a stop; a stop ends the loop without another print.
        while (
            !wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
            const double seconds = std::chrono::duration<double>(Clock::now() - since_).count();
            std::fprintf(stderr, "\r\033[Khidden_lines: %s... %.1f s", stage_, seconds);
            std::fflush(stderr);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    const char *stage_ = "working";
    Clock::time_point since_ = Clock::now();
    bool stopping_ = false;
    std::thread thread_;
};

StatusLine status_line;

// True when standard error is a terminal and standard output is not the same one.
bool terminal_of_its_own() {
    if (isatty(STDERR_FILENO) == 0) {
        return false;
    }
    struct stat error_terminal {};
    struct stat output {};
    if (fstat(STDERR_FILENO, &error_terminal) != 0 || fstat(STDOUT_FILENO, &output) != 0) {
        return false;
    }
    // Output sent to a file passes the first test; two terminals must differ in device number.
    return isatty(STDOUT_FILENO) == 0 || error_terminal.st_rdev != output.st_rdev;
}

} // namespace

namespace progress {

std::size_t input_bytes(const std::string &path) {
    struct stat file {};
    const int status = path == "-" ? fstat(STDIN_FILENO, &file) : stat(path.c_str(), &file);
    if (status != 0 || !S_ISREG(file.st_mode)) {
        return 0;
    }
    return static_cast<std::size_t>(file.st_size);
}

void start_if(bool long_run) {
    if (long_run && terminal_of_its_own()) {
        status_line.start();
    }
}

void stage(const char *what) {
    status_line.stage(what);
}

void finish() {
    status_line.finish();
}

} // namespace progress
