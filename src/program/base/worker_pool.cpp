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
    failures.resize(wanted);
    for (unsigned k = 1; k < wanted; ++k) {
        try {
            workers.emplace_back([this, k] { work(k); });
        } catch (const std::system_error &) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    start.notify_all();
    for (std::thread &worker : workers) {
        worker.join();
    }
}

void WorkerPool::run(unsigned count, const std::function<void(unsigned)> &part) {
    count = std::min(count, size());
    if (count == 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        task = &part;
        parts = count;
        running = count - 1;
        ++round;
        std::fill(failures.begin(), failures.end(), nullptr);
    }
    start.notify_all();
    try {
        part(0);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return running == 0; });
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Waits for each round and runs part k of it, when the round has that many.
void WorkerPool::work(unsigned k) {
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        start.wait(lock, [&] { return stopping || round != seen; });
        if (stopping) {
            return;
        }
        seen = round;
        if (k >= parts) {
            continue;
        }
        const std::function<void(unsigned)> &part = *task;
        lock.unlock();
        try {
            part(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
        lock.lock();
        if (--running == 0) {
            done.notify_one();
        }
    }
}

Background::~Background() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !busy; });
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) {
        thread.join();
    }
}

void Background::start(std::function<void()> next) {
    wait();
    if (!thread.joinable() && !no_thread) {
        try {
            thread = std::thread([this] { work(); });
        } catch (const std::system_error &) {
            no_thread = true;
        }
    }
    if (no_thread) {
        next();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        task = std::move(next);
        busy = true;
    }
    wake.notify_one();
}

void Background::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return !busy; });
    if (failure) {
        std::exception_ptr thrown = nullptr;
        std::swap(thrown, failure);
        std::rethrow_exception(thrown);
    }
}

// Runs each task as it comes, until the owner goes.
void Background::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || task; });
        if (stopping) {
            return;
        }
        const std::function<void()> current = std::move(task);
        task = nullptr;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            current();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        failure = thrown;
        busy = false;
        done.notify_all();
    }
}

unsigned threads_from_environment() {
    const char *text = std::getenv("HIDDEN_LINES_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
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
