#ifndef HIDDEN_LINES_BENCH_YARDSTICKS_H
#define HIDDEN_LINES_BENCH_YARDSTICKS_H

#include "Line.h"

#include <cstddef>

// The upper envelope of slope-sorted lines with open intervals in one left-to-right pass
// with a stack: writes the visible lines with their intervals to `out`, which has room for
// `count` lines, and returns how many there are.
std::size_t stack_pass(const Line *in, std::size_t count, Line *out);

// The solver's divide and conquer (split at count / 2, join by cutting the lower half at the
// first line of the upper one, then a stack pass that drops hidden lines), done in place in
// the caller's array with no allocation: the solution ends up at its front and its size is
// returned. Its results are the solver's, bit for bit.
std::size_t one_buffer_solve(Line *lines, std::size_t count);

#endif
