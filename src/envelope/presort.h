#ifndef HIDDEN_LINES_ENVELOPE_PRESORT_H
#define HIDDEN_LINES_ENVELOPE_PRESORT_H

#include "entry.h"

#include <vector>

// What the envelope does with its entries before it keeps one per slope: most lines of a large
// input are far below the envelope, and a pass over them in any order finds them, so that only
// the others are sorted. Each step runs on up to `threads` threads, 0 being one per core; the
// entries that come out are the same for every number of threads.
namespace hidden_lines::detail {

// Drops entries that are uppermost nowhere, found with the solver's exact tests against a
// polygon of a few lines of the input: an entry below the chord of two lines whose slopes lie
// on either side of its own, or below a line of its slope. Every entry uppermost somewhere,
// even at one point, stays, and so does the one of each slope that keep_distinct would keep.
// The entries kept are in no particular order.
void drop_surely_hidden(std::vector<Entry> &entries, unsigned threads);

// Sorts the entries by slope, of equal slopes by index.
void sort_by_slope(std::vector<Entry> &entries, unsigned threads);

// Both, for inputs large enough to gain by dropping.
void presort(std::vector<Entry> &entries, unsigned threads);

} // namespace hidden_lines::detail

#endif
