/*
 * Compares two envelopes piece by piece on the raw bits of their numbers and, on any difference,
 * writes both out as text for a test's message.
 */
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace test_support {
namespace {

// Unlike ==, this tells 0 from -0 and takes a NaN as equal to itself when the bits match.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

std::string piece_difference(const std::vector<hidden_lines::Piece> &expected,
                             const std::vector<hidden_lines::Piece> &actual) {
    const auto same = [](const hidden_lines::Piece &a, const hidden_lines::Piece &b) {
        return a.index == b.index && same_bits(a.slope, b.slope) &&
               same_bits(a.intercept, b.intercept) && same_bits(a.from, b.from) &&
               same_bits(a.to, b.to);
    };
    if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(), same)) {
        return "";
    }
    std::ostringstream out;
    // Seventeen significant digits keep any two different doubles apart in the text.
    out.precision(17);
    for (const auto *list : {&expected, &actual}) {
        out << (list == &expected ? "expected" : "\nactual");
        for (const hidden_lines::Piece &piece : *list) {
            out << "\n  line " << piece.index + 1 << " [" << piece.from << ", " << piece.to << "]";
        }
    }
    return out.str();
}

} // namespace test_support
