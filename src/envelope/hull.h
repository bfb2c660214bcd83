// The hull's steps, once each: outer ends, mirror, one line per slope, stack pass, piece rule.
#ifndef HIDDEN_LINES_ENVELOPE_HULL_H
#define HIDDEN_LINES_ENVELOPE_HULL_H

#include "hidden_lines/envelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace hidden_lines::detail {

// The ends of an interval that reaches to the far left or right, as the solver writes them: the
// extreme finite doubles, so that a crossing beyond them is clamped to them.
constexpr double open_end = std::numeric_limits<double>::max();

// The ends of the outer pieces of an envelope.
constexpr double infinite_end = std::numeric_limits<double>::infinity();

// Where x is looked up among the ends of the lines of an envelope, each the first to end beyond
// it and the last ending at open_end: a piece that ends at -open_end or starts at open_end is
// left out, so x counts as one of them when beyond, and open_end as the double below it.
inline double looked_up_at(double x) {
    constexpr double below_open_end = 0x1.ffffffffffffep+1023;
    return std::min(std::max(x, -open_end), below_open_end);
}

// The mirror for the lower side: the lower envelope is the upper envelope of the lines
// reflected in the x axis, (m, b) -> (-m, -b), on the same pieces. Reflecting twice gives the
// line back.
class Mirror {
public:
    explicit Mirror(Side side) : sign_(side == Side::upper ? 1.0 : -1.0) {}

    // A slope or intercept of the side's lines as the upper side sees it, and back.
    double operator()(double value) const { return sign_ * value; }

private:
    double sign_;
};

// Keeps one line of each slope of [first, last), which is sorted by slope, moved to the front in
// order; returns the end of the lines kept. Of lines with equal slopes it keeps the one that a
// walk in input order keeps when it takes each later line with a greater intercept: the first
// line of the slope when its intercept is NaN, and otherwise the first of those with the
// greatest intercept that is no NaN. earlier(a, b) tells whether a comes before b in the input.
template <class It, class Slope, class Intercept, class Earlier>
It keep_one_per_slope(It first, It last, const Slope &slope, const Intercept &intercept,
                      const Earlier &earlier) {
    It kept = first;
    while (first != last) {
        It earliest = first;
        It best = first; // the greatest intercept that is no NaN, the earliest first
        It end = first;
        for (++end; end != last && slope(*end) == slope(*first); ++end) {
            if (earlier(*end, *earliest)) {
                earliest = end;
            }
            const double y = intercept(*end);
            const double best_y = intercept(*best);
            if (std::isnan(best_y) || y > best_y || (y == best_y && earlier(*end, *best))) {
                best = end;
            }
        }
        const It chosen = std::isnan(intercept(*earliest)) ? earliest : best;
        // Most lines stay where they are: only a move writes.
        if (chosen != kept) {
            *kept = std::move(*chosen);
        }
        ++kept;
        first = end;
    }
    return kept;
}

// The stack pass over lines of increasing slope: reads in[top, count) in order and keeps the
// lines still uppermost somewhere as a stack at the front of out, whose first `top` lines are
// kept already. The line T on top goes when hidden(P, T, Q) says that the next line Q rises
// above the line P below T before T does; dropped(P, Q) is told of it first. in and out may be
// one array, since the stack never outgrows the lines read. Returns the stack's size.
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

// The same with nothing to tell of the lines dropped.
template <class Item, class Hidden>
std::size_t stack_pass(Item *in, std::size_t count, Item *out, const Hidden &hidden) {
    return stack_pass(in, count, out, 0, hidden, [](const Item &, const Item &) {});
}

// A solution to pieces: a line of the solution, with the interval on which the solver keeps it,
// as its piece. An open end becomes infinite and a zero end +0; an interval of no length gives
// no piece, so that the neighbours of a line left out share their breakpoint bit for bit.
inline double piece_from(double from) {
    return from == -open_end ? -infinite_end : from == 0 ? 0.0 : from;
}
inline double piece_to(double to) {
    return to == open_end ? infinite_end : to == 0 ? 0.0 : to;
}
inline bool has_length(double from, double to) {
    return from != to;
}

// The same rule for the lines of a solution given one after the other, each with where it ends:
// each starts where the one before ended, the first at -open_end.
class PiecesInOrder {
public:
    explicit PiecesInOrder(std::size_t lines) { pieces_.reserve(lines); }

    void add(std::size_t index, double slope, double intercept, double to) {
        if (has_length(end_, to)) {
            pieces_.push_back({index, slope, intercept, piece_from(end_), piece_to(to)});
            end_ = to;
        }
    }

    std::vector<Piece> pieces() { return std::move(pieces_); }

private:
    std::vector<Piece> pieces_;
    double end_ = -open_end;
};

} // namespace hidden_lines::detail

#endif
