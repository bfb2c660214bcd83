// Replaces the global operator new and delete of the benchmark program to count the bytes
// held. Each block carries its size in a header in front of it.
#include "heap_meter.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t header = alignof(std::max_align_t);
std::size_t in_use = 0;
std::size_t peak = 0;

// Allocates a counted block.
void *counted_new(std::size_t size) {
    void *block = std::malloc(size + header);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t *>(block) = size;
    in_use += size;
    if (in_use > peak) {
        peak = in_use;
    }
    return static_cast<char *>(block) + header;
}

// Frees a counted block.
void counted_delete(void *pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void *block = static_cast<char *>(pointer) - header;
    in_use -= *static_cast<std::size_t *>(block);
    std::free(block);
}

} // namespace

std::size_t heap_in_use() {
    return in_use;
}

std::size_t heap_peak() {
    return peak;
}

void heap_reset_peak() {
    peak = in_use;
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
