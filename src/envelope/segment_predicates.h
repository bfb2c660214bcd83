// The exact predicates of the envelope of segments: the order of slopes, which of two segments is
// higher, the order of breakpoints, and crossings and heights rounded to the nearest double.
#ifndef HIDDEN_LINES_ENVELOPE_SEGMENT_PREDICATES_H
#define HIDDEN_LINES_ENVELOPE_SEGMENT_PREDICATES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace hidden_lines::detail {

// A segment of positive length from (x0, y0) to (x1, y1), x0 < x1, all finite; `id` ranks it
// among segments that coincide (the smaller wins).
struct Segment {
    double x0;
    double y0;
    double x1;
    double y1;
    std::size_t id;
};

// A segment's place in the array of segments being solved.
using SegmentRef = std::uint32_t;
constexpr SegmentRef no_ref = std::numeric_limits<SegmentRef>::max();

// A breakpoint, exactly: the x of an endpoint (p == no_ref; -infinity and +infinity allowed),
// or the x where the lines of segments p and q, of different slopes, cross.
struct Break {
    double x;
    SegmentRef p;
    SegmentRef q;
};

// A number known to within an error bound, computed in the floating type F: the true value lies
// in [v - e, v + e]. Each step adds its own rounding (|v| times the unit roundoff of F) and an
// underflow allowance (16 times the least subnormal of F, for its own and its bound's underflows),
// so a sign is decided where |v| > e, the bound itself widened by 2^-40 for its own roundings; an
// overflow or a NaN decides nothing.
template <class F> struct Bounded {
    F v;
    F e;
    explicit Bounded(double value) : v(value), e(0) {}
    Bounded(F value, F error) : v(value), e(error) {}

    static constexpr F unit_roundoff = F(0.5) * std::numeric_limits<F>::epsilon();
    static constexpr F underflow_allowance = 16 * std::numeric_limits<F>::denorm_min();

    friend Bounded operator+(const Bounded &a, const Bounded &b) {
        const F v = a.v + b.v;
        return {v, a.e + b.e + std::fabs(v) * unit_roundoff + underflow_allowance};
    }
    friend Bounded operator-(const Bounded &a, const Bounded &b) {
        const F v = a.v - b.v;
        return {v, a.e + b.e + std::fabs(v) * unit_roundoff + underflow_allowance};
    }
    friend Bounded operator*(const Bounded &a, const Bounded &b) {
        const F v = a.v * b.v;
        return {v, std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e +
                       std::fabs(v) * unit_roundoff + underflow_allowance};
    }

    // The quotient, when the divisor's bound keeps it away from zero; else an error bound of
    // infinity, which decides nothing.
    friend Bounded operator/(const Bounded &a, const Bounded &b) {
        const F v = a.v / b.v;
        const F room = std::fabs(b.v) - b.e;
        if (!(room > 0)) {
            return {v, std::numeric_limits<F>::infinity()};
        }
        return {v, (a.e + std::fabs(v) * b.e) / room + std::fabs(v) * unit_roundoff +
                       underflow_allowance};
    }

    // The sign, or 2 when the bound leaves it open.
    int sign() const {
        if (!(std::fabs(v) <= std::numeric_limits<F>::max()) ||
            !(std::fabs(v) > e * (1 + F(0x1p-40)))) {
            return 2;
        }
        return v > 0 ? 1 : -1;
    }
};

// The sign of slope(s) - slope(t).
int slope_order(const Segment &s, const Segment &t);

// The sign of line(s) - line(t), for segments of equal slopes.
int side(const Segment &s, const Segment &t);

// The sign of x - the crossing of the lines of s and t (of different slopes).
int compare_to_crossing(double x, const Segment &s, const Segment &t);

// The sign of the crossing of s and t minus that of u and v.
int compare_crossings(const Segment &s, const Segment &t, const Segment &u, const Segment &v);

// The same for crossings of s with t and of s with u: of lower degree, measured along s.
int compare_crossings_along(const Segment &s, const Segment &t, const Segment &u);

// The crossing of the lines of s and t rounded to the nearest double, a zero +0.
double rounded_crossing(const Segment &s, const Segment &t);

// The height of the line of s at x rounded to the nearest double: y0 and y1 at the ends, a
// zero computed +0.
double rounded_height(const Segment &s, double x);

// The sign of a - b for breaks of segments in `segments`.
inline int compare(const Break &a, const Break &b, const Segment *segments) {
    if (a.p == no_ref && b.p == no_ref) {
        return (a.x > b.x) - (a.x < b.x);
    }
    if (b.p == no_ref) {
        return -compare_to_crossing(b.x, segments[a.p], segments[a.q]);
    }
    if (a.p == no_ref) {
        return compare_to_crossing(a.x, segments[b.p], segments[b.q]);
    }
    if ((a.p == b.p && a.q == b.q) || (a.p == b.q && a.q == b.p)) {
        return 0;
    }
    // A segment of both: the other two are a's and b's own.
    const SegmentRef shared = a.p == b.p || a.p == b.q   ? a.p
                              : a.q == b.p || a.q == b.q ? a.q
                                                         : no_ref;
    if (shared != no_ref) {
        const SegmentRef t = a.p == shared ? a.q : a.p;
        const SegmentRef u = b.p == shared ? b.q : b.p;
        return compare_crossings_along(segments[shared], segments[t], segments[u]);
    }
    return compare_crossings(segments[a.p], segments[a.q], segments[b.p], segments[b.q]);
}

// The break rounded to the nearest double.
inline double rounded(const Break &b, const Segment *segments) {
    return b.p == no_ref ? b.x : rounded_crossing(segments[b.p], segments[b.q]);
}

} // namespace hidden_lines::detail

#endif
