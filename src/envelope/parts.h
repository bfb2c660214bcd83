#ifndef HIDDEN_LINES_ENVELOPE_PARTS_H
#define HIDDEN_LINES_ENVELOPE_PARTS_H

#include "threads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// Work cut into parts of about equal size, one thread each.
namespace hidden_lines::detail {

// The parts, one a thread, for `items` items, at least `per_part` of them each: as many as the
// threads asked for (one per core for 0), or fewer; at least one. The cores are counted only
// for work that has room for more than one part, since counting them reads a file.
inline unsigned parts_for(unsigned requested, std::size_t items, std::size_t per_part) {
    const std::size_t room = items / std::max<std::size_t>(per_part, 1);
    if (room <= 1) {
        return 1;
    }
    return static_cast<unsigned>(std::min<std::size_t>(thread_count(requested), room));
}

// The first item of part k of `parts` about equal parts of `items` items.
inline std::size_t part_start(std::size_t items, unsigned parts, unsigned k) {
    return items / parts * k + items % parts * k / parts;
}

// Runs part(k) for every k below parts, part 0 on this thread and each other on a thread of its
// own, or here when no thread is to be had. Returns when all have ended; the exception of the
// first part that threw, if any, then reaches the caller.
template <class Part> void run_parts(unsigned parts, const Part &part) {
    if (parts == 0) {
        return;
    }
    std::vector<std::exception_ptr> failures(parts);
    const auto guarded = [&](unsigned k) {
        try {
            part(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(parts);
    unsigned k = 1;
    for (; k < parts; ++k) {
        try {
            workers.emplace_back(guarded, k);
        } catch (const std::system_error &) {
            break;
        }
    }
    guarded(0);
    for (; k < parts; ++k) {
        guarded(k);
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Runs task(k) for every k below count on up to `threads` threads (0: one per core), each thread
// taking the next k as it becomes free, so that tasks of unequal size keep every thread busy.
template <class Task> void run_each(std::size_t count, unsigned threads, const Task &task) {
    std::atomic<std::size_t> next{0};
    run_parts(parts_for(threads, count, 1), [&](unsigned) {
        for (std::size_t k = next++; k < count; k = next++) {
            task(k);
        }
    });
}

} // namespace hidden_lines::detail

#endif
