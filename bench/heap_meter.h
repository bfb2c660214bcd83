#ifndef HIDDEN_LINES_BENCH_HEAP_METER_H
#define HIDDEN_LINES_BENCH_HEAP_METER_H

#include <cstddef>

// Bytes held through operator new at this moment.
std::size_t heap_in_use();

// The most bytes held since the last heap_reset_peak.
std::size_t heap_peak();

// Starts a new peak from the bytes held now.
void heap_reset_peak();

#endif
