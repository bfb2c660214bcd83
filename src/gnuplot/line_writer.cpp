// The line writer: its thread, its queue of lines and its end.
#include "line_writer.h"

#include <csignal>
#include <utility>

#include <pthread.h>

namespace {

// Blocks the signals that end a run for the life of the object, on the calling thread, so that
// a thread started meanwhile never takes them: their handlers then run on the threads that
// started the writers.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&ending, signal);
        }
        pthread_sigmask(SIG_BLOCK, &ending, &before);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t before;
};

// Starts the writer's thread with the signals that end a run blocked in it.
std::thread start_without_signals(void (LineWriter::*run)(), LineWriter *writer) {
    const SignalsBlocked blocked;
    return std::thread(run, writer);
}

} // namespace

// Starts the thread that writes into the stream; the stream stays the caller's.
LineWriter::LineWriter(std::FILE *stream)
    : stream_(stream), thread_(start_without_signals(&LineWriter::run, this)) {}

// Writes what is still queued before the writer goes.
LineWriter::~LineWriter() {
    finish();
}

// Queues a line for the thread and returns at once.
void LineWriter::write(std::string line) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(std::move(line));
    }
    ready_.notify_one();
}

// Returns once every queued line is written and flushed and the thread has ended; a second
// call does nothing.
void LineWriter::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Asks the thread to end once every queued line is written, and waits for that until the
// deadline; true when the thread has ended by then.
bool LineWriter::finish_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    ready_.notify_one();
    if (!ended_.wait_until(lock, deadline, [this] { return ended_running_; })) {
        return false;
    }
    lock.unlock();
    finish();
    return true;
}

// Forgets the lines that the thread has not taken yet; the one it writes is written on.
void LineWriter::drop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued_.clear();
}

// Takes all queued lines at a time, writes them and flushes, until finish is called and
// nothing is left. A written line is freed at once, so that a long one is held no longer
// than it takes the reader to take it.
void LineWriter::run() {
    std::vector<std::string> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return !queued_.empty() || finishing_; });
            if (queued_.empty()) {
                ended_running_ = true;
                ended_.notify_all();
                return;
            }
            batch.swap(queued_);
        }
        for (std::string &line : batch) {
            std::fwrite(line.data(), 1, line.size(), stream_);
            std::fputc('\n', stream_);
            std::string().swap(line);
        }
        std::fflush(stream_);
        batch.clear();
    }
}
