// Memory for many lines, backed by huge pages where the kernel offers them.
#ifndef HIDDEN_LINES_LINE_MEMORY_H
#define HIDDEN_LINES_LINE_MEMORY_H

#include "base/Line.h"

#include <cstddef>
#include <vector>

// Reserves room for the lines in memory backed by huge pages where the kernel offers them.
void reserve_lines(std::vector<Line> &lines, std::size_t count);

// A copy of lines, in memory prepared as reserve_lines prepares it.
std::vector<Line> copy_of(const std::vector<Line> &lines);

#endif
