// Memory for large arrays: huge pages where the kernel gives them, and vectors left unwritten.
#ifndef HIDDEN_LINES_ENVELOPE_MEMORY_H
#define HIDDEN_LINES_ENVELOPE_MEMORY_H

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace hidden_lines::detail {

// Asks the kernel to back the block's whole 2 MiB pages with huge pages: memory touched for the
// first time then costs one page fault per 2 MiB instead of one per 4 KiB. Small blocks, and
// kernels that do not offer it, are left as they are.
void advise_huge_pages(const void *start, std::size_t bytes);

// The standard allocator, except that an element made without a value is default-initialised:
// a vector of trivial elements can then be sized without its memory being zeroed on one thread,
// for threads that each write their own share of it, and pages that none writes are never
// faulted in.
template <class T> struct Uninitialised : std::allocator<T> {
    template <class U> struct rebind { using other = Uninitialised<U>; };

    Uninitialised() = default;
    template <class U> Uninitialised(const Uninitialised<U> &) noexcept {}

    template <class U> void construct(U *at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void *>(at)) U;
    }
    template <class U, class... Args> void construct(U *at, Args &&...args) {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

// A vector whose elements resize() and the sized constructor leave uninitialised.
template <class T> using UninitialisedVector = std::vector<T, Uninitialised<T>>;

} // namespace hidden_lines::detail

#endif
