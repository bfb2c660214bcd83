// The envelope of segments by divide and conquer: the envelope of each half, merged in one
// pass along x with every breakpoint kept exact (an endpoint's x or a crossing of two segments),
// rounded only when the pieces are written.
#include "segment_envelope.h"
#include "threads.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace hidden_lines::detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A stretch of an envelope: from its break to the next stretch's, segment `ref` is uppermost,
// or no segment covers it (no_ref).
struct Stretch {
    Break from;
    SegmentRef ref;
};

// An envelope as stretches that cover the whole line: the first from -infinity, the last a gap
// to +infinity, each of positive length, neighbours of different segments.
using Envelope = std::vector<Stretch>;

Break endpoint(double x) {
    return {x, no_ref, no_ref};
}

// Appends the stretch unless it continues the last one.
void extend(Envelope &out, SegmentRef ref, const Break &from) {
    if (out.empty() || out.back().ref != ref) {
        out.push_back({from, ref});
    }
}

// Appends the envelope of segments a and b (either may be no_ref) on [from, to).
void extend_by_upper(Envelope &out, SegmentRef a, SegmentRef b, const Break &from, const Break &to,
                     const Segment *segments) {
    if (a == no_ref || b == no_ref) {
        extend(out, a == no_ref ? b : a, from);
        return;
    }
    const Segment &s = segments[a];
    const Segment &t = segments[b];
    const int slopes = slope_order(s, t);
    if (slopes == 0) {
        const int above = side(s, t);
        extend(out, above > 0 || (above == 0 && s.id < t.id) ? a : b, from);
        return;
    }
    // Left of the crossing the segment of the smaller slope is the higher.
    const SegmentRef low = slopes < 0 ? a : b;
    const SegmentRef high = slopes < 0 ? b : a;
    const Break crossing{0, low, high};
    if (compare(crossing, from, segments) <= 0) {
        extend(out, high, from);
    } else if (compare(crossing, to, segments) >= 0) {
        extend(out, low, from);
    } else {
        extend(out, low, from);
        extend(out, high, crossing);
    }
}

// The upper envelope of the segments of two envelopes into `out`, in one pass over both: on
// each stretch between consecutive breaks of either, the higher of their two segments, split
// where they cross.
void merge(const Envelope &a, const Envelope &b, const Segment *segments, Envelope &out) {
    out.clear();
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    Break from = a[0].from;
    while (i + 1 < a.size() || j + 1 < b.size()) {
        const int order = i + 1 == a.size()   ? 1
                          : j + 1 == b.size() ? -1
                                              : compare(a[i + 1].from, b[j + 1].from, segments);
        const Break &to = order <= 0 ? a[i + 1].from : b[j + 1].from;
        extend_by_upper(out, a[i].ref, b[j].ref, from, to, segments);
        from = to;
        i += order <= 0;
        j += order >= 0;
    }
    extend(out, no_ref, from);
}

// The envelope of segments [first, last) into `out`, by halves; the halves' envelopes at each
// depth are made in scratch[2 depth] and scratch[2 depth + 1] (scratch is long enough for the
// deepest), whose memory serves every call.
void solve(const Segment *segments, SegmentRef first, SegmentRef last, Envelope &out,
           std::vector<Envelope> &scratch, std::size_t depth) {
    if (last - first == 1) {
        out.assign({{endpoint(-infinity), no_ref},
                    {endpoint(segments[first].x0), first},
                    {endpoint(segments[first].x1), no_ref}});
        return;
    }
    const SegmentRef middle = first + (last - first) / 2;
    solve(segments, first, middle, scratch[2 * depth], scratch, depth + 1);
    solve(segments, middle, last, scratch[2 * depth + 1], scratch, depth + 1);
    merge(scratch[2 * depth], scratch[2 * depth + 1], segments, out);
}

Envelope solved(const Segment *segments, SegmentRef first, SegmentRef last) {
    Envelope out;
    std::size_t depth = 1;
    for (std::size_t size = last - first; size > 1; size = (size + 1) / 2) {
        ++depth;
    }
    std::vector<Envelope> scratch(2 * depth);
    solve(segments, first, last, out, scratch, 0);
    return out;
}

// The envelope of segments [first, last) on up to `threads` threads: each thread's share sorted
// by x0 so that the envelopes merged are mostly side by side, then the shares' envelopes merged
// in a tree.
Envelope solved_on_threads(Segment *segments, SegmentRef first, SegmentRef last, unsigned threads) {
    if (threads <= 1 || last - first < 2) {
        std::sort(segments + first, segments + last, [](const Segment &s, const Segment &t) {
            return s.x0 < t.x0 || (s.x0 == t.x0 && s.id < t.id);
        });
        return solved(segments, first, last);
    }
    const unsigned lower = threads / 2;
    const SegmentRef middle =
        first + static_cast<SegmentRef>(std::size_t{last - first} * lower / threads);
    Envelope left;
    Envelope right;
    run_both([&] { left = solved_on_threads(segments, first, middle, lower); },
             [&] { right = solved_on_threads(segments, middle, last, threads - lower); });
    Envelope out;
    merge(left, right, segments, out);
    return out;
}

// The pieces of an envelope: its stretches of segments whose rounded ends differ, those of one
// segment on either side of a stretch left empty made one.
std::vector<SegmentPiece> pieces_of(const Envelope &envelope, const Segment *segments,
                                    double sign) {
    std::vector<SegmentPiece> pieces;
    double from = -infinity;
    for (std::size_t k = 0; k + 1 < envelope.size(); ++k) {
        const double to = rounded(envelope[k + 1].from, segments);
        const SegmentRef ref = envelope[k].ref;
        if (ref != no_ref && from != to) {
            const Segment &s = segments[ref];
            // Adding +0 makes the height of a mirrored zero +0.
            const double y_to = sign * rounded_height(s, to) + 0.0;
            if (!pieces.empty() && pieces.back().index == s.id && pieces.back().to == from) {
                pieces.back().to = to; // the piece between them was left empty
                pieces.back().y_to = y_to;
            } else {
                pieces.push_back({s.id, from, to, sign * rounded_height(s, from) + 0.0, y_to});
            }
        }
        from = to;
    }
    return pieces;
}

} // namespace

std::vector<SegmentPiece> envelope_of_segments(Segment *segments, std::size_t count, double sign,
                                               unsigned threads) {
    if (count == 0) {
        return {};
    }
    if (count >= no_ref) {
        throw std::length_error("envelope of segments: more segments than it can hold");
    }
    const Envelope envelope =
        solved_on_threads(segments, 0, static_cast<SegmentRef>(count), threads_for(count, threads));
    return pieces_of(envelope, segments, sign);
}

} // namespace hidden_lines::detail
