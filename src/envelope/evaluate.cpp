// evaluate and piece_at: the pieces that hold many values of x, and the values there.
#include "evaluate.h"
#include "hidden_lines/envelope.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace detail {

std::size_t holder(const Piece *pieces, std::size_t count, double x) {
    // The first of all pieces but the last whose end lies beyond x, by halving without
    // branches: base stays at a piece that ends at or before x, or at the first.
    const Piece *base = pieces;
    std::size_t length = count - 1;
    if (length == 0) {
        return 0;
    }
    while (length > 1) {
        const std::size_t half = length / 2;
        __builtin_prefetch(base + half / 2);
        __builtin_prefetch(base + half + half / 2);
        base += half & -static_cast<std::size_t>(base[half - 1].to <= x);
        length -= half;
    }
    return static_cast<std::size_t>(base - pieces) + (base->to <= x);
}

} // namespace detail

namespace {

using detail::holder;
using detail::part_start;
using detail::parts_for;
using detail::run_parts;
using detail::value_at;
namespace worth_a_thread = detail::worth_a_thread;

// Values of x examined together: a run of them in order walks the pieces.
constexpr std::size_t run_length = 1024;
// Pieces a walk steps over one by one before it searches the rest.
constexpr std::size_t walk_steps = 8;

// True when xs[0, size) are in increasing order (a NaN is in no order).
bool in_order(const double *xs, std::size_t size) {
    bool ordered = !std::isnan(xs[0]);
    for (std::size_t i = 1; i < size; ++i) {
        ordered &= xs[i - 1] <= xs[i];
    }
    return ordered;
}

// Answers the ordered run xs[0, size) by one walk along the pieces from the first x's holder.
void walk(const Piece *pieces, std::size_t count, const double *xs, std::size_t size,
          std::size_t *index, double *y) {
    std::size_t at = holder(pieces, count, xs[0]);
    for (std::size_t i = 0; i < size; ++i) {
        const double x = xs[i];
        std::size_t steps = 0;
        while (at + 1 < count && pieces[at].to <= x && steps < walk_steps) {
            ++at;
            ++steps;
        }
        if (steps == walk_steps) {
            at += holder(pieces + at, count - at, x);
        }
        index[i] = pieces[at].index;
        y[i] = value_at(pieces[at], x);
    }
}

// Values of x searched side by side, so that their waits for memory overlap.
constexpr std::size_t side_by_side = 16;

// The positions of the pieces that hold xs[0, size), size <= side_by_side, none NaN: the
// searches of holder in step, level by level.
void holders(const Piece *pieces, std::size_t count, const double *xs, std::size_t size,
             std::size_t *at) {
    std::fill(at, at + size, 0);
    std::size_t length = count - 1;
    if (length == 0) {
        return;
    }
    while (length > 1) {
        const std::size_t half = length / 2;
        for (std::size_t j = 0; j < size; ++j) {
            at[j] += half & -static_cast<std::size_t>(pieces[at[j] + half - 1].to <= xs[j]);
        }
        length -= half;
    }
    for (std::size_t j = 0; j < size; ++j) {
        at[j] += pieces[at[j]].to <= xs[j];
    }
}

// Answers xs[0, size) by searches, side_by_side at a time; returns the position of the first
// NaN, or size.
std::size_t search(const Piece *pieces, std::size_t count, const double *xs, std::size_t size,
                   std::size_t *index, double *y) {
    for (std::size_t from = 0; from < size; from += side_by_side) {
        const std::size_t length = std::min(side_by_side, size - from);
        const double *group = xs + from;
        const double *nan =
            std::find_if(group, group + length, [](double x) { return std::isnan(x); });
        if (nan != group + length) {
            return static_cast<std::size_t>(nan - xs);
        }
        std::size_t at[side_by_side];
        holders(pieces, count, group, length, at);
        for (std::size_t j = 0; j < length; ++j) {
            index[from + j] = pieces[at[j]].index;
            y[from + j] = value_at(pieces[at[j]], group[j]);
        }
    }
    return size;
}

// Answers xs[0, size) run by run, each by the walk when it is in order and by searches when
// not; returns the position of the first NaN, or size.
std::size_t answer(const Piece *pieces, std::size_t count, const double *xs, std::size_t size,
                   std::size_t *index, double *y) {
    for (std::size_t from = 0; from < size; from += run_length) {
        const std::size_t length = std::min(run_length, size - from);
        if (in_order(xs + from, length)) {
            walk(pieces, count, xs + from, length, index + from, y + from);
        } else if (const std::size_t nan =
                       search(pieces, count, xs + from, length, index + from, y + from);
                   nan < length) {
            return from + nan;
        }
    }
    return size;
}

// Answers all of xs in `parts` stretches of about equal length at once. Returns the first NaN's
// position, or size.
std::size_t answer_in_parts(const Piece *pieces, std::size_t count, const double *xs,
                            std::size_t size, std::size_t *index, double *y, unsigned parts) {
    std::vector<std::size_t> first_nan(parts, size);
    run_parts(parts, [&](unsigned k) {
        const std::size_t from = part_start(size, parts, k);
        const std::size_t length = part_start(size, parts, k + 1) - from;
        const std::size_t nan = answer(pieces, count, xs + from, length, index + from, y + from);
        first_nan[k] = nan < length ? from + nan : size;
    });
    return *std::min_element(first_nan.begin(), first_nan.end());
}

} // namespace

const Piece *piece_at(const Piece *envelope, std::size_t count, double x) {
    if (std::isnan(x)) {
        throw std::invalid_argument("piece_at: x is NaN");
    }
    return count == 0 ? nullptr : envelope + holder(envelope, count, x);
}

void evaluate(const Piece *envelope, std::size_t count, const double *xs, std::size_t size,
              std::size_t *index, double *y, unsigned threads) {
    if (size == 0) {
        return;
    }
    if (count == 0) {
        throw std::invalid_argument("evaluate: the envelope has no piece to hold xs[0]");
    }
    const std::size_t nan = answer_in_parts(envelope, count, xs, size, index, y,
                                            parts_for(threads, size, worth_a_thread::evaluated_xs));
    if (nan < size) {
        throw std::invalid_argument("evaluate: xs[" + std::to_string(nan) + "] is NaN");
    }
}

Evaluation evaluate(const std::vector<Piece> &envelope, const std::vector<double> &xs,
                    unsigned threads) {
    Evaluation answers{std::vector<std::size_t>(xs.size()), std::vector<double>(xs.size())};
    evaluate(envelope.data(), envelope.size(), xs.data(), xs.size(), answers.index.data(),
             answers.y.data(), threads);
    return answers;
}

} // namespace hidden_lines
