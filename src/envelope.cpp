#include "hidden_lines/envelope.h"
#include "envelope_solver.h"
#include "line_memory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace {

constexpr double open_end = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One input line as the solver sees it, with its position in the input.
struct Entry {
    double slope;
    double intercept;
    std::size_t index;
};

// Throws std::invalid_argument when a value is not finite, naming it and its index.
void check_value(const std::string &function, const char *what, std::size_t index, double value) {
    if (!std::isfinite(value)) {
        const char *words = std::isnan(value) ? "NaN" : value > 0 ? "+infinity" : "-infinity";
        throw std::invalid_argument(function + ": the " + what + " at index " +
                                    std::to_string(index) + " is " + words);
    }
}

// Throws std::invalid_argument unless both lists are of one size and hold finite values only;
// the message names the function and the index at fault.
void check_lines(const std::string &function, const std::vector<double> &slopes,
                 const std::vector<double> &intercepts) {
    if (slopes.size() != intercepts.size()) {
        const bool fewer_slopes = slopes.size() < intercepts.size();
        throw std::invalid_argument(
            function + ": slopes.size() is " + std::to_string(slopes.size()) +
            " but intercepts.size() is " + std::to_string(intercepts.size()) +
            ": the line at index " +
            std::to_string(fewer_slopes ? slopes.size() : intercepts.size()) + " has no " +
            (fewer_slopes ? "slope" : "intercept"));
    }
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        check_value(function, "slope", i, slopes[i]);
        check_value(function, "intercept", i, intercepts[i]);
    }
}

// The lines times sign, by increasing slope, one per slope: of equal slopes the greatest
// intercept, the earliest of equal ones.
std::vector<Entry> distinct_by_slope(const std::vector<double> &slopes,
                                     const std::vector<double> &intercepts, double sign) {
    std::vector<Entry> entries;
    entries.reserve(slopes.size());
    advise_huge_pages(entries.data(), slopes.size() * sizeof(Entry));
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        entries.push_back({sign * slopes[i], sign * intercepts[i], i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.slope != b.slope) {
            return a.slope < b.slope;
        }
        if (a.intercept != b.intercept) {
            return a.intercept > b.intercept;
        }
        return a.index < b.index;
    });
    const auto same_slope = [](const Entry &a, const Entry &b) { return a.slope == b.slope; };
    entries.erase(std::unique(entries.begin(), entries.end(), same_slope), entries.end());
    return entries;
}

// The entries as lines with the fully open intervals that the solver takes.
std::vector<Line> open_lines(const std::vector<Entry> &entries) {
    std::vector<Line> lines;
    reserve_lines(lines, entries.size());
    for (const Entry &entry : entries) {
        lines.emplace_back(entry.slope, entry.intercept);
        lines.back().set_vis_start(-open_end);
        lines.back().set_vis_end(open_end);
    }
    return lines;
}

// The pieces of a solution of the entries' lines, each named by its input position and given
// with its line times sign. A piece is kept when it ends right of where the kept ones end, and
// then starts there: so every piece is of positive length, and its neighbours share its
// breakpoints, even where rounding puts the ends of a line out of order in a cluster of
// nearly concurrent lines. The outer ends are infinite, and a zero breakpoint is +0.
std::vector<Piece> pieces_of(const std::vector<Line> &solution, const std::vector<Entry> &entries,
                             double sign) {
    std::vector<Piece> envelope;
    double end = -infinity;
    std::size_t next = 0;
    for (std::size_t i = 0; i < solution.size(); ++i) {
        const Line &line = solution[i];
        // The solution is a subsequence of the entries, whose slopes are distinct.
        while (entries[next].slope != line.get_slope()) {
            ++next;
        }
        const double to = i + 1 == solution.size() ? infinity : line.get_vis_end();
        if (to > end) {
            const Entry &entry = entries[next];
            envelope.push_back(
                {entry.index, sign * entry.slope, sign * entry.intercept, end, to == 0 ? 0.0 : to});
            end = envelope.back().to;
        }
    }
    return envelope;
}

// The upper envelope of the lines times sign: the upper one for 1, the lower one for -1.
std::vector<Piece> envelope_of(const std::vector<double> &slopes,
                               const std::vector<double> &intercepts, double sign) {
    const std::vector<Entry> entries = distinct_by_slope(slopes, intercepts, sign);
    std::vector<Line> lines = open_lines(entries);
    return pieces_of(solve_envelope(lines), entries, sign);
}

} // namespace

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    check_lines("upper_envelope", slopes, intercepts);
    return envelope_of(slopes, intercepts, 1.0);
}

// The lowest line is the uppermost of the mirrored lines, on the same pieces.
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    check_lines("lower_envelope", slopes, intercepts);
    return envelope_of(slopes, intercepts, -1.0);
}

const Piece *piece_at(const std::vector<Piece> &envelope, double x) {
    if (std::isnan(x)) {
        throw std::invalid_argument("piece_at: x is NaN");
    }
    if (envelope.empty()) {
        return nullptr;
    }
    // The first piece that ends beyond x holds it; at a breakpoint that is the right one.
    const auto holder = std::upper_bound(envelope.begin(), envelope.end() - 1, x,
                                         [](double value, const Piece &p) { return value < p.to; });
    return &*holder;
}

} // namespace hidden_lines
