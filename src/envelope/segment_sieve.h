// A fast test that drops, before anything is sorted, segments surely below others everywhere on
// their interval: the heights of a sample of segments over a grid of buckets along x.
#ifndef HIDDEN_LINES_ENVELOPE_SEGMENT_SIEVE_H
#define HIDDEN_LINES_ENVELOPE_SEGMENT_SIEVE_H

#include "segment_predicates.h"

#include <cstddef>
#include <vector>

namespace hidden_lines::detail {

// The grid [left, left + buckets * width] cut into buckets; over each bucket, a height that some
// segment of the sample, covering the whole bucket, surely exceeds there. A segment whose
// highest end lies strictly below that height over every bucket its interval meets is strictly
// below some other segment at every x of its interval, and so never uppermost: those segments
// in turn are strictly below the uppermost one, which no test drops.
class SegmentSieve {
public:
    // The sieve of a sample of segments; one that drops nothing when the sample is empty.
    explicit SegmentSieve(const std::vector<Segment> &sample);

    // True when s is surely below the sample's segments everywhere on its interval.
    bool hidden(const Segment &s) const {
        if (levels.empty() || !(s.x0 >= left) || !(s.x1 <= right)) {
            return false;
        }
        const long first = bucket(s.x0) - 1;
        const long last = bucket(s.x1) + 1;
        return std::fmax(s.y0, s.y1) <
               least(first < 0 ? 0 : first, last >= count ? count - 1 : last);
    }

private:
    static constexpr long count = 4096;

    long bucket(double x) const { return static_cast<long>((x - left) / width); }
    double boundary(long k) const { return left + static_cast<double>(k) * width; }

    // Raises the heights of the buckets that s covers whole to one that s surely exceeds there.
    void raise_covered(std::vector<double> &base, const Segment &s) const;

    // The least height over buckets [first, last]: a sparse table, level j holding the least
    // over 2^j buckets from each.
    double least(long first, long last) const;

    double left = 0;
    double width = 0;
    double right = 0;
    std::vector<std::vector<double>> levels;
};

} // namespace hidden_lines::detail

#endif
