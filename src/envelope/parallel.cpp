// Parallel work: the threads a call runs on and faulting in pages ahead of the threads.
#include "parallel.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace hidden_lines::detail {

unsigned thread_count(unsigned requested) {
    if (requested != 0) {
        return requested;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

void populate(void *start, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + bytes) / page * page;
#ifdef MADV_POPULATE_WRITE
    if (end > begin) {
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#endif
}

} // namespace hidden_lines::detail
