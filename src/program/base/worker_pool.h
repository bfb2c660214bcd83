// The program's threads: their count from HIDDEN_LINES_THREADS, the pool kept for rounds of
// parts and the one thread kept for background tasks.
#ifndef HIDDEN_LINES_WORKER_POOL_H
#define HIDDEN_LINES_WORKER_POOL_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The number of threads the run solves on, as HIDDEN_LINES_THREADS asks: a whole number from 1
// on (at most 1024), or 0, one per core, when it is unset or empty. Any other value gives one
// warning on standard error, and one thread per core.
unsigned threads_from_environment();

// Threads kept for many rounds of work, so that a round costs no thread of its own: a round
// runs part(k) for each k below its parts, part 0 on the calling thread and each other on a
// worker.
class WorkerPool {
public:
    // Up to threads - 1 workers, as many as can be had; 0 asks for one thread per core.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The parts a round can have: the workers and the calling thread.
    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs a round of at most size() parts; returns when all have ended. The exception of the
    // first part that threw, if any, then reaches the caller.
    void run(unsigned parts, const std::function<void(unsigned)> &part);

private:
    void work(unsigned k);

    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(unsigned)> *task_ = nullptr;
    unsigned parts_ = 0;
    unsigned running_ = 0;
    std::size_t round_ = 0;
    bool stopping_ = false;
    std::vector<std::exception_ptr> failures_;
    std::vector<std::thread> workers_;
};

// One thread kept for a run of tasks, each done while the caller goes on with its own work, so
// that work handed on again and again costs no thread of its own each time. The thread starts
// with the first task; with no thread to be had, a task runs at once on the caller's thread.
class Background {
public:
    Background() = default;
    ~Background();
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    // Waits for the task before, then starts this one. Throws what the task before threw.
    void start(std::function<void()> next);

    // Waits for the last task started; throws what it threw.
    void wait();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> task_; // set from start until the thread takes it
    bool busy_ = false;          // from start until the task has ended
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
    bool no_thread_ = false;
};

#endif
