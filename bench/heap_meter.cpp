// Replaces the global operator new and delete of the benchmark program to count the bytes
// held, on any thread. Each block carries its size in a header in front of it.
#include "heap_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t header = alignof(std::max_align_t);
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

// Allocates a counted block, from any thread.
void *counted_new(std::size_t size) {
    void *block = std::malloc(size + header);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t *>(block) = size;
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t most = peak.load(std::memory_order_relaxed);
    while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
    return static_cast<char *>(block) + header;
}

// Frees a counted block.
void counted_delete(void *pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void *block = static_cast<char *>(pointer) - header;
    in_use.fetch_sub(*static_cast<std::size_t *>(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

std::size_t heap_in_use() {
    return in_use.load();
}

std::size_t heap_peak() {
    return peak.load();
}

void heap_reset_peak() {
    peak.store(in_use.load());
}

// The global forms, all counted.
void *operator new(std::size_t size) {
    return counted_new(size);
}

void *operator new[](std::size_t size) {
    return counted_new(size);
}

void operator delete(void *pointer) noexcept {
    counted_delete(pointer);
}

void operator delete[](void *pointer) noexcept {
    counted_delete(pointer);
}

void operator delete(void *pointer, std::size_t) noexcept {
    counted_delete(pointer);
}

void operator delete[](void *pointer, std::size_t) noexcept {
    counted_delete(pointer);
}
