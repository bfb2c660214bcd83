// The exact predicates: is a line hidden between two others, where two lines cross, and filters.
#ifndef HIDDEN_LINES_ENVELOPE_PREDICATES_H
#define HIDDEN_LINES_ENVELOPE_PREDICATES_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace hidden_lines::detail {

// The two steps of the solver, exact for finite slopes and intercepts: whether a line is
// uppermost nowhere between two others, and where two lines cross, rounded to the nearest
// double. Each decides in plain double arithmetic when an error bound allows, and goes on to
// double-double arithmetic and then to exact rationals (GMP, MPFR) only when it does not.

// A line y = m * x + b, seen as the point (m, b).
struct Dual {
    double m;
    double b;
};

// The decisions that the double arithmetic left open.
bool hidden_between_slow(const Dual &p, const Dual &t, const Dual &q);
double crossing_slow(const Dual &p, const Dual &q, bool neighbours);

// The sign of (bp - bt)(mq - mp) - (bp - bq)(mt - mp) in doubles, the orientation of the
// three points (m, b), with the error bound of Shewchuk's orient2d: `decided` when the bound
// settles it; never when the sum of magnitudes lies out of the range in which the bound holds
// (overflow, underflow, NaN).
struct Filtered {
    bool decided;
    bool positive;
};

inline Filtered filtered_orientation(const Dual &p, const Dual &t, const Dual &q) {
    constexpr double epsilon = 0x1p-53;
    constexpr double bound = (3 + 16 * epsilon) * epsilon;
    const double left = (p.b - t.b) * (q.m - p.m);
    const double right = (p.b - q.b) * (t.m - p.m);
    const double det = left - right;
    const double sum = std::fabs(left) + std::fabs(right);
    const bool in_range = (sum >= 0x1p-960) & (sum <= std::numeric_limits<double>::max());
    const bool decided = in_range & (std::fabs(det) > bound * sum);
    return {decided, det > 0};
}

// True when t, of a slope between those of p and q, is uppermost nowhere between them: q rises
// above p strictly before t does. Where the three meet in one point t is kept.
inline bool hidden_between(const Dual &p, const Dual &t, const Dual &q) {
    const Filtered f = filtered_orientation(p, t, q);
    return f.decided ? f.positive : hidden_between_slow(p, t, q);
}

// The orientation as a sign: +1 when t is hidden between p and q, 0 when the three meet in one
// point, -1 when t is uppermost somewhere between them.
int orientation_slow(const Dual &p, const Dual &t, const Dual &q);
inline int orientation(const Dual &p, const Dual &t, const Dual &q) {
    const Filtered f = filtered_orientation(p, t, q);
    return f.decided ? (f.positive ? 1 : -1) : orientation_slow(p, t, q);
}

// True when the point where c and d cross lies strictly above the line of slope s through the
// point where a and b cross (a of a smaller slope than b, c than d).
bool crossing_above(const Dual &a, const Dual &b, const Dual &c, const Dual &d, double s);

// True when the double filter alone shows t hidden between p and q.
inline bool surely_hidden_between(const Dual &p, const Dual &t, const Dual &q) {
    const Filtered f = filtered_orientation(p, t, q);
    return f.decided & f.positive;
}

// The chord from p to q, of a greater slope, as a fast test of the lines whose slopes lie
// between: t is surely below it when bt < m * s + c in doubles, s being the chord's slope and
// c = (bp - margin) - mp * s, and surely not below it when bt >= m * s + c + 2 margin. With
// k = mq - mp and n the greater of |mp| and |mq|, the rounding of the right side is within
// epsilon (3 |bp| + 3 n |s| + 4.1 k |s| + 3 margin), a slope that underflows adds up to
// k 2^-1075 and any other underflow 2^-1075 each: the margin covers all. A chord whose numbers
// overflow tells nothing: every line is near it.
class Chord {
public:
    Chord(const Dual &p, const Dual &q) : slope((q.b - p.b) / (q.m - p.m)) {
        const double span = q.m - p.m;
        margin = 0x1p-49 * (std::fabs(p.b) +
                            (std::max(std::fabs(p.m), std::fabs(q.m)) + span) * std::fabs(slope)) +
                 span * 0x1p-1073 + 0x1p-1020;
        constant = (p.b - margin) - p.m * slope;
        if (!(std::fabs(slope) <= std::numeric_limits<double>::max() &&
              std::fabs(constant) <= std::numeric_limits<double>::max())) {
            slope = 0;
            constant = -std::numeric_limits<double>::infinity();
            margin = std::numeric_limits<double>::infinity();
        }
    }

    // The right side m * s + c at t's slope: t is surely below the chord, and so uppermost
    // nowhere between its two ends, when bt < bound(t), and surely not below it when bt >=
    // bound(t) + band().
    double bound(const Dual &t) const { return t.m * slope + constant; }
    double band() const { return 2 * margin; }

private:
    double slope;
    double margin;
    double constant;
};

// True when d, the rounded difference a - b, is exact.
inline bool exact_difference(double a, double b, double d) {
    const double b_virtual = a - d;
    const double a_virtual = d + b_virtual;
    return (a - a_virtual) + (b_virtual - b) == 0;
}

// The x where p and q cross, p of the smaller slope: (bq - bp) / (mp - mq) rounded to the
// nearest double, beyond the largest double the largest one. When the intercepts are equal it
// is a zero, negative for lines that are neighbours in the sorted input and positive for lines
// that became neighbours when the lines between them were dropped. When both differences are
// exact, the division is already the rounded crossing.
inline double crossing(const Dual &p, const Dual &q, bool neighbours) {
    constexpr double max = std::numeric_limits<double>::max();
    const double num = q.b - p.b;
    const double den = p.m - q.m;
    if (!exact_difference(q.b, p.b, num) || !exact_difference(p.m, q.m, den)) {
        return crossing_slow(p, q, neighbours);
    }
    if (num == 0) {
        return neighbours ? -0.0 : 0.0;
    }
    const double x = num / den;
    return std::fabs(x) <= max ? x : std::copysign(max, x);
}

// Powers of two that multiply every slope and every intercept of a problem, so that the
// products of the predicates neither underflow nor overflow where its values are all tiny or
// all huge. Exact scaling changes no decision: the orientation is multiplied by a positive
// power of two, and the crossing x by 2^-x_shift, which crossing_back undoes where the scaled
// crossing and the crossing itself are both normal doubles, the grids of rounding alike.
class Scale {
public:
    Scale() = default;
    // Slopes times 2^m_shift and intercepts times 2^b_shift, each shift within [-1000, 1000].
    Scale(int m_shift, int b_shift)
        : m_(std::ldexp(1.0, m_shift)), b_(std::ldexp(1.0, b_shift)),
          m_back_(std::ldexp(1.0, -m_shift)), b_back_(std::ldexp(1.0, -b_shift)),
          x_shift_(m_shift - b_shift), identity_(m_shift == 0 && b_shift == 0) {}

    bool identity() const { return identity_; }
    Dual of(const Dual &line) const { return {line.m * m_, line.b * b_}; }
    // The line that of() made this one of, when it took it exactly.
    Dual back(const Dual &scaled) const { return {scaled.m * m_back_, scaled.b * b_back_}; }
    // True when scaled, the line as of() made it, is the line exactly scaled: nothing
    // overflowed, and no bit was lost to an underflow.
    bool exact(const Dual &line, const Dual &scaled) const {
        return scaled.m * m_back_ == line.m && scaled.b * b_back_ == line.b;
    }
    // The rounded crossing of two lines from that of the scaled lines; NaN where the scaling
    // cannot be undone exactly (a zero included, which may be an underflow), and the crossing
    // of the lines themselves is needed.
    double crossing_back(double scaled) const {
        constexpr double smallest = std::numeric_limits<double>::min();
        constexpr double largest = std::numeric_limits<double>::max();
        const double x = std::ldexp(scaled, x_shift_);
        const bool normal = std::fabs(scaled) >= smallest && std::fabs(scaled) < largest &&
                            std::fabs(x) >= smallest && std::fabs(x) <= largest;
        return normal ? x : std::numeric_limits<double>::quiet_NaN();
    }

private:
    double m_ = 1;
    double b_ = 1;
    double m_back_ = 1;
    double b_back_ = 1;
    int x_shift_ = 0;
    bool identity_ = true;
};

// The binary exponents met among some slopes and intercepts, for choosing a scale.
class Magnitudes {
public:
    void add(const Dual &line) {
        add(line.m, m_low_, m_high_);
        add(line.b, b_low_, b_high_);
    }
    // The scale that brings the greatest slope and intercept near 1, as far as the least nonzero
    // ones stay normal; none when they are all of moderate size already.
    Scale scale() const { return Scale(shift(m_low_, m_high_), shift(b_low_, b_high_)); }

private:
    static void add(double v, double &low, double &high) {
        const double size = std::fabs(v);
        high = std::max(high, size);
        if (size > 0) {
            low = std::min(low, size);
        }
    }
    static int shift(double low, double high) {
        if (!(high > 0) || !(high <= std::numeric_limits<double>::max())) {
            return 0;
        }
        const int top = std::ilogb(high);
        if (top >= -200 && top <= 200) {
            return 0;
        }
        int wanted = std::clamp(-top, -1000, 1000);
        if (wanted < 0) {
            wanted = std::max(wanted, std::min(0, -1022 - std::ilogb(low)));
        }
        return wanted;
    }

    double m_low_ = std::numeric_limits<double>::infinity();
    double m_high_ = 0;
    double b_low_ = std::numeric_limits<double>::infinity();
    double b_high_ = 0;
};

} // namespace hidden_lines::detail

#endif
