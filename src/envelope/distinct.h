#ifndef HIDDEN_LINES_ENVELOPE_DISTINCT_H
#define HIDDEN_LINES_ENVELOPE_DISTINCT_H

#include <cmath>
#include <utility>

namespace hidden_lines::detail {

// Keeps one line of each slope of [first, last), which is sorted by slope, moved to the front in
// order; returns the end of the lines kept. Of lines with equal slopes it keeps the one that a
// walk in input order keeps when it takes each later line with a greater intercept: the first
// line of the slope when its intercept is NaN, and otherwise the first of those with the
// greatest intercept that is no NaN. earlier(a, b) tells whether a comes before b in the input.
template <class It, class Slope, class Intercept, class Earlier>
It keep_one_per_slope(It first, It last, const Slope &slope, const Intercept &intercept,
                      const Earlier &earlier) {
    It kept = first;
    while (first != last) {
        It earliest = first;
        It best = first; // the greatest intercept that is no NaN, the earliest first
        It end = first;
        for (++end; end != last && slope(*end) == slope(*first); ++end) {
            if (earlier(*end, *earliest)) {
                earliest = end;
            }
            const double y = intercept(*end);
            const double best_y = intercept(*best);
            if (std::isnan(best_y) || y > best_y || (y == best_y && earlier(*end, *best))) {
                best = end;
            }
        }
        const It chosen = std::isnan(intercept(*earliest)) ? earliest : best;
        // Most lines stay where they are: only a move writes.
        if (chosen != kept) {
            *kept = std::move(*chosen);
        }
        ++kept;
        first = end;
    }
    return kept;
}

} // namespace hidden_lines::detail

#endif
