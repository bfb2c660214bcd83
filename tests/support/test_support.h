#ifndef HIDDEN_LINES_TESTS_TEST_SUPPORT_H
#define HIDDEN_LINES_TESTS_TEST_SUPPORT_H

#include "hidden_lines/envelope.h"

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// What the tests share: named table cases and the random numbers of their generators.
namespace test_support {

// A case of a table of cases, named in GoogleTest's messages and in the test's own name.
struct NamedCase {
    const char *name;
};

// Prints a case, of whatever table derived from NamedCase, by its name, where GoogleTest would
// print its bytes.
inline std::ostream &operator<<(std::ostream &out, const NamedCase &c) {
    return out << c.name;
}

// Names the tests of INSTANTIATE_TEST_SUITE_P by their cases.
struct CaseName {
    template <class Info> std::string operator()(const Info &info) const { return info.param.name; }
};
inline constexpr CaseName case_name{};

// Every generator takes its numbers from a generator of a fixed seed.
using Random = std::mt19937_64;

inline double uniform(Random &random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A number of any sign and of magnitude 10^e, e uniform in [low, high), or one time in six zero.
inline double any_magnitude(Random &random, double low, double high) {
    if (std::uniform_int_distribution<int>(0, 5)(random) == 0) {
        return 0.0;
    }
    const double size = std::pow(10.0, uniform(random, low, high));
    return std::uniform_int_distribution<int>(0, 1)(random) == 0 ? size : -size;
}

// "" when two envelopes have the same pieces, bit for bit; else both envelopes.
std::string piece_difference(const std::vector<hidden_lines::Piece> &expected,
                             const std::vector<hidden_lines::Piece> &actual);

} // namespace test_support

#endif
