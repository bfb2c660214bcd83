#include "hidden_lines/envelope.h"
#include "entry.h"
#include "solver.h"
#include "line_memory.h"
#include "memory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace {

using detail::advise_huge_pages;
using detail::Entry;

constexpr double open_end = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Throws std::invalid_argument unless both lists are of one size; the message names the
// function and the first index that lacks a value.
void check_sizes(const char *function, const std::vector<double> &slopes,
                 const std::vector<double> &intercepts) {
    if (slopes.size() != intercepts.size()) {
        const bool fewer_slopes = slopes.size() < intercepts.size();
        throw std::invalid_argument(
            std::string(function) + ": slopes.size() is " + std::to_string(slopes.size()) +
            " but intercepts.size() is " + std::to_string(intercepts.size()) +
            ": the line at index " +
            std::to_string(fewer_slopes ? slopes.size() : intercepts.size()) + " has no " +
            (fewer_slopes ? "slope" : "intercept"));
    }
}

// Throws std::invalid_argument for the line at index, of which a value is not finite: the
// message names the function, the value and the index.
[[noreturn]] void refuse_line(const char *function, std::size_t index, double slope,
                              double intercept) {
    const bool slope_at_fault = !std::isfinite(slope);
    const double value = slope_at_fault ? slope : intercept;
    throw std::invalid_argument(std::string(function) + ": the " +
                                (slope_at_fault ? "slope" : "intercept") + " at index " +
                                std::to_string(index) + " is " +
                                (std::isnan(value) ? "NaN"
                                 : value > 0       ? "+infinity"
                                                   : "-infinity"));
}

// The lines times sign, sorted by slope alone; refuses the first line with a value that is not
// finite.
std::vector<Entry> sorted_entries(const char *function, const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, double sign) {
    std::vector<Entry> entries;
    entries.reserve(slopes.size());
    advise_huge_pages(entries.data(), slopes.size() * sizeof(Entry));
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        if (!std::isfinite(slopes[i]) || !std::isfinite(intercepts[i])) {
            refuse_line(function, i, slopes[i], intercepts[i]);
        }
        entries.push_back({sign * slopes[i], sign * intercepts[i], i});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.slope < b.slope; });
    return entries;
}

// Keeps one of the sorted entries per slope, the greatest intercept, the earliest of equal
// ones, at the front of the entries in order, and returns them as lines with the fully open
// intervals that the solver takes.
std::vector<Line> keep_distinct(std::vector<Entry> &entries) {
    std::vector<Line> lines;
    reserve_lines(lines, entries.size());
    std::size_t kept = 0;
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t best = first;
        std::size_t end = first + 1;
        for (; end < entries.size() && entries[end].slope == entries[first].slope; ++end) {
            const Entry &entry = entries[end];
            if (entry.intercept > entries[best].intercept ||
                (entry.intercept == entries[best].intercept && entry.index < entries[best].index)) {
                best = end;
            }
        }
        // Most entries stay where they are: only a move writes.
        if (best != kept) {
            entries[kept] = entries[best];
        }
        lines.emplace_back(entries[kept].slope, entries[kept].intercept);
        lines.back().set_vis_start(-open_end);
        lines.back().set_vis_end(open_end);
        ++kept;
        first = end;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    return lines;
}

// The pieces of the solution of the distinct lines, each named by its position in the input
// and given with its line times sign: the lines whose interval is of positive length. A line
// whose lines meet beyond the largest double has an interval from or to it alone, and is left
// out. The outer ends are infinite, and a zero breakpoint is +0, so that the neighbours of a
// line left out share their breakpoint bit for bit.
std::vector<Piece> pieces_of(const std::vector<Line> &solution, const std::vector<Entry> &kept,
                             double sign) {
    std::vector<Piece> envelope;
    envelope.reserve(solution.size());
    double end = -open_end;
    std::size_t next = 0;
    for (const Line &line : solution) {
        // The solution is a subsequence of the distinct lines, whose slopes are distinct.
        while (kept[next].slope != line.get_slope()) {
            ++next;
        }
        const double to = line.get_vis_end() == 0 ? 0.0 : line.get_vis_end();
        if (to > end) {
            envelope.push_back(
                {kept[next].index, sign * line.get_slope(), sign * line.get_ycept(), end, to});
            end = to;
        }
    }
    if (!envelope.empty()) {
        envelope.front().from = -infinity;
        envelope.back().to = infinity;
    }
    return envelope;
}

// The upper envelope of the lines times sign: the upper one for 1, the lower one for -1.
std::vector<Piece> envelope_of(const char *function, const std::vector<double> &slopes,
                               const std::vector<double> &intercepts, double sign) {
    check_sizes(function, slopes, intercepts);
    std::vector<Entry> kept = sorted_entries(function, slopes, intercepts, sign);
    std::vector<Line> lines = keep_distinct(kept);
    const std::vector<Line> solution = solve_envelope(lines);
    lines = std::vector<Line>(); // its memory serves the pieces
    return pieces_of(solution, kept, sign);
}

} // namespace

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return envelope_of("upper_envelope", slopes, intercepts, 1.0);
}

// The lowest line is the uppermost of the mirrored lines, on the same pieces.
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return envelope_of("lower_envelope", slopes, intercepts, -1.0);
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
