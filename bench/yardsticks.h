#ifndef HIDDEN_LINES_BENCH_YARDSTICKS_H
#define HIDDEN_LINES_BENCH_YARDSTICKS_H

#include "base/Line.h"

#include <cstddef>

// The upper envelope of slope-sorted lines with open intervals in one left-to-right pass
// with a stack, in plain double arithmetic: writes the visible lines with their intervals to
// `out`, which has room for `count` lines, and returns how many there are. Not exact: a floor
// for what exactness costs.
std::size_t stack_pass(const Line *in, std::size_t count, Line *out);

#endif
