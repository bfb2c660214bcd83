#ifndef HIDDEN_LINES_LINE_MEMORY_H
#define HIDDEN_LINES_LINE_MEMORY_H

#include "Line.h"

#include <cstddef>
#include <vector>

// Asks the kernel to back the block's whole 2 MiB pages with huge pages: memory touched for the
// first time then costs one page fault per 2 MiB instead of one per 4 KiB. Small blocks, and
// kernels that do not offer it, are left as they are.
void advise_huge_pages(const void *start, std::size_t bytes);

// Reserves room for the lines in memory prepared by advise_huge_pages.
void reserve_lines(std::vector<Line> &lines, std::size_t count);

// A copy of lines, in memory prepared by advise_huge_pages.
std::vector<Line> copy_of(const std::vector<Line> &lines);

#endif
