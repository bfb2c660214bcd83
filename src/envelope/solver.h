#ifndef HIDDEN_LINES_ENVELOPE_SOLVER_H
#define HIDDEN_LINES_ENVELOPE_SOLVER_H

#include "predicates.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace hidden_lines::detail {

// The ends of an interval that reaches to the far left or right, as the solver writes them: the
// extreme finite doubles, so that a crossing beyond them is clamped to them.
constexpr double open_end = std::numeric_limits<double>::max();

// The lines of a problem as the solver reads them, in place in the caller's array: line i is
// y = m * x + b with m and b the two doubles at base + i * stride, in that order. A mirrored
// view reads the lines reflected in the x axis (y = -m * x - b) from the last to the first, so
// that slopes sorted upwards stay sorted upwards: its upper envelope is the lower envelope of
// the array, on the same x intervals.
class Duals {
public:
    // The array of count items of type T whose slope and intercept are the two doubles at
    // offset in each item.
    template <class T> static Duals of(const T *items, std::size_t count, std::size_t offset) {
        return Duals(reinterpret_cast<const char *>(items) + offset,
                     static_cast<std::ptrdiff_t>(sizeof(T)), count, 1.0);
    }

    Duals mirrored() const {
        return Duals(count_ == 0 ? base : base + (count_ - 1) * stride, -stride, count_, -sign);
    }

    std::size_t size() const { return count_; }

    Dual operator[](std::size_t i) const {
        double mb[2];
        std::memcpy(mb, address(i), sizeof mb);
        return {sign * mb[0], sign * mb[1]};
    }

    // The lines from i on.
    Duals from(std::size_t i) const { return Duals(address(i), stride, count_ - i, sign); }

    // Where line i is held, for the cache.
    const char *address(std::size_t i) const {
        return base + static_cast<std::ptrdiff_t>(i) * stride;
    }

    // The position in the viewed array of line i of this view.
    std::size_t source(std::size_t i) const {
        return stride > 0 || count_ == 0 ? i : count_ - 1 - i;
    }

private:
    Duals(const char *base, std::ptrdiff_t stride, std::size_t count, double sign)
        : base(base), stride(stride), count_(count), sign(sign) {}

    const char *base;
    std::ptrdiff_t stride;
    std::size_t count_;
    double sign;
};

// A line of a solution: its position in the problem and the interval on which it is uppermost.
struct Kept {
    std::size_t position;
    double from;
    double to;
};

// The solution of a problem: the lines uppermost somewhere, by increasing slope, each with its
// interval. The first starts at -open_end and the last ends at open_end; when every line is
// finite, each boundary is the exact crossing of its two lines rounded once, shared by both.
// A line uppermost at one point only may stay in it, with an empty interval.
struct Solution {
    std::unique_ptr<Kept[]> kept;
    std::size_t size = 0;

    const Kept *begin() const { return kept.get(); }
    const Kept *end() const { return kept.get() + size; }
};

// Solves lines with strictly increasing slopes on up to `threads` threads (0: one per core).
// Lines that are all finite are solved exactly; lines with a NaN or an infinity are solved in
// double arithmetic, every crossing (bq - bp) / (mp - mq) and every test a comparison of two
// crossings, as they always were.
Solution solve(const Duals &lines, unsigned threads);

// True when the slope and the intercept are finite.
inline bool finite(const Dual &line) {
    return std::fabs(line.m) <= open_end && std::fabs(line.b) <= open_end;
}

// Where p meets q in double arithmetic, (bq - bp) / (mp - mq): the sign of a zero depends on
// which of the two comes first.
inline double crossing_in_doubles(const Dual &p, const Dual &q) {
    return (q.b - p.b) / (p.m - q.m);
}

// The test of the double arithmetic: t, between p and q by slope, goes when q rises above p
// before t does, by the two crossings in doubles.
inline bool hidden_in_doubles(const Dual &p, const Dual &t, const Dual &q) {
    return crossing_in_doubles(t, p) > crossing_in_doubles(q, p);
}

// The stack pass that every join of the solver ends with: reads in[top, count) in order and
// keeps the lines still uppermost somewhere as a stack at the front of out, whose first `top`
// lines are kept already. The line T on top goes when hidden(P, T, Q) says that the next line Q
// rises above the line P below T before T does; dropped(P, Q) is told of it first. in and out
// may be one array, since the stack never outgrows the lines read. Returns the stack's size.
template <class Item, class Hidden, class Dropped>
std::size_t stack_pass(Item *in, std::size_t count, Item *out, std::size_t top,
                       const Hidden &hidden, const Dropped &dropped) {
    for (std::size_t i = top; i < count; ++i) {
        Item &q = in[i];
        while (top >= 2 && hidden(out[top - 2], out[top - 1], q)) {
            dropped(out[top - 2], q);
            --top;
        }
        out[top++] = q;
    }
    return top;
}

} // namespace hidden_lines::detail

#endif
