// Parallel work in one vocabulary: threads, parts, running parts and tasks, collected results.
#ifndef HIDDEN_LINES_ENVELOPE_PARALLEL_H
#define HIDDEN_LINES_ENVELOPE_PARALLEL_H

#include "memory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace hidden_lines::detail {

// The least work worth a thread of its own, by kind: a part with less costs more to hand over
// than to work through, so work of fewer than two such parts stays on one thread.
namespace worth_a_thread {
// Lines the solver solves, and lines of a solution made pieces.
constexpr std::size_t solved_lines = std::size_t{1} << 16;
// Entries tested against the polygon of the surely hidden, or sorted.
constexpr std::size_t sieved_entries = std::size_t{1} << 15;
// Entries written down whole when none are dropped: each part faults in its own pages.
constexpr std::size_t written_entries = std::size_t{1} << 16;
// Values of x that evaluate answers.
constexpr std::size_t evaluated_xs = std::size_t{1} << 16;
// Bytes of text read in pieces at once, by the program's reader.
constexpr std::size_t read_bytes = std::size_t{1} << 17;
// Rows of the pieces that the program writes as text.
constexpr std::size_t written_rows = std::size_t{1} << 13;
// Lines whose crossings the program counts for a density picture.
constexpr std::size_t counted_lines = std::size_t{1} << 15;
// Lines of a chunk that the program solves on another thread while it reads the next.
constexpr std::size_t chunk_lines = std::size_t{1} << 12;
// Bytes of a block of input that the program reads ahead on another thread.
constexpr std::size_t read_ahead_bytes = std::size_t{1} << 16;
// Segments solved by halves (about a microsecond each when nearly all show), and segments
// tested against the heights of a sample's envelope.
constexpr std::size_t solved_segments = std::size_t{1} << 12;
constexpr std::size_t sieved_segments = std::size_t{1} << 16;
} // namespace worth_a_thread

// The threads a call runs on: the number asked for, or one per core for 0.
unsigned thread_count(unsigned requested);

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

// Faults in the whole pages of [start, start + bytes) for writing, so that the thread that
// writes them next does not stop at every page. A kernel that cannot leaves the faults to that
// thread.
void populate(void *start, std::size_t bytes);

// Runs part(k) for every k below parts, part 0 on this thread and each other on a thread of its
// own, or here when no thread is to be had. Returns when all have ended; the exception of the
// first part that threw, if any, then reaches the caller.
template <class Part> void run_parts(unsigned parts, const Part &part) {
    if (parts <= 1) {
        if (parts == 1) {
            part(0);
        }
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

// Runs part(from, to) on the `parts` about equal parts of [0, items) at once, as run_parts does,
// as many parts as there are items at most.
template <class Part> void run_ranges(std::size_t items, unsigned parts, const Part &part) {
    const auto used =
        static_cast<unsigned>(std::min<std::size_t>(parts, std::max<std::size_t>(items, 1)));
    run_parts(used, [&](unsigned k) {
        part(part_start(items, used, k), part_start(items, used, k + 1));
    });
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

// A vector of elements that several threads make at once, each run of them at its own place.
// On one thread they are pushed in order. On several, when T can be made before (made_first),
// the vector is made whole with its pages faulted in on all threads, and each run written in
// place; else each run goes to scratch storage while its share of the vector's pages is faulted
// in, so that one thread only copies the elements.
template <class T, bool made_first = std::is_default_constructible_v<T>> class Collected {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit Collected(unsigned threads) : threads_(threads), in_place_(threads <= 1) {}
    ~Collected() { std::allocator<T>().deallocate(scratch_, size_); }
    Collected(const Collected &) = delete;
    Collected &operator=(const Collected &) = delete;

    // Makes room for `size` elements.
    void begin(std::size_t size) {
        size_ = size;
        made_.reserve(size_);
        advise_huge_pages(made_.data(), size_ * sizeof(T));
        if (in_place_) {
            return;
        }
        if constexpr (made_first) {
            // Faulted in on all threads first: on one, touching fresh pages costs more than
            // making the elements.
            run_ranges(size_, threads_, [&](std::size_t from, std::size_t to) {
                populate(made_.data() + from, (to - from) * sizeof(T));
            });
            made_.resize(size_);
        } else {
            scratch_ = std::allocator<T>().allocate(size_);
            advise_huge_pages(scratch_, size_ * sizeof(T));
        }
    }

    // Puts make(i) at at + i for every i below count, on any thread.
    template <class Make> void put(std::size_t at, std::size_t count, const Make &make) {
        for (std::size_t i = 0; i < count; ++i) {
            if (in_place_) {
                made_.push_back(make(i));
            } else if constexpr (made_first) {
                made_[at + i] = make(i);
            } else {
                ::new (static_cast<void *>(scratch_ + at + i)) T(make(i));
            }
        }
        if (!in_place_ && !made_first) {
            populate(made_.data() + at, count * sizeof(T));
        }
    }

    // The vector, once every element is put.
    std::vector<T> result() {
        if (!in_place_ && !made_first) {
            made_.assign(scratch_, scratch_ + size_);
        }
        return std::move(made_);
    }

private:
    unsigned threads_;
    bool in_place_; // one thread puts the runs in order, straight into the vector
    std::vector<T> made_;
    T *scratch_ = nullptr;
    std::size_t size_ = 0;
};

// The vector of make(0), ..., make(count - 1), made on `threads` threads, each its share, into
// scratch storage.
template <class T, class Make>
std::vector<T> made_in_parallel(std::size_t count, unsigned threads, const Make &make) {
    Collected<T, false> made(threads);
    made.begin(count);
    if (threads <= 1) {
        made.put(0, count, make);
    } else {
        run_ranges(count, threads, [&](std::size_t from, std::size_t to) {
            made.put(from, to - from, [&](std::size_t i) { return make(from + i); });
        });
    }
    return made.result();
}

} // namespace hidden_lines::detail

#endif
