// The threads of the program: their count, the pool of workers and the background thread.
#include "base/worker_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

WorkerPool::WorkerPool(unsigned threads) {
    const unsigned wanted =
        threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
    failures_.resize(wanted);
    for (unsigned k = 1; k < wanted; ++k) {
        try {
            workers_.emplace_back([this, k] { work(k); });
        } catch (const std::system_error &) {
            // Keeps the workers already started; size() counts only those, and run() cuts its
            // rounds to that.
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
}

void WorkerPool::run(unsigned count, const std::function<void(unsigned)> &part) {
    // Parts past size() are dropped, not queued: with three workers, a count of 6 runs parts 0 to
    // 3 only.
    count = std::min(count, size());
    if (count == 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        task_ = &part;
        parts_ = count;
        running_ = count - 1;
        ++round_;
        std::fill(failures_.begin(), failures_.end(), nullptr);
    }
    start_.notify_all();
    try {
        part(0);
    } catch (...) {
        // Held back until the workers have ended: they still call the caller's function through
        // task_, so it must outlive their parts.
        failures_[0] = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    for (const std::exception_ptr &failure : failures_) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Waits for each round and runs part k of it, when the round has that many.
void WorkerPool::work(unsigned k) {
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Comparing round numbers keeps a worker from running one round twice and from missing a
        // round announced before it began to wait.
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) {
            return;
        }
        seen = round_;
        // running_ counts only the workers that have a part, so this one must not lower it.
        if (k >= parts_) {
            continue;
        }
        const std::function<void(unsigned)> &part = *task_;
        lock.unlock();
        try {
            part(k);
        } catch (...) {
            // Written without the lock, as the slot is this part's alone; the locked decrement
            // below makes it visible to run().
            failures_[k] = std::current_exception();
        }
        lock.lock();
        if (--running_ == 0) {
            done_.notify_one();
        }
    }
}

Background::~Background() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Lets a task in hand end first; what it threw is dropped, since only wait() rethrows.
        done_.wait(lock, [this] { return !busy_; });
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Background::start(std::function<void()> next) {
    // When the task before threw, this throws too and next is not started.
    wait();
    if (!thread_.joinable() && !no_thread_) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error &) {
            no_thread_ = true;
        }
    }
    if (no_thread_) {
        // Here a failure leaves start() itself, not a later wait().
        next();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        task_ = std::move(next);
        // Set here rather than by the thread, so that a wait() right after start() blocks even
        // before the thread wakes.
        busy_ = true;
    }
    wake_.notify_one();
}

void Background::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    if (failure_) {
        std::exception_ptr thrown = nullptr;
        // Empties failure_, so that a failure is thrown once and a later start() can go ahead.
        std::swap(thrown, failure_);
        std::rethrow_exception(thrown);
    }
}

// Runs each task as it comes, until the owner goes.
void Background::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || task_; });
        if (stopping_) {
            return;
        }
        const std::function<void()> current = std::move(task_);
        // A moved-from std::function may still hold a target; without this the wait above could
        // take a task again.
        task_ = nullptr;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            current();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        failure_ = thrown;
        busy_ = false;
        done_.notify_all();
    }
}

unsigned threads_from_environment() {
    const char *text = std::getenv("HIDDEN_LINES_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // A leading digit rules out "-1", which strtoul would wrap to a huge value.
    if (*text >= '0' && *text <= '9') {
        char *end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && errno == 0 && value >= 1) {
            return value < 1024 ? static_cast<unsigned>(value) : 1024;
        }
    }
    std::fputs("Warning: HIDDEN_LINES_THREADS is not a whole number from 1 on; solving on one "
               "thread per core\n",
               stderr);
    return 0;
}
