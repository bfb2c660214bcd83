#include "solver_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include <gmpxx.h>

Lines lines_of(const std::vector<Given> &given) {
    Lines lines;
    for (const Given &g : given) {
        lines.slopes.push_back(g.slope);
        lines.intercepts.push_back(g.ycept);
    }
    return lines;
}

bool identical(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

std::string describe(const std::vector<Visible> &list) {
    std::ostringstream out;
    out.precision(17);
    for (const Visible &v : list) {
        out << "\n  line " << v.id << " [" << v.start << ", " << v.end << "]";
    }
    return out.str();
}

} // namespace

std::string interval_difference(const std::vector<Visible> &expected,
                                const std::vector<Visible> &actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i].id == actual[i].id &&
           identical(expected[i].start, actual[i].start) &&
           identical(expected[i].end, actual[i].end)) {
        ++i;
    }
    if (i == expected.size() && i == actual.size()) {
        return "";
    }
    // Long lists are shown from a little before their first difference.
    constexpr std::size_t shown = 12;
    const std::size_t from = expected.size() + actual.size() > 2 * shown && i > 2 ? i - 2 : 0;
    const auto part = [&](const std::vector<Visible> &list) {
        const auto begin = list.begin() + static_cast<std::ptrdiff_t>(std::min(from, list.size()));
        const auto end =
            list.begin() + static_cast<std::ptrdiff_t>(std::min(from + shown, list.size()));
        return std::vector<Visible>(begin, end);
    };
    const std::string where = from == 0 ? "" : " (from piece " + std::to_string(from) + " on)";
    return "expected" + where + describe(part(expected)) + "\nactual" + where +
           describe(part(actual));
}

namespace {

// Exact integers for the lines: slope m = M / 2^sm and intercept b = B / 2^sb, one sm and one
// sb for all lines. A point x is written as X / Y with Y > 0 in units of 2^(sm - sb), so that
// Y * 2^sb times the height of a line there is the integer M * X + B * Y.
struct Scaled {
    std::vector<mpz_class> m;
    std::vector<mpz_class> b;
    long slope_shift = 0;
    long ycept_shift = 0;
};

// A point as X / Y, Y > 0.
struct Point {
    mpz_class x;
    mpz_class y;
};

// The exponent of the lowest bit of a finite double other than zero.
long lowest_bit(double v) {
    int exponent = 0;
    std::frexp(v, &exponent);
    long lowest = exponent - 53;
    for (double mantissa = std::ldexp(std::frexp(v, &exponent), 53); std::fmod(mantissa, 2) == 0;
         mantissa /= 2) {
        ++lowest;
    }
    return lowest;
}

// v * 2^shift, which is an integer.
mpz_class scaled(double v, long shift) {
    int exponent = 0;
    const double mantissa = std::ldexp(std::frexp(v, &exponent), 53);
    mpz_class z(mantissa);
    const long up = exponent - 53 + shift;
    if (up >= 0) {
        mpz_mul_2exp(z.get_mpz_t(), z.get_mpz_t(), static_cast<mp_bitcnt_t>(up));
    } else {
        mpz_tdiv_q_2exp(z.get_mpz_t(), z.get_mpz_t(), static_cast<mp_bitcnt_t>(-up));
    }
    return z;
}

Scaled scale(const std::vector<Given> &sorted) {
    Scaled s;
    for (const Given &g : sorted) {
        if (g.slope != 0) {
            s.slope_shift = std::max(s.slope_shift, -lowest_bit(g.slope));
        }
        if (g.ycept != 0) {
            s.ycept_shift = std::max(s.ycept_shift, -lowest_bit(g.ycept));
        }
    }
    for (const Given &g : sorted) {
        s.m.push_back(scaled(g.slope, s.slope_shift));
        s.b.push_back(scaled(g.ycept, s.ycept_shift));
    }
    return s;
}

// Where lines i < j cross.
Point crossing_of(const Scaled &s, std::size_t i, std::size_t j) {
    // x = (bj - bi) / (mi - mj), and mi - mj < 0.
    return {s.b[i] - s.b[j], s.m[j] - s.m[i]};
}

bool before(const Point &a, const Point &b) {
    return a.x * b.y < b.x * a.y;
}

// The lines of greatest height at x, in order.
std::vector<std::size_t> uppermost_at(const Scaled &s, const Point &x) {
    std::vector<std::size_t> best;
    mpz_class best_height;
    for (std::size_t i = 0; i < s.m.size(); ++i) {
        const mpz_class height = s.m[i] * x.x + s.b[i] * x.y;
        if (best.empty() || height > best_height) {
            best = {i};
            best_height = height;
        } else if (height == best_height) {
            best.push_back(i);
        }
    }
    return best;
}

// The double nearest to a rational, ties to the even one; the largest double beyond it.
double nearest_double(const mpq_class &value) {
    if (value >= MAX) {
        return MAX;
    }
    if (value <= -MAX) {
        return -MAX;
    }
    const double inf = std::numeric_limits<double>::infinity();
    double low = value.get_d();
    while (mpq_class(low) > value) {
        low = std::nextafter(low, -inf);
    }
    while (mpq_class(std::nextafter(low, inf)) <= value) {
        low = std::nextafter(low, inf);
    }
    const double high = std::nextafter(low, inf);
    const mpq_class below = value - mpq_class(low);
    const mpq_class above = mpq_class(high) - value;
    std::uint64_t bits;
    std::memcpy(&bits, &low, sizeof bits);
    const double rounded = below < above || (below == above && bits % 2 == 0) ? low : high;
    return rounded == 0 ? (value < 0 ? -0.0 : 0.0) : rounded;
}

// The boundary between lines i < j of a solution.
double boundary(const std::vector<Given> &sorted, const Scaled &s, std::size_t i, std::size_t j) {
    if (sorted[i].ycept == sorted[j].ycept) {
        return j == i + 1 ? -0.0 : 0.0;
    }
    const Point x = crossing_of(s, i, j);
    mpq_class value(x.x, x.y);
    value.canonicalize();
    // From units of 2^(sm - sb) to x.
    const long shift = s.ycept_shift - s.slope_shift;
    if (shift >= 0) {
        mpq_div_2exp(value.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(shift));
    } else {
        mpq_mul_2exp(value.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(-shift));
    }
    return nearest_double(value);
}

} // namespace

std::vector<Visible> exact_solution(const std::vector<Given> &sorted) {
    if (sorted.size() < 2) {
        return sorted.empty() ? std::vector<Visible>{}
                              : std::vector<Visible>{{sorted[0].id, -MAX, MAX}};
    }
    const Scaled s = scale(sorted);
    std::vector<Point> crossings;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t j = i + 1; j < sorted.size(); ++j) {
            crossings.push_back(crossing_of(s, i, j));
        }
    }
    std::sort(crossings.begin(), crossings.end(), before);

    // Left of all crossings the line of the smallest slope is uppermost; at each crossing the
    // lines of greatest height follow one another by slope, and each of the others is uppermost
    // up to a crossing.
    std::vector<std::size_t> kept = {0};
    for (const Point &x : crossings) {
        for (const std::size_t i : uppermost_at(s, x)) {
            if (i > kept.back()) {
                kept.push_back(i);
            }
        }
    }
    std::vector<Visible> solution;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const double start = k == 0 ? -MAX : solution.back().end;
        const double end = k + 1 == kept.size() ? MAX : boundary(sorted, s, kept[k], kept[k + 1]);
        solution.push_back({sorted[kept[k]].id, start, end});
    }
    return solution;
}

std::string exact_fault(const std::vector<Given> &sorted, const std::vector<Visible> &solution) {
    const Scaled s = scale(sorted);
    // The positions of the solution's lines in the input.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0, k = 0; k < solution.size(); ++i) {
        if (sorted[i].id == solution[k].id) {
            kept.push_back(i);
            ++k;
        }
    }
    const auto height = [&](std::size_t line, const Point &x) {
        return mpz_class(s.m[line] * x.x + s.b[line] * x.y);
    };
    const auto name = [&](std::size_t line) { return std::to_string(sorted[line].id); };
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        const std::size_t p = kept[k];
        const std::size_t q = kept[k + 1];
        const Point x = crossing_of(s, p, q);
        for (std::size_t i = p + 1; i < q; ++i) {
            if (height(i, x) >= height(p, x)) {
                return "line " + name(i) + " is uppermost at the crossing of lines " + name(p) +
                       " and " + name(q) + " but left out";
            }
        }
        if (k + 2 < kept.size()) {
            const Point around = crossing_of(s, p, kept[k + 2]);
            if (height(q, around) < height(p, around)) {
                return "line " + name(q) + " is kept but hidden by its neighbours";
            }
        }
        if (!identical(solution[k].end, boundary(sorted, s, p, q))) {
            std::ostringstream out;
            out.precision(17);
            out << "the boundary of lines " << name(p) << " and " << name(q) << " is "
                << solution[k].end << ", not " << boundary(sorted, s, p, q);
            return out.str();
        }
    }
    return "";
}

std::vector<Visible> exact_envelope(const std::vector<Given> &given) {
    std::vector<Given> sorted = given;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Given &a, const Given &b) {
        return a.slope < b.slope || (a.slope == b.slope && a.ycept > b.ycept);
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const Given &a, const Given &b) { return a.slope == b.slope; }),
                 sorted.end());
    std::vector<Visible> envelope;
    for (const Visible &piece : exact_solution(sorted)) {
        if (!(piece.start == piece.end)) {
            envelope.push_back(piece);
        }
    }
    return envelope;
}

namespace {

// The double nearest to an exact rational, ties to even.
double nearest(const mpq_class &value) {
    const double toward_zero = value.get_d();
    double best = toward_zero;
    for (const double candidate :
         {std::nextafter(toward_zero, -INFINITY), std::nextafter(toward_zero, INFINITY)}) {
        if (std::isinf(candidate)) {
            continue; // no finite value lies beyond the largest double
        }
        const int order = cmp(abs(mpq_class(candidate) - value), abs(mpq_class(best) - value));
        std::uint64_t bits;
        std::memcpy(&bits, &candidate, sizeof bits);
        if (order < 0 || (order == 0 && bits % 2 == 0)) {
            best = candidate;
        }
    }
    return best + 0.0;
}

// A segment of positive length, x0 < x1, heights mirrored for a lower envelope.
struct ExactSegment {
    mpq_class x0, y0, x1, y1;
    std::size_t index;
    mpq_class at(const mpq_class &x) const { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); }
};

// The stretches between consecutive candidates, each with its uppermost segment or none.
struct Stretch {
    mpq_class from, to;
    std::size_t index;
    const ExactSegment *segment;
};

std::vector<ExactSegment> exact_segments(const std::vector<GivenSegment> &given, int sign) {
    std::vector<ExactSegment> segments;
    for (std::size_t i = 0; i < given.size(); ++i) {
        GivenSegment g = given[i];
        if (g.x0 == g.x1) {
            continue;
        }
        if (g.x1 < g.x0) {
            std::swap(g.x0, g.x1);
            std::swap(g.y0, g.y1);
        }
        segments.push_back({g.x0, sign * mpq_class(g.y0), g.x1, sign * mpq_class(g.y1), i});
    }
    return segments;
}

// Every endpoint's x and every crossing of two segments' lines inside both, sorted, once each.
std::vector<mpq_class> candidates(const std::vector<ExactSegment> &segments) {
    std::vector<mpq_class> xs;
    for (const ExactSegment &s : segments) {
        xs.push_back(s.x0);
        xs.push_back(s.x1);
    }
    for (const ExactSegment &s : segments) {
        for (const ExactSegment &t : segments) {
            const mpq_class ms = (s.y1 - s.y0) / (s.x1 - s.x0);
            const mpq_class mt = (t.y1 - t.y0) / (t.x1 - t.x0);
            if (&s < &t && ms != mt) {
                // s.y0 + ms (x - s.x0) = t.y0 + mt (x - t.x0)
                const mpq_class x = (t.y0 - s.y0 + ms * s.x0 - mt * t.x0) / (ms - mt);
                if (x > s.x0 && x < s.x1 && x > t.x0 && x < t.x1) {
                    xs.push_back(x);
                }
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

// The uppermost segment at x, of equal ones the first; nullptr where none covers x.
const ExactSegment *uppermost(const std::vector<ExactSegment> &segments, const mpq_class &x) {
    const ExactSegment *best = nullptr;
    for (const ExactSegment &s : segments) {
        if (s.x0 < x && x < s.x1 && (!best || s.at(x) > best->at(x))) {
            best = &s;
        }
    }
    return best;
}

} // namespace

std::vector<hidden_lines::SegmentPiece>
exact_segment_envelope(const std::vector<GivenSegment> &given, hidden_lines::Side side) {
    const int sign = side == hidden_lines::Side::upper ? 1 : -1;
    const std::vector<ExactSegment> segments = exact_segments(given, sign);
    const std::vector<mpq_class> xs = candidates(segments);
    std::vector<Stretch> stretches;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const ExactSegment *top = uppermost(segments, (xs[k] + xs[k + 1]) / 2);
        if (top && !stretches.empty() && stretches.back().segment == top &&
            stretches.back().to == xs[k]) {
            stretches.back().to = xs[k + 1];
        } else if (top) {
            stretches.push_back({xs[k], xs[k + 1], top->index, top});
        }
    }
    std::vector<hidden_lines::SegmentPiece> pieces;
    for (const Stretch &s : stretches) {
        const double from = nearest(s.from);
        const double to = nearest(s.to);
        const double y_to = nearest(sign * s.segment->at(to));
        if (from != to && !pieces.empty() && pieces.back().index == s.index &&
            pieces.back().to == from) {
            pieces.back().to = to;
            pieces.back().y_to = y_to;
        } else if (from != to) {
            pieces.push_back({s.index, from, to, nearest(sign * s.segment->at(from)), y_to});
        }
    }
    return pieces;
}

std::string segment_piece_difference(const std::vector<hidden_lines::SegmentPiece> &expected,
                                     const std::vector<hidden_lines::SegmentPiece> &actual) {
    const auto same = [](const hidden_lines::SegmentPiece &a, const hidden_lines::SegmentPiece &b) {
        return a.index == b.index && identical(a.from, b.from) && identical(a.to, b.to) &&
               identical(a.y_from, b.y_from) && identical(a.y_to, b.y_to);
    };
    if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(), same)) {
        return "";
    }
    const auto describe_pieces = [](const std::vector<hidden_lines::SegmentPiece> &list) {
        std::ostringstream out;
        out.precision(17);
        for (const hidden_lines::SegmentPiece &p : list) {
            out << "\n  " << p.index << " [" << p.from << ", " << p.to << "] y " << p.y_from
                << " .. " << p.y_to;
        }
        return out.str();
    };
    return "expected:" + describe_pieces(expected) + "\nactual:" + describe_pieces(actual);
}
