// The status line: its stages, its thread that rewrites it, and its quiet spells.
#include "base/progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The status line and the thread that rewrites it; the mutex guards the terminal too.
class StatusLine {
public:
    ~StatusLine() { finish(); }

    void start() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread(&StatusLine::run, this);
            running_.store(true, std::memory_order_release);
        }
    }

    // Takes the status line off the terminal and keeps it off until release; false, and
    // nothing held, when there is no status line.
    bool hold() {
        if (!running_.load(std::memory_order_acquire)) {
            return false;
        }
        mutex_.lock();
        clear();
        return true;
    }

    void release() { mutex_.unlock(); }

    void stage(const char *what) {
        const std::lock_guard<std::mutex> lock(mutex_);
        stage_ = what;
        since_ = Clock::now();
        if (running_.load(std::memory_order_relaxed)) {
            draw();
        }
    }

    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable()) {
                return;
            }
            stopping_ = true;
            running_.store(false, std::memory_order_release);
        }
        wake_.notify_one();
        thread_.join();
        clear();
    }

private:
    // Draws the line at once, then rewrites it four times a second until finish is called.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        do {
            draw();
        } while (
            !wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; }));
    }

    // Writes the stage and its seconds over the status line.
    void draw() {
        const double seconds = std::chrono::duration<double>(Clock::now() - since_).count();
        std::fprintf(stderr, "\r\033[Khidden_lines: %s... %.1f s", stage_, seconds);
        std::fflush(stderr);
        shown_ = true;
    }

    // Erases the status line where it shows, leaving the cursor at the start of its line.
    void clear() {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shown_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    const char *stage_ = "working";
    Clock::time_point since_ = Clock::now();
    bool stopping_ = false;
    bool shown_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

StatusLine status_line;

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
    if (long_run && isatty(STDERR_FILENO) != 0) {
        status_line.start();
    }
}

void stage(const char *what) {
    status_line.stage(what);
}

void finish() {
    status_line.finish();
}

Quiet::Quiet() : held_(status_line.hold()) {}

Quiet::~Quiet() {
    if (held_) {
        status_line.release();
    }
}

} // namespace progress
