// The envelope of segments by divide and conquer: the envelope of each half, merged in one
// pass along x with every breakpoint kept exact (an endpoint's x or a crossing of two segments),
// rounded only when the pieces are written.
#include "segment_envelope.h"
#include "hull.h"
#include "parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hidden_lines::detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A stretch of an envelope: from its break to the next stretch's, its segment is uppermost,
// or no segment covers it (no_ref). Kept in 16 bytes: the break's x, or its first segment, in
// one word, and its second segment, no_ref for an endpoint.
class Stretch {
public:
    Stretch(const Break &from, SegmentRef uppermost) : q(from.q), ref(uppermost) {
        if (from.p == no_ref) {
            std::memcpy(&word, &from.x, sizeof word);
        } else {
            word = from.p;
        }
    }

    Break from() const {
        if (q == no_ref) {
            double x;
            std::memcpy(&x, &word, sizeof x);
            return {x, no_ref, no_ref};
        }
        return {0, static_cast<SegmentRef>(word), q};
    }

    SegmentRef segment() const { return ref; }

private:
    std::uint64_t word;
    SegmentRef q;
    SegmentRef ref;
};
static_assert(sizeof(Stretch) == 16);

using Envelope = std::vector<Stretch>;

Break endpoint(double x) {
    return {x, no_ref, no_ref};
}

// Appends the stretch unless it continues the last one.
void extend(Envelope &out, SegmentRef ref, const Break &from) {
    if (out.empty() || out.back().segment() != ref) {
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
    Break from = a[0].from();
    while (i + 1 < a.size() || j + 1 < b.size()) {
        const int order = i + 1 == a.size()   ? 1
                          : j + 1 == b.size() ? -1
                                              : compare(a[i + 1].from(), b[j + 1].from(), segments);
        const Break to = order <= 0 ? a[i + 1].from() : b[j + 1].from();
        extend_by_upper(out, a[i].segment(), b[j].segment(), from, to, segments);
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

// The envelope of segments [first, last) on one thread, sorted by x0 first so that the
// envelopes merged lie mostly side by side.
Envelope solved_sorted(Segment *segments, SegmentRef first, SegmentRef last) {
    std::sort(segments + first, segments + last, [](const Segment &s, const Segment &t) {
        return s.x0 < t.x0 || (s.x0 == t.x0 && s.id < t.id);
    });
    return solved(segments, first, last);
}

// The part of an envelope on [low, high) (endpoint breaks, low < high): a gap before low and
// from high on, the stretch that holds low starting there.
Envelope clipped(const Envelope &envelope, const Break &low, const Break &high,
                 const Segment *segments) {
    // The first stretch that starts beyond low; the one before holds low.
    std::size_t k =
        static_cast<std::size_t>(std::upper_bound(envelope.begin() + 1, envelope.end(), low,
                                                  [&](const Break &x, const Stretch &s) {
                                                      return compare(x, s.from(), segments) < 0;
                                                  }) -
                                 envelope.begin());
    Envelope out{{endpoint(-infinity), no_ref}};
    extend(out, envelope[k - 1].segment(), low);
    for (; k < envelope.size() && compare(envelope[k].from(), high, segments) < 0; ++k) {
        out.push_back(envelope[k]);
    }
    extend(out, no_ref, high);
    return out;
}

// The envelope of envelopes [first, last) of a list, merged by halves; the list's envelopes
// are taken.
Envelope merged_tree(std::vector<Envelope> &list, std::size_t first, std::size_t last,
                     const Segment *segments) {
    if (last - first == 1) {
        return std::move(list[first]);
    }
    const std::size_t middle = first + (last - first) / 2;
    const Envelope left = merged_tree(list, first, middle, segments);
    const Envelope right = merged_tree(list, middle, last, segments);
    Envelope out;
    merge(left, right, segments, out);
    return out;
}

// Cuts of the x axis into `parts` ranges of about equal numbers of segments' starts: the x0 of
// an even sample, strictly increasing (fewer where they repeat).
std::vector<double> cuts_of(const Segment *segments, std::size_t count, unsigned parts) {
    std::vector<double> sample;
    const std::size_t step = std::max<std::size_t>(1, count / (64 * std::size_t{parts}));
    for (std::size_t i = 0; i < count; i += step) {
        sample.push_back(segments[i].x0);
    }
    std::sort(sample.begin(), sample.end());
    std::vector<double> cuts;
    for (unsigned k = 1; k < parts; ++k) {
        const double cut = sample[sample.size() * k / parts];
        if (cuts.empty() || cut > cuts.back()) {
            cuts.push_back(cut);
        }
    }
    return cuts;
}

// Appends a piece, or extends the last one when it is of the same segment and ends where the
// piece starts (a piece between them was left empty, or a cut lay between them).
void append(std::vector<SegmentPiece> &pieces, const SegmentPiece &piece) {
    if (!pieces.empty() && pieces.back().index == piece.index && pieces.back().to == piece.from) {
        pieces.back().to = piece.to;
        pieces.back().y_to = piece.y_to;
    } else {
        pieces.push_back(piece);
    }
}

// The pieces of an envelope: its stretches of segments whose rounded ends differ, those of one
// segment on either side of a stretch left empty made one.
std::vector<SegmentPiece> pieces_of(const Envelope &envelope, const Segment *segments,
                                    const Mirror &mirror) {
    std::vector<SegmentPiece> pieces;
    double from = rounded(envelope[0].from(), segments);
    for (std::size_t k = 0; k + 1 < envelope.size(); ++k) {
        const double to = rounded(envelope[k + 1].from(), segments);
        const SegmentRef ref = envelope[k].segment();
        if (ref != no_ref && from != to) {
            const Segment &s = segments[ref];
            // Adding +0 makes the height of a mirrored zero +0.
            append(pieces, {s.id, from, to, mirror(rounded_height(s, from)) + 0.0,
                            mirror(rounded_height(s, to)) + 0.0});
        }
        from = to;
    }
    return pieces;
}

// The lists of pieces end to end, as append makes them; each list's memory goes once it is
// copied.
std::vector<SegmentPiece> joined(std::vector<std::vector<SegmentPiece>> &lists) {
    std::size_t total = 0;
    for (const std::vector<SegmentPiece> &list : lists) {
        total += list.size();
    }
    std::vector<SegmentPiece> pieces;
    pieces.reserve(total);
    for (std::vector<SegmentPiece> &list : lists) {
        if (!list.empty()) {
            append(pieces, list[0]);
            pieces.insert(pieces.end(), list.begin() + 1, list.end());
        }
        list = {};
    }
    return pieces;
}

// The pieces of the envelope of `count` segments on up to `threads` threads: each thread's
// share solved on its own; then the x axis cut into ranges, and each range of all shares'
// envelopes merged and made into pieces on a thread of its own; the ranges' pieces are put end
// to end, a segment that goes on across a cut one piece.
std::vector<SegmentPiece> pieces_on_threads(Segment *segments, std::size_t count,
                                            const Mirror &mirror, unsigned threads) {
    if (threads <= 1) {
        return pieces_of(solved_sorted(segments, 0, static_cast<SegmentRef>(count)), segments,
                         mirror);
    }
    std::vector<Envelope> shares(threads);
    run_parts(threads, [&](unsigned k) {
        shares[k] = solved_sorted(segments, static_cast<SegmentRef>(part_start(count, threads, k)),
                                  static_cast<SegmentRef>(part_start(count, threads, k + 1)));
    });
    const std::vector<double> cuts = cuts_of(segments, count, threads);
    const auto ranges = static_cast<unsigned>(cuts.size() + 1);
    std::vector<std::vector<SegmentPiece>> pieces(ranges);
    run_parts(ranges, [&](unsigned r) {
        const Break low = endpoint(r == 0 ? -infinity : cuts[r - 1]);
        const Break high = endpoint(r + 1 == ranges ? infinity : cuts[r]);
        std::vector<Envelope> parts;
        for (const Envelope &share : shares) {
            parts.push_back(clipped(share, low, high, segments));
        }
        pieces[r] = pieces_of(merged_tree(parts, 0, parts.size(), segments), segments, mirror);
    });
    shares = {};
    return joined(pieces);
}

} // namespace

std::vector<SegmentPiece> envelope_of_segments(Segment *segments, std::size_t count, Side side,
                                               unsigned threads) {
    if (count == 0) {
        return {};
    }
    if (count >= no_ref) {
        throw std::length_error("envelope of segments: more segments than it can hold");
    }
    return pieces_on_threads(segments, count, Mirror(side),
                             parts_for(threads, count, worth_a_thread::solved_segments));
}

} // namespace hidden_lines::detail
