// The exact predicates, by doubles, double-double and then GMP rationals and MPFR.
#include "predicates.h"
#include "hull.h"
#include "rationals.h"

#include <algorithm>
#include <iterator>

#include <gmp.h>
#include <mpfr.h>

namespace hidden_lines::detail {

namespace {

constexpr double epsilon = 0x1p-53; // half the distance from 1 to the next double

// An error-free transformation: a - b = d + tail exactly, d being the rounded difference.
double difference_tail(double a, double b, double d) {
    const double b_virtual = a - d;
    const double a_virtual = d + b_virtual;
    return (a - a_virtual) + (b_virtual - b);
}

// An error-free transformation: a + b = s + tail exactly, s being the rounded sum.
double sum_tail(double a, double b, double s) {
    const double b_virtual = s - a;
    const double a_virtual = s - b_virtual;
    return (a - a_virtual) + (b - b_virtual);
}

// Veltkamp's split of a into two halves of 26 bits each, high + low = a exactly; |a| must stay
// below 2^995 so that the scaling does not overflow.
void split(double a, double &high, double &low) {
    const double scaled = 134217729.0 * a; // 2^27 + 1
    const double big = scaled - a;
    high = scaled - big;
    low = a - high;
}

// Dekker's product without a fused multiply-add: a * b = p + tail exactly, p being the rounded
// product, so long as nothing overflows and |p| is at least 2^-968.
double product_tail(double a, double b, double p) {
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    const double error1 = p - a_high * b_high;
    const double error2 = error1 - a_low * b_high;
    const double error3 = error2 - a_high * b_low;
    return a_low * b_low - error3;
}

// True when Dekker's product of a and b is exact: a factor is zero, or both are below 2^995
// and their product is of a magnitude between 2^-968 and 2^1000.
bool exact_product_range(double a, double b) {
    if (a == 0 || b == 0) {
        return true;
    }
    const double p = std::fabs(a * b);
    return std::fabs(a) < 0x1p995 && std::fabs(b) < 0x1p995 && p >= 0x1p-968 && p <= 0x1p1000;
}

// Scratch rationals of one thread, made once, so that the exact steps reuse their memory.
struct Rationals {
    mpq_t v[5];
    mpfr_t rounded;
    Rationals() {
        for (mpq_t &q : v) {
            mpq_init(q);
        }
        mpfr_init2(rounded, 53);
    }
    ~Rationals() {
        for (mpq_t &q : v) {
            mpq_clear(q);
        }
        mpfr_clear(rounded);
    }
    Rationals(const Rationals &) = delete;
    Rationals &operator=(const Rationals &) = delete;
};

Rationals &rationals() {
    thread_local Rationals scratch;
    return scratch;
}

// The sign of (bp - bt)(mq - mp) - (bp - bq)(mt - mp) in rationals: every double is one.
int exact_orientation(const Dual &p, const Dual &t, const Dual &q) {
    mpq_t *v = rationals().v;
    mpq_set_d(v[0], p.b);
    mpq_set_d(v[1], t.b);
    mpq_sub(v[1], v[0], v[1]); // bp - bt
    mpq_set_d(v[2], q.b);
    mpq_sub(v[2], v[0], v[2]); // bp - bq
    mpq_set_d(v[0], p.m);
    mpq_set_d(v[3], q.m);
    mpq_sub(v[3], v[3], v[0]); // mq - mp
    mpq_set_d(v[4], t.m);
    mpq_sub(v[4], v[4], v[0]); // mt - mp
    mpq_mul(v[1], v[1], v[3]);
    mpq_mul(v[2], v[2], v[4]);
    return mpq_cmp(v[1], v[2]);
}

// What double-double arithmetic can tell of the orientation.
enum class Verdict { hidden, kept, open };

// The orientation of the three points in double-double arithmetic, stages B and C of
// Shewchuk's adaptive orient2d. `sum` is |left| + |right| from the double filter.
Verdict double_double_orientation(const Dual &p, const Dual &t, const Dual &q, double sum) {
    constexpr double bound_b = (2 + 12 * epsilon) * epsilon;
    constexpr double bound_c = (9 + 64 * epsilon) * epsilon * epsilon;
    constexpr double bound_result = (3 + 8 * epsilon) * epsilon;
    const double pt = p.b - t.b;
    const double qp = q.m - p.m;
    const double pq = p.b - q.b;
    const double tp = t.m - p.m;
    if (!(sum >= 0x1p-800 && sum <= 0x1p900) || !exact_product_range(pt, qp) ||
        !exact_product_range(pq, tp)) {
        return Verdict::open;
    }
    // left - right as the exact four-term expansion x3 + x2 + x1 + x0 (Two_Two_Diff).
    const double left = pt * qp;
    const double left_tail = product_tail(pt, qp, left);
    const double right = pq * tp;
    const double right_tail = product_tail(pq, tp, right);
    const double i = left_tail - right_tail;
    const double x0 = difference_tail(left_tail, right_tail, i);
    const double j = left + i;
    const double k0 = sum_tail(left, i, j);
    const double k = k0 - right;
    const double x1 = difference_tail(k0, right, k);
    const double x3 = j + k;
    const double x2 = sum_tail(j, k, x3);
    double det = x0 + x1 + x2 + x3;
    if (std::fabs(det) > bound_b * sum) {
        return det > 0 ? Verdict::hidden : Verdict::kept;
    }
    const double pt_tail = difference_tail(p.b, t.b, pt);
    const double qp_tail = difference_tail(q.m, p.m, qp);
    const double pq_tail = difference_tail(p.b, q.b, pq);
    const double tp_tail = difference_tail(t.m, p.m, tp);
    if (pt_tail == 0 && qp_tail == 0 && pq_tail == 0 && tp_tail == 0) {
        // The expansion is the exact orientation, and its rounded sum has its sign.
        return det > 0 ? Verdict::hidden : Verdict::kept;
    }
    const double error = bound_c * sum + bound_result * std::fabs(det);
    det += (pt * qp_tail + qp * pt_tail) - (pq * tp_tail + tp * pq_tail);
    if (std::fabs(det) > error) {
        return det > 0 ? Verdict::hidden : Verdict::kept;
    }
    return Verdict::open;
}

// The crossing (bq - bp) / (mp - mq) as a rational, rounded to the nearest double with MPFR in
// the exponent range of doubles, subnormals included.
double exact_crossing(const Dual &p, const Dual &q) {
    Rationals &r = rationals();
    mpq_set_d(r.v[0], q.b);
    mpq_set_d(r.v[1], p.b);
    mpq_sub(r.v[0], r.v[0], r.v[1]);
    mpq_set_d(r.v[1], p.m);
    mpq_set_d(r.v[2], q.m);
    mpq_sub(r.v[1], r.v[1], r.v[2]);
    mpq_div(r.v[0], r.v[0], r.v[1]);
    const double x = nearest_double(r.v[0]);
    return std::fabs(x) <= open_end ? x : std::copysign(open_end, x);
}

// The crossing n / d, given as the exact sums n = n1 + n2 and d = d1 + d2, in double-double
// arithmetic: the nearest double when the error bound settles it, else NaN. Each term is
// confined to a range in which no step overflows or underflows.
double double_double_crossing(double n1, double n2, double d1, double d2) {
    const double q0 = n1 / d1;
    const double q0_size = std::fabs(q0);
    if (!(std::fabs(n1) >= 0x1p-900 && std::fabs(n1) <= 0x1p990 && std::fabs(d1) <= 0x1p990 &&
          q0_size >= 0x1p-900 && q0_size <= 0x1p990)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The residual n - q0 * d: n1 - p exactly (Sterbenz), the rest rounded, all of order
    // epsilon * |n1|; then x = q0 + residual / d to within 23.4 epsilon^2 |q0|.
    const double p = q0 * d1;
    const double p_tail = product_tail(q0, d1, p);
    const double residual = (((n1 - p) - p_tail) + n2) - q0 * d2;
    const double q1 = residual / d1;
    const double bound = 0x1p-100 * q0_size;
    const double y = q0 + q1;
    const double tail = sum_tail(q0, q1, y); // q0 + q1 = y + tail exactly
    // The nearest double is y when q0 + q1 lies strictly inside y's rounding interval.
    const double up = std::nextafter(y, open_end) - y;
    const double down = y - std::nextafter(y, -open_end);
    if (0.5 * up - tail > bound && 0.5 * down + tail > bound) {
        return y;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double nearest_double(const mpq_t value) {
    Rationals &r = rationals();
    const mpfr_exp_t old_min = mpfr_get_emin();
    const mpfr_exp_t old_max = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    const int ternary = mpfr_set_q(r.rounded, value, MPFR_RNDN);
    mpfr_subnormalize(r.rounded, ternary, MPFR_RNDN);
    const double x = mpfr_get_d(r.rounded, MPFR_RNDN);
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    return x;
}

bool hidden_between_slow(const Dual &p, const Dual &t, const Dual &q) {
    if (p.b == t.b && p.b == q.b) {
        return false; // three equal intercepts: the lines meet at x = 0
    }
    const double left = (p.b - t.b) * (q.m - p.m);
    const double right = (p.b - q.b) * (t.m - p.m);
    const Verdict verdict = double_double_orientation(p, t, q, std::fabs(left) + std::fabs(right));
    if (verdict != Verdict::open) {
        return verdict == Verdict::hidden;
    }
    return exact_orientation(p, t, q) > 0;
}

int orientation_slow(const Dual &p, const Dual &t, const Dual &q) {
    const int sign = exact_orientation(p, t, q);
    return (sign > 0) - (sign < 0);
}

bool crossing_above(const Dual &a, const Dual &b, const Dual &c, const Dual &d, double s) {
    // The line of slope s through the point where a and b cross has the intercept
    // ((mb - s) ba - (ma - s) bb) / (mb - ma); the sign of the difference of the two
    // intercepts, times both positive denominators, is that of
    // ((md - s) bc - (mc - s) bd)(mb - ma) - ((mb - s) ba - (ma - s) bb)(md - mc).
    const double values[] = {a.m, a.b, b.m, b.b, c.m, c.b, d.m, d.b, s};
    const bool moderate = std::all_of(std::begin(values), std::end(values), [](double v) {
        return v == 0 || (std::fabs(v) >= 0x1p-200 && std::fabs(v) <= 0x1p200);
    });
    if (moderate) {
        // No step under- or overflows, and each of the four products of three carries at most
        // four roundings and the sums three more: 16 epsilon of the sum of magnitudes bounds it.
        const double right1 = (d.m - s) * c.b, right2 = (c.m - s) * d.b;
        const double left1 = (b.m - s) * a.b, left2 = (a.m - s) * b.b;
        const double ab = b.m - a.m, cd = d.m - c.m;
        const double det = (right1 - right2) * ab - (left1 - left2) * cd;
        const double sum = (std::fabs(right1) + std::fabs(right2)) * ab +
                           (std::fabs(left1) + std::fabs(left2)) * cd;
        if (std::fabs(det) > 16 * epsilon * sum) {
            return det > 0;
        }
    }
    mpq_t v[6];
    for (mpq_t &q : v) {
        mpq_init(q);
    }
    // v[0] = (md - s) bc - (mc - s) bd, v[1] = (mb - s) ba - (ma - s) bb, each times the other's
    // difference of slopes.
    const auto intercept_part = [&](mpq_t out, const Dual &low, const Dual &high) {
        mpq_set_d(v[4], s);
        mpq_set_d(v[2], high.m);
        mpq_sub(v[2], v[2], v[4]);
        mpq_set_d(v[3], low.b);
        mpq_mul(v[2], v[2], v[3]);
        mpq_set_d(v[3], low.m);
        mpq_sub(v[3], v[3], v[4]);
        mpq_set_d(v[5], high.b);
        mpq_mul(v[3], v[3], v[5]);
        mpq_sub(out, v[2], v[3]);
    };
    const auto times_span = [&](mpq_t value, const Dual &low, const Dual &high) {
        mpq_set_d(v[2], high.m);
        mpq_set_d(v[3], low.m);
        mpq_sub(v[2], v[2], v[3]);
        mpq_mul(value, value, v[2]);
    };
    intercept_part(v[0], c, d);
    times_span(v[0], a, b);
    intercept_part(v[1], a, b);
    times_span(v[1], c, d);
    const bool above = mpq_cmp(v[0], v[1]) > 0;
    for (mpq_t &q : v) {
        mpq_clear(q);
    }
    return above;
}

double crossing_slow(const Dual &p, const Dual &q, bool neighbours) {
    if (p.b == q.b) {
        return neighbours ? -0.0 : 0.0;
    }
    const double num = q.b - p.b;
    const double den = p.m - q.m;
    const double x = double_double_crossing(num, difference_tail(q.b, p.b, num), den,
                                            difference_tail(p.m, q.m, den));
    return std::isnan(x) ? exact_crossing(p, q) : x;
}

} // namespace hidden_lines::detail
