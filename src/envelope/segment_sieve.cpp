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
        // The buckets that s covers whole.
        long k = std::max(0L, bucket(s.x0));
        while (k < count && boundary(k) < s.x0) {
            ++k;
        }
        for (; k < count && boundary(k + 1) <= s.x1; ++k) {
            const double low =
                std::min(height_below(s, boundary(k)), height_below(s, boundary(k + 1)));
            base[static_cast<std::size_t>(k)] = std::max(base[static_cast<std::size_t>(k)], low);
        }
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

double SegmentSieve::least(long first, long last) const {
    const auto length = static_cast<unsigned long>(last - first + 1);
    const auto j = static_cast<std::size_t>(63 - __builtin_clzl(length));
    const std::vector<double> &level = levels[j];
    return std::min(level[static_cast<std::size_t>(first)],
                    level[static_cast<std::size_t>(last + 1) - (std::size_t{1} << j)]);
}

} // namespace hidden_lines::detail
