#include "hidden_lines/envelope.h"
#include "envelope_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace {

constexpr double open_end = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Throws std::invalid_argument unless the two lists are of one size and hold finite values.
void check_lines(const std::vector<double> &slopes, const std::vector<double> &intercepts) {
    if (slopes.size() != intercepts.size()) {
        throw std::invalid_argument("upper_envelope: " + std::to_string(slopes.size()) +
                                    " slopes but " + std::to_string(intercepts.size()) +
                                    " intercepts");
    }
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        if (!std::isfinite(slopes[i]) || !std::isfinite(intercepts[i])) {
            throw std::invalid_argument("upper_envelope: the line at index " + std::to_string(i) +
                                        " has a value that is not finite");
        }
    }
}

// The positions of the lines by increasing slope, one per slope: the greatest intercept, the
// earliest of equal ones.
std::vector<std::size_t> distinct_by_slope(const std::vector<double> &slopes,
                                           const std::vector<double> &intercepts) {
    std::vector<std::size_t> order(slopes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (slopes[a] != slopes[b]) {
            return slopes[a] < slopes[b];
        }
        if (intercepts[a] != intercepts[b]) {
            return intercepts[a] > intercepts[b];
        }
        return a < b;
    });
    const auto same_slope = [&](std::size_t a, std::size_t b) { return slopes[a] == slopes[b]; };
    order.erase(std::unique(order.begin(), order.end(), same_slope), order.end());
    return order;
}

} // namespace

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    check_lines(slopes, intercepts);
    const std::vector<std::size_t> order = distinct_by_slope(slopes, intercepts);
    std::vector<Line> lines;
    lines.reserve(order.size());
    for (const std::size_t i : order) {
        lines.emplace_back(slopes[i], intercepts[i]);
        lines.back().set_vis_start(-open_end);
        lines.back().set_vis_end(open_end);
    }
    const std::vector<Line> solution = solve_envelope(lines);
    // The solution is a subsequence of the sorted lines, whose slopes are distinct.
    std::vector<Piece> envelope;
    std::size_t next = 0;
    for (const Line &line : solution) {
        while (slopes[order[next]] != line.get_slope()) {
            ++next;
        }
        if (line.get_vis_start() == line.get_vis_end()) {
            continue;
        }
        envelope.push_back({order[next], line.get_slope(), line.get_ycept(), line.get_vis_start(),
                            line.get_vis_end()});
    }
    if (!envelope.empty()) {
        envelope.front().from = -infinity;
        envelope.back().to = infinity;
    }
    return envelope;
}

std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    check_lines(slopes, intercepts);
    std::vector<double> negated_slopes(slopes.size());
    std::vector<double> negated_intercepts(intercepts.size());
    std::transform(slopes.begin(), slopes.end(), negated_slopes.begin(), std::negate<>());
    std::transform(intercepts.begin(), intercepts.end(), negated_intercepts.begin(),
                   std::negate<>());
    std::vector<Piece> envelope = upper_envelope(negated_slopes, negated_intercepts);
    for (Piece &piece : envelope) {
        piece.slope = slopes[piece.index];
        piece.intercept = intercepts[piece.index];
    }
    return envelope;
}

const Piece *piece_at(const std::vector<Piece> &envelope, double x) {
    if (envelope.empty()) {
        return nullptr;
    }
    // The first piece that ends beyond x holds it; at a breakpoint that is the right one.
    const auto holder = std::upper_bound(envelope.begin(), envelope.end() - 1, x,
                                         [](double value, const Piece &p) { return value < p.to; });
    return &*holder;
}

} // namespace hidden_lines
