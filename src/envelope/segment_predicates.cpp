// The exact predicates of segments: each expression is written once, over a number type, and
// evaluated first with error bounds in doubles and, where the bound leaves its sign open, in
// GMP rationals.
#include "segment_predicates.h"
#include "rationals.h"

#include <gmp.h>

#include <utility>

namespace hidden_lines::detail {

namespace {

// A GMP rational that owns its value, with the arithmetic the expressions use.
class Rational {
public:
    explicit Rational(double value) {
        mpq_init(q);
        mpq_set_d(q, value);
    }
    Rational(const Rational &other) {
        mpq_init(q);
        mpq_set(q, other.q);
    }
    Rational &operator=(const Rational &other) {
        mpq_set(q, other.q);
        return *this;
    }
    ~Rational() { mpq_clear(q); }

    friend Rational operator+(const Rational &a, const Rational &b) {
        Rational r(0.0);
        mpq_add(r.q, a.q, b.q);
        return r;
    }
    friend Rational operator-(const Rational &a, const Rational &b) {
        Rational r(0.0);
        mpq_sub(r.q, a.q, b.q);
        return r;
    }
    friend Rational operator*(const Rational &a, const Rational &b) {
        Rational r(0.0);
        mpq_mul(r.q, a.q, b.q);
        return r;
    }
    friend Rational operator/(const Rational &a, const Rational &b) {
        Rational r(0.0);
        mpq_div(r.q, a.q, b.q);
        return r;
    }
    int sign() const { return mpq_sgn(q); }
    double nearest() const { return nearest_double(q); }

private:
    mpq_t q;
};

template <class F> int sign_of(const Bounded<F> &n) {
    return n.sign();
}

int sign_of(const Rational &n) {
    const int s = n.sign();
    return (s > 0) - (s < 0);
}

// The sign of expression(number type), decided with bounds in doubles, then in long doubles
// where those leave it open, and else in rationals.
template <class Expression> int exact_sign(const Expression &expression) {
    const int in_doubles = sign_of(expression(Bounded<double>(0.0)));
    if (in_doubles != 2) {
        return in_doubles;
    }
    const int in_long_doubles = sign_of(expression(Bounded<long double>(0.0)));
    return in_long_doubles != 2 ? in_long_doubles : sign_of(expression(Rational(0.0)));
}

// The differences of a segment's coordinates in number type N.
template <class N> struct Span {
    N x0;
    N y0;
    N dx;
    N dy;
    explicit Span(const Segment &s)
        : x0(s.x0), y0(s.y0), dx(N(s.x1) - N(s.x0)), dy(N(s.y1) - N(s.y0)) {}
};

// (slope(s) - slope(t)) dx(s) dx(t).
template <class N> N slope_difference(const Span<N> &s, const Span<N> &t) {
    return s.dy * t.dx - t.dy * s.dx;
}

// (line(t) - line(s)) at x0(s), times dx(t): the crossing of s and t lies at
// x0(s) + dx(s) * offset / slope_difference.
template <class N> N offset(const Span<N> &s, const Span<N> &t) {
    return (t.y0 - s.y0) * t.dx - t.dy * (t.x0 - s.x0);
}

} // namespace

int slope_order(const Segment &s, const Segment &t) {
    return exact_sign([&](auto zero) {
        using N = decltype(zero);
        return slope_difference(Span<N>(s), Span<N>(t));
    });
}

int side(const Segment &s, const Segment &t) {
    // (line(s) - line(t)) at x0(t), times dx(s).
    return exact_sign([&](auto zero) {
        using N = decltype(zero);
        const Span<N> a(s);
        return (a.y0 - N(t.y0)) * a.dx + a.dy * (N(t.x0) - a.x0);
    });
}

int compare_to_crossing(double x, const Segment &s, const Segment &t) {
    if (std::isinf(x)) {
        return x > 0 ? 1 : -1;
    }
    const int denominator = slope_order(s, t);
    return denominator * exact_sign([&](auto zero) {
               using N = decltype(zero);
               const Span<N> a(s), b(t);
               return (N(x) - a.x0) * slope_difference(a, b) - a.dx * offset(a, b);
           });
}

int compare_crossings(const Segment &s, const Segment &t, const Segment &u, const Segment &v) {
    const int denominators = slope_order(s, t) * slope_order(u, v);
    return denominators * exact_sign([&](auto zero) {
               using N = decltype(zero);
               const Span<N> a(s), b(t), c(u), d(v);
               const N first = slope_difference(a, b);
               const N second = slope_difference(c, d);
               return (a.x0 - c.x0) * first * second + a.dx * offset(a, b) * second -
                      c.dx * offset(c, d) * first;
           });
}

int compare_crossings_along(const Segment &s, const Segment &t, const Segment &u) {
    // x0(s) + dx(s) offset / slope_difference for each; dx(s) > 0.
    const int denominators = slope_order(s, t) * slope_order(s, u);
    return denominators * exact_sign([&](auto zero) {
               using N = decltype(zero);
               const Span<N> a(s), b(t), c(u);
               return offset(a, b) * slope_difference(a, c) - offset(a, c) * slope_difference(a, b);
           });
}

// The double nearest to a number in long doubles when its whole interval rounds to it, else
// NaN: the interval must lie strictly inside the double's rounding interval, whose ends, half
// its distances to its neighbours, long doubles hold exactly.
double nearest_if_certain(const Bounded<long double> &n) {
    const auto d = static_cast<double>(n.v);
    const long double widened = n.e * (1 + 0x1p-40L);
    if (!std::isfinite(d) || !std::isfinite(static_cast<double>(widened))) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const long double down = (static_cast<long double>(d) -
                              std::nextafter(d, -std::numeric_limits<double>::infinity())) /
                             2;
    const long double up =
        (std::nextafter(d, std::numeric_limits<double>::infinity()) - static_cast<long double>(d)) /
        2;
    const long double beyond = n.v - static_cast<long double>(d);
    if (beyond - widened > -down && beyond + widened < up) {
        return d;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The number of expression(number type) rounded to the nearest double: in long doubles with
// their bound where it settles it, else in rationals.
template <class Expression> double exact_nearest(const Expression &expression) {
    const double quick = nearest_if_certain(expression(Bounded<long double>(0.0)));
    return (std::isnan(quick) ? expression(Rational(0.0)).nearest() : quick) + 0.0;
}

double rounded_crossing(const Segment &s, const Segment &t) {
    return exact_nearest([&](auto zero) {
        using N = decltype(zero);
        const Span<N> a(s), b(t);
        return a.x0 + a.dx * offset(a, b) / slope_difference(a, b);
    });
}

double rounded_height(const Segment &s, double x) {
    if (x == s.x0 || s.y0 == s.y1) {
        return s.y0;
    }
    if (x == s.x1) {
        return s.y1;
    }
    return exact_nearest([&](auto zero) {
        using N = decltype(zero);
        const Span<N> a(s);
        return a.y0 + a.dy * (N(x) - a.x0) / a.dx;
    });
}

} // namespace hidden_lines::detail
