// Dropping the lines surely hidden and sorting the rest by slope, before the solver.
#ifndef HIDDEN_LINES_ENVELOPE_PRESORT_H
#define HIDDEN_LINES_ENVELOPE_PRESORT_H

#include "entry.h"
#include "hull.h"

#include <cmath>
#include <cstddef>

// What the envelope does with its lines before it keeps one per slope: most lines of a large
// input are far below the envelope, and a pass over them in any order finds them, so that only
// the others are sorted. Each step runs on up to `threads` threads, 0 being one per core; the
// entries that come out are the same for every number of threads.
namespace hidden_lines::detail {

// The lines of the API as entries of one side: line i is (slopes[i], intercepts[i], i) as the
// upper side sees it.
struct Lines {
    const double *slopes;
    const double *intercepts;
    std::size_t count;
    Mirror mirror;

    Lines(const double *slopes_of, const double *intercepts_of, std::size_t size_of, Side side)
        : slopes(slopes_of), intercepts(intercepts_of), count(size_of), mirror(side) {}

    std::size_t size() const { return count; }
    bool finite(std::size_t i) const {
        return std::isfinite(slopes[i]) && std::isfinite(intercepts[i]);
    }
    Entry operator[](std::size_t i) const { return {mirror(slopes[i]), mirror(intercepts[i]), i}; }
};

// What less_surely_hidden makes of the lines: their entries, or none and the least index of a
// line with a value that is not finite.
struct Unhidden {
    Entries entries;
    std::size_t not_finite; // the count of lines when every value is finite
};

// Drops entries that are uppermost nowhere, found with the solver's exact tests against a
// polygon of a few lines of the input: an entry below the chord of two lines whose slopes lie
// on either side of its own, or below a line of its slope. Every entry uppermost somewhere,
// even at one point, stays, and so does the one of each slope that keep_one_per_slope would keep.
// The entries kept are in no particular order.
void drop_surely_hidden(Entries &entries, unsigned threads);

// Sorts the entries by slope, of equal slopes by index.
void sort_by_slope(Entries &entries, unsigned threads);

// The entries of the lines, less those surely hidden when the input is large enough to gain by
// dropping, in the order of the lines. The entries of lines dropped at the first pass over them
// are never written down.
Unhidden less_surely_hidden(const Lines &lines, unsigned threads);

} // namespace hidden_lines::detail

#endif
