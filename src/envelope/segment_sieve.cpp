// The heights of a sample of segments over a grid of buckets, and the least of them over a run
// of buckets.
#include "segment_sieve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hidden_lines::detail {

namespace {

constexpr double unknown = -std::numeric_limits<double>::infinity();

// A height that the line of s surely exceeds or reaches at x, within [x0, x1]: y in doubles, t
// = (x - x0) / (x1 - x0) and y0 + (y1 - y0) t within 3 roundings of t and 3 of the rest, which
// 2^-50 (|y0| + |y1 - y0|) and an allowance for underflow cover.
double height_below(const Segment &s, double x) {
    const double t = std::clamp((x - s.x0) / (s.x1 - s.x0), 0.0, 1.0);
    const double dy = s.y1 - s.y0;
    const double y = s.y0 + dy * t;
    const double margin = 0x1p-50 * (std::fabs(s.y0) + std::fabs(s.y1) + std::fabs(dy)) + 0x1p-1000;
    const double below = y - margin;
    return std::isfinite(below) && std::isfinite(margin) ? below : unknown;
}

} // namespace

SegmentSieve::SegmentSieve(const std::vector<Segment> &sample) {
    if (sample.empty()) {
        return;
    }
    left = sample[0].x0;
    double end = sample[0].x1;
    for (const Segment &s : sample) {
        left = std::min(left, s.x0);
        end = std::max(end, s.x1);
    }
    width = (end - left) / static_cast<double>(count);
    right = boundary(count);
    if (!(width > 0) || !std::isfinite(width) || !std::isfinite(right)) {
        return;
    }
    std::vector<double> base(count, unknown);
    for (const Segment &s : sample) {
        raise_covered(base, s);
    }
    levels.push_back(std::move(base));
    for (std::size_t span = 2; span <= count; span *= 2) {
        const std::vector<double> &below = levels.back();
        std::vector<double> level(count - span + 1);
        for (std::size_t k = 0; k < level.size(); ++k) {
            level[k] = std::min(below[k], below[k + span / 2]);
        }
        levels.push_back(std::move(level));
    }
}

void SegmentSieve::raise_covered(std::vector<double> &base, const Segment &s) const {
    // The buckets [first, end) that s covers whole.
    long first = std::max(0L, bucket(s.x0));
    while (first < count && boundary(first) < s.x0) {
        ++first;
    }
    long end = std::clamp(bucket(s.x1) + 1, first, count);
    while (end > first && boundary(end) > s.x1) {
        --end;
    }
    while (end < count && boundary(end + 1) <= s.x1) {
        ++end;
    }
    if (first == end) {
        return;
    }
    // At a boundary x of them y0 + slope (x - x0) is within 6 roundings of its value, each
    // relative to |y0| or |y1 - y0|, as height_below's is, and finite between two finite ends;
    // where the slope underflows or an end is not finite, height_below answers at each boundary.
    const double dy = s.y1 - s.y0;
    const double slope = dy / (s.x1 - s.x0);
    const double margin = 0x1p-50 * (std::fabs(s.y0) + std::fabs(s.y1) + std::fabs(dy)) + 0x1p-1000;
    const auto line_below = [&](long k) { return s.y0 + slope * (boundary(k) - s.x0) - margin; };
    const bool direct = (dy == 0 || std::fabs(slope) >= 0x1p-900) && std::isfinite(margin) &&
                        std::isfinite(line_below(first)) && std::isfinite(line_below(end));
    double *const level = base.data();
    if (direct) {
        for (long k = first; k < end; ++k) {
            level[k] = std::max(level[k], std::min(line_below(k), line_below(k + 1)));
        }
        return;
    }
    for (long k = first; k < end; ++k) {
        const double low = std::min(height_below(s, boundary(k)), height_below(s, boundary(k + 1)));
        level[k] = std::max(level[k], low);
    }
}

double SegmentSieve::least(long first, long last) const {
    const auto length = static_cast<unsigned long>(last - first + 1);
    const auto j = static_cast<std::size_t>(63 - __builtin_clzl(length));
    const std::vector<double> &level = levels[j];
    return std::min(level[static_cast<std::size_t>(first)],
                    level[static_cast<std::size_t>(last + 1) - (std::size_t{1} << j)]);
}

} // namespace hidden_lines::detail
