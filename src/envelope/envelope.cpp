#include "hidden_lines/envelope.h"
#include "entry.h"
#include "join.h"
#include "presort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace {

using detail::Entries;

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

// The lines times sign, sorted by slope, less lines surely hidden; refuses the first line with a
// value that is not finite.
Entries sorted_entries(const char *function, const double *slopes, const double *intercepts,
                       std::size_t count, double sign, unsigned threads) {
    detail::Presorted sorted = detail::presorted({slopes, intercepts, count, sign}, threads);
    if (sorted.not_finite != count) {
        const std::size_t i = sorted.not_finite;
        refuse_line(function, i, slopes[i], intercepts[i]);
    }
    return std::move(sorted.entries);
}

// The upper envelope of the lines times sign: the upper one for 1, the lower one for -1.
std::vector<Piece> envelope_of(const char *function, const double *slopes, const double *intercepts,
                               std::size_t count, double sign, unsigned threads) {
    Entries sorted = sorted_entries(function, slopes, intercepts, count, sign, threads);
    return detail::envelope_of_sorted(sorted, sign, threads);
}

// The same for two lists, which must be of one size.
std::vector<Piece> envelope_of(const char *function, const std::vector<double> &slopes,
                               const std::vector<double> &intercepts, double sign,
                               unsigned threads) {
    check_sizes(function, slopes, intercepts);
    return envelope_of(function, slopes.data(), intercepts.data(), slopes.size(), sign, threads);
}

} // namespace

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return upper_envelope(slopes, intercepts, 0);
}

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads) {
    return envelope_of("upper_envelope", slopes, intercepts, 1.0, threads);
}

std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return lower_envelope(slopes, intercepts, 0);
}

// The lowest line is the uppermost of the mirrored lines, on the same pieces.
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads) {
    return envelope_of("lower_envelope", slopes, intercepts, -1.0, threads);
}

std::vector<Piece> upper_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads) {
    return envelope_of("upper_envelope", slopes, intercepts, count, 1.0, threads);
}

std::vector<Piece> lower_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads) {
    return envelope_of("lower_envelope", slopes, intercepts, count, -1.0, threads);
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
