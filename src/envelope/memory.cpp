// Memory for large arrays: asking the kernel for huge pages.
#include "memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace hidden_lines::detail {

void advise_huge_pages(const void *start, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    // A 5 MiB block at address 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t begin = (first + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (first + bytes) & ~(huge - 1);
#ifdef MADV_HUGEPAGE
    // Within one huge page end can fall below begin, and the unsigned length would wrap.
    if (end > begin) {
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
}

} // namespace hidden_lines::detail
