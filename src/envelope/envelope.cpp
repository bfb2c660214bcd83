// The API's envelopes, each made by the steps of envelope_of in order, and piece_at.
#include "hidden_lines/envelope.h"
#include "entry.h"
#include "pipeline.h"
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

// The entries of the side's lines less lines surely hidden; refuses the first line with a value
// that is not finite.
Entries unhidden_entries(const char *function, const detail::Lines &lines, unsigned threads) {
    detail::Unhidden unhidden = detail::less_surely_hidden(lines, threads);
    if (unhidden.not_finite != lines.size()) {
        const std::size_t i = unhidden.not_finite;
        refuse_line(function, i, lines.slopes[i], lines.intercepts[i]);
    }
    return std::move(unhidden.entries);
}

// The envelope of one side of the lines, step by step.
std::vector<Piece> envelope_of(const char *function, const double *slopes, const double *intercepts,
                               std::size_t count, Side side, unsigned threads) {
    Entries entries = unhidden_entries(function, {slopes, intercepts, count, side}, threads);
    detail::sort_by_slope(entries, threads);
    detail::keep_one_per_slope(entries);
    return detail::envelope_of_distinct(entries, side, threads);
}

// The same for two lists, which must be of one size.
std::vector<Piece> envelope_of(const char *function, const std::vector<double> &slopes,
                               const std::vector<double> &intercepts, Side side, unsigned threads) {
    check_sizes(function, slopes, intercepts);
    return envelope_of(function, slopes.data(), intercepts.data(), slopes.size(), side, threads);
}

} // namespace

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return upper_envelope(slopes, intercepts, 0);
}

std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads) {
    return envelope_of("upper_envelope", slopes, intercepts, Side::upper, threads);
}

std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts) {
    return lower_envelope(slopes, intercepts, 0);
}

// The lowest line is the uppermost of the mirrored lines, on the same pieces.
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads) {
    return envelope_of("lower_envelope", slopes, intercepts, Side::lower, threads);
}

std::vector<Piece> upper_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads) {
    return envelope_of("upper_envelope", slopes, intercepts, count, Side::upper, threads);
}

std::vector<Piece> lower_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads) {
    return envelope_of("lower_envelope", slopes, intercepts, count, Side::lower, threads);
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
