#ifndef HIDDEN_LINES_ENVELOPE_THREADS_H
#define HIDDEN_LINES_ENVELOPE_THREADS_H

#include "memory.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace hidden_lines::detail {

// The threads a call runs on: the number asked for, or one per core for 0.
unsigned thread_count(unsigned requested);

// The threads worth taking for work on `items` items, of those a call runs on: below about 65,536
// items a part of the work is not worth a thread of its own.
unsigned threads_for(std::size_t items, unsigned requested);

// Faults in the whole pages of [start, start + bytes) for writing, so that the thread that
// writes them next does not stop at every page. A kernel that cannot leaves the faults to that
// thread.
void populate(void *start, std::size_t bytes);

// Runs lower() on a thread of its own and upper() on this one, or both here when no thread is
// to be had; an exception of either reaches the caller.
template <class Lower, class Upper> void run_both(Lower lower, Upper upper) {
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                lower();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        lower();
        upper();
        return;
    }
    try {
        upper();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Runs part(begin, end) on `threads` parts of [from, to) of about equal size, each part on a
// thread of its own where one can be had.
template <class Part>
void in_parallel(std::size_t from, std::size_t to, unsigned threads, const Part &part) {
    if (threads <= 1 || to - from < 2) {
        part(from, to);
        return;
    }
    const unsigned lower = threads / 2;
    const std::size_t middle = from + (to - from) / threads * lower;
    run_both([&] { in_parallel(from, middle, lower, part); },
             [&] { in_parallel(middle, to, threads - lower, part); });
}

// The vector of make(0), ..., make(count - 1). On several threads each writes its share into
// scratch storage and faults in its share of the vector's pages, so that what remains for one
// thread is to copy the elements whole.
template <class T, class Make>
std::vector<T> made_in_parallel(std::size_t count, unsigned threads, const Make &make) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::vector<T> made;
    made.reserve(count);
    advise_huge_pages(made.data(), count * sizeof(T));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            made.push_back(make(i));
        }
        return made;
    }
    struct Scratch {
        explicit Scratch(std::size_t count)
            : count(count), items(std::allocator<T>().allocate(count)) {
            advise_huge_pages(items, count * sizeof(T));
        }
        ~Scratch() { std::allocator<T>().deallocate(items, count); }
        Scratch(const Scratch &) = delete;
        Scratch &operator=(const Scratch &) = delete;
        std::size_t count;
        T *items;
    } scratch(count);
    in_parallel(0, count, threads, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            ::new (static_cast<void *>(scratch.items + i)) T(make(i));
        }
        populate(made.data() + from, (to - from) * sizeof(T));
    });
    made.assign(scratch.items, scratch.items + count);
    return made;
}

} // namespace hidden_lines::detail

#endif
