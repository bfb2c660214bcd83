#ifndef HIDDEN_LINES_ENVELOPE_MEMORY_H
#define HIDDEN_LINES_ENVELOPE_MEMORY_H

#include <cstddef>

namespace hidden_lines::detail {

// Asks the kernel to back the block's whole 2 MiB pages with huge pages: memory touched for the
// first time then costs one page fault per 2 MiB instead of one per 4 KiB. Small blocks, and
// kernels that do not offer it, are left as they are.
void advise_huge_pages(const void *start, std::size_t bytes);

} // namespace hidden_lines::detail

#endif
