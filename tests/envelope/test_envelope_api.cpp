#include "hidden_lines/envelope.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using test_support::case_name;
using test_support::NamedCase;

using hidden_lines::Piece;

constexpr double inf = std::numeric_limits<double>::infinity();

// An envelope as a list of intervals named by index, the infinite ends as the oracle writes
// its open ones.
std::vector<Visible> as_intervals(const std::vector<Piece> &envelope) {
    const auto open = [](double x) { return std::isinf(x) ? std::copysign(MAX, x) : x; };
    std::vector<Visible> result;
    for (const Piece &piece : envelope) {
        result.push_back(
            {static_cast<std::int32_t>(piece.index), open(piece.from), open(piece.to)});
    }
    return result;
}

// The oracle's envelope with the API's zero breakpoint, which is +0 whatever the lines: the
// solver's -0 between lines that are neighbours by slope would differ in its bits from the +0
// of the next piece where a piece of no length between them is left out.
std::vector<Visible> with_positive_zeros(std::vector<Visible> envelope) {
    for (Visible &v : envelope) {
        v.start = v.start == 0 ? 0.0 : v.start;
        v.end = v.end == 0 ? 0.0 : v.end;
    }
    return envelope;
}

// Checks what every envelope of the lines must be: pieces of the input lines, of positive
// length, by increasing x, from -infinity to +infinity, neighbours sharing their breakpoint
// bit for bit. "" when it is, else the fault.
std::string envelope_fault(const Lines &lines, const std::vector<Piece> &envelope) {
    if (envelope.empty() != lines.slopes.empty()) {
        return "an envelope of " + std::to_string(envelope.size()) + " pieces";
    }
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const Piece &piece = envelope[i];
        const std::string name = "piece " + std::to_string(i);
        if (piece.index >= lines.slopes.size() ||
            !identical(piece.slope, lines.slopes[piece.index]) ||
            !identical(piece.intercept, lines.intercepts[piece.index])) {
            return name + " is no input line";
        }
        if (!(piece.from < piece.to)) {
            return name + " is not of positive length";
        }
        if (i > 0 && !identical(envelope[i - 1].to, piece.from)) {
            return name + " does not start where the piece before it ends";
        }
    }
    if (!envelope.empty() && (envelope.front().from != -inf || envelope.back().to != inf)) {
        return "an outer end is not infinite";
    }
    return "";
}

// Small integer lines in random order, the id of each its index.
using Generator = std::function<std::vector<Given>(std::mt19937 &)>;

struct RandomCase : NamedCase {
    Generator make;
    int trials; // the oracle takes time cubic in the number of lines
};

// Lines with slopes and intercepts drawn from small ranges, so that slopes repeat, lines
// coincide and many meet in one point.
std::vector<Given> crowded_lines(std::mt19937 &random) {
    std::uniform_int_distribution<int> count(1, 30), slope(-6, 6), ycept(-10, 10);
    std::vector<Given> given(static_cast<std::size_t>(count(random)));
    for (std::size_t i = 0; i < given.size(); ++i) {
        given[i] = {static_cast<std::int32_t>(i), double(slope(random)), double(ycept(random))};
    }
    return given;
}

// Most lines through one integer point, a few others around them.
std::vector<Given> lines_through_one_point(std::mt19937 &random) {
    std::uniform_int_distribution<int> count(2, 20), small(-20, 20), side(0, 3);
    const int px = small(random) / 4;
    const int py = small(random);
    std::vector<Given> given(static_cast<std::size_t>(count(random)));
    for (std::size_t i = 0; i < given.size(); ++i) {
        const int slope = small(random);
        const int ycept = side(random) == 0 ? small(random) : py - slope * px;
        given[i] = {static_cast<std::int32_t>(i), double(slope), double(ycept)};
    }
    return given;
}

// Many lines with wide ranges of slopes and intercepts.
std::vector<Given> many_lines(std::mt19937 &random) {
    std::uniform_int_distribution<int> value(-1000, 1000);
    std::vector<Given> given(80);
    for (std::size_t i = 0; i < given.size(); ++i) {
        given[i] = {static_cast<std::int32_t>(i), double(value(random)), double(value(random))};
    }
    return given;
}

const RandomCase random_cases[] = {
    {"crowded", crowded_lines, 200},
    {"through_one_point", lines_through_one_point, 200},
    {"many", many_lines, 5},
};

class RandomLines : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomLines, UpperEnvelopeIsTheExactOne) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < GetParam().trials; ++trial) {
        const std::vector<Given> given = GetParam().make(random);
        const std::vector<Piece> envelope =
            hidden_lines::upper_envelope(lines_of(given).slopes, lines_of(given).intercepts);
        ASSERT_EQ("", envelope_fault(lines_of(given), envelope)) << "trial " << trial;
        ASSERT_EQ("", interval_difference(with_positive_zeros(exact_envelope(given)),
                                          as_intervals(envelope)))
            << "trial " << trial;
    }
}

TEST_P(RandomLines, LowerEnvelopeIsTheUpperOneOfTheMirroredLines) {
    std::mt19937 random(20240612);
    for (int trial = 0; trial < GetParam().trials; ++trial) {
        const Lines lines = lines_of(GetParam().make(random));
        Lines mirrored = lines;
        for (std::size_t i = 0; i < lines.slopes.size(); ++i) {
            mirrored.slopes[i] = -lines.slopes[i];
            mirrored.intercepts[i] = -lines.intercepts[i];
        }
        const std::vector<Piece> lower =
            hidden_lines::lower_envelope(lines.slopes, lines.intercepts);
        const std::vector<Piece> upper =
            hidden_lines::upper_envelope(mirrored.slopes, mirrored.intercepts);
        ASSERT_EQ("", envelope_fault(lines, lower)) << "trial " << trial;
        ASSERT_EQ("", interval_difference(as_intervals(upper), as_intervals(lower)))
            << "trial " << trial;
        // The arrays' form reads the same lines where they lie.
        const std::size_t n = lines.slopes.size();
        ASSERT_EQ("", test_support::piece_difference(
                          lower, hidden_lines::lower_envelope(lines.slopes.data(),
                                                              lines.intercepts.data(), n)));
        ASSERT_EQ("", test_support::piece_difference(
                          upper, hidden_lines::upper_envelope(mirrored.slopes.data(),
                                                              mirrored.intercepts.data(), n, 2)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomLines, ::testing::ValuesIn(random_cases), case_name);

// Envelopes written out, each also checked against the oracle.
struct EnvelopeCase : NamedCase {
    std::vector<Given> lines;
    std::vector<Visible> envelope;
};

const EnvelopeCase envelope_cases[] = {
    {"empty", {}, {}},
    {"one_line", {{0, 2.5, -1}}, {{0, -MAX, MAX}}},
    {"intervals_need_no_preset",
     {{0, -1, 3}, {1, 0, 1}, {2, 1, -3}},
     {{0, -MAX, 2}, {1, 2, 4}, {2, 4, MAX}}},
    {"unsorted_input",
     {{0, 1, 3}, {1, 2, -3}, {2, -2, 0}, {3, -1, -5}},
     {{2, -MAX, -1}, {0, -1, 6}, {1, 6, MAX}}},
    {"repeated_slope_greatest_intercept_stays",
     {{0, 0, 1}, {1, 0, 5}, {2, 0, 3}},
     {{1, -MAX, MAX}}},
    {"repeated_line_earliest_stays",
     {{0, 1, 0}, {1, 0, 2}, {2, 0, 2}, {3, 1, 0}},
     {{1, -MAX, 2}, {0, 2, MAX}}},
    {"lines_through_one_point_leave_the_outer_two",
     {{0, 0, 1}, {1, 2, -1}, {2, -1, 2}, {3, 1, 0}},
     {{2, -MAX, 1}, {1, 1, MAX}}},
    {"breakpoint_at_zero_is_positive_zero",
     {{0, -1, 0}, {1, 1, 0}},
     {{0, -MAX, 0.0}, {1, 0.0, MAX}}},
};

class EnvelopeTable : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeTable, GivesThePiecesWrittenOut) {
    const Lines lines = lines_of(GetParam().lines);
    const std::vector<Piece> envelope =
        hidden_lines::upper_envelope(lines.slopes, lines.intercepts);
    EXPECT_EQ("", envelope_fault(lines, envelope));
    EXPECT_EQ("", interval_difference(GetParam().envelope, as_intervals(envelope)));
    EXPECT_EQ("", interval_difference(with_positive_zeros(exact_envelope(GetParam().lines)),
                                      as_intervals(envelope)));
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeTable, ::testing::ValuesIn(envelope_cases), case_name);

// The steepest line is the lowest far left.
TEST(LowerEnvelope, KeepsTheLeastInterceptOfASlopeAndTheEarliestOfEqualOnes) {
    const std::vector<Piece> lower = hidden_lines::lower_envelope({0, 1, 0, 0}, {-1, 0, -5, -5});
    EXPECT_EQ("", interval_difference({{1, -MAX, -5}, {2, -5, MAX}}, as_intervals(lower)));
}

// Slopes 1 + k * 2^-40: the envelope is that of the lines of slope k, stretched by 2^40 along
// x, and every breakpoint is the oracle's times 2^40.
TEST(UpperEnvelope, OfNearlyParallelLinesIsTheExactOne) {
    std::mt19937 random(20240613);
    std::uniform_int_distribution<int> count(2, 25), value(-50, 50);
    const double stretch = std::ldexp(1.0, 40);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Given> given(static_cast<std::size_t>(count(random)));
        Lines lines;
        for (std::size_t i = 0; i < given.size(); ++i) {
            given[i] = {static_cast<std::int32_t>(i), double(value(random)), double(value(random))};
            lines.slopes.push_back(1 + given[i].slope / stretch);
            lines.intercepts.push_back(given[i].ycept);
        }
        std::vector<Visible> expected = with_positive_zeros(exact_envelope(given));
        for (Visible &v : expected) {
            v.start = std::abs(v.start) == MAX ? v.start : v.start * stretch;
            v.end = std::abs(v.end) == MAX ? v.end : v.end * stretch;
        }
        const std::vector<Piece> envelope =
            hidden_lines::upper_envelope(lines.slopes, lines.intercepts);
        ASSERT_EQ("", envelope_fault(lines, envelope)) << "trial " << trial;
        ASSERT_EQ("", interval_difference(expected, as_intervals(envelope))) << "trial " << trial;
    }
}

// Lines through a point that no double is: rounding puts the ends of the lines between the
// outer two out of order, and the envelope still has only pieces of positive length.
TEST(UpperEnvelope, OfLinesThroughAnInexactPointHasOrderedPieces) {
    std::mt19937 random(20240614);
    std::uniform_real_distribution<double> slope(-10, 10);
    for (int trial = 0; trial < 500; ++trial) {
        Lines lines;
        for (int i = 0; i < 12; ++i) {
            lines.slopes.push_back(slope(random));
            lines.intercepts.push_back(0.3 - lines.slopes.back() * 0.7);
        }
        const std::vector<Piece> envelope =
            hidden_lines::upper_envelope(lines.slopes, lines.intercepts);
        ASSERT_EQ("", envelope_fault(lines, envelope)) << "trial " << trial;
        const auto [least, greatest] =
            std::minmax_element(lines.slopes.begin(), lines.slopes.end());
        EXPECT_EQ(static_cast<std::size_t>(least - lines.slopes.begin()), envelope.front().index);
        EXPECT_EQ(static_cast<std::size_t>(greatest - lines.slopes.begin()), envelope.back().index);
    }
}

// Two lines that cross beyond the range of doubles, on either side: one of them is uppermost
// on all of it.
TEST(UpperEnvelope, LeavesOutAPieceBeyondTheRangeOfDoubles) {
    EXPECT_EQ("", interval_difference({{0, -MAX, MAX}}, as_intervals(hidden_lines::upper_envelope(
                                                            {1, 1 + 1e-15}, {1e308, -1e308}))));
    EXPECT_EQ("", interval_difference({{1, -MAX, MAX}}, as_intervals(hidden_lines::upper_envelope(
                                                            {1, 1 + 1e-15}, {-1e308, 1e308}))));
}

struct PieceAtCase : NamedCase {
    double x;
    std::size_t index;
};

// The envelope of the lines (-1, 3), (0, 1), (1, -3): breakpoints at 2 and 4.
const PieceAtCase piece_at_cases[] = {
    {"minus_infinity", -inf, 0},      {"least_double", -MAX, 0},
    {"inside_the_first", 0, 0},       {"just_left_of_a_breakpoint", std::nextafter(2.0, 0.0), 0},
    {"at_a_breakpoint", 2, 1},        {"inside_a_middle_piece", 3, 1},
    {"at_the_last_breakpoint", 4, 2}, {"greatest_double", MAX, 2},
    {"plus_infinity", inf, 2},
};

class PieceAtTable : public ::testing::TestWithParam<PieceAtCase> {};

TEST_P(PieceAtTable, FindsThePieceThatHoldsX) {
    const std::vector<Piece> envelope = hidden_lines::upper_envelope({-1, 0, 1}, {3, 1, -3});
    const Piece *piece = hidden_lines::piece_at(envelope, GetParam().x);
    ASSERT_NE(nullptr, piece);
    EXPECT_EQ(GetParam().index, piece->index);
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceAtTable, ::testing::ValuesIn(piece_at_cases), case_name);

TEST(PieceAt, GivesTheOnlyPieceEverywhereAndNoneOfAnEmptyEnvelope) {
    const std::vector<Piece> one = hidden_lines::upper_envelope({1}, {1});
    for (const double x : {-inf, -1.0, 0.0, 1e300, inf}) {
        EXPECT_EQ(&one[0], hidden_lines::piece_at(one, x)) << x;
    }
    EXPECT_EQ(nullptr, hidden_lines::piece_at({}, 0));
}

TEST(PieceAt, RefusesNaN) {
    const std::vector<Piece> envelope = hidden_lines::upper_envelope({1}, {1});
    EXPECT_THROW(hidden_lines::piece_at(envelope, std::nan("")), std::invalid_argument);
}

struct InvalidCase : NamedCase {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    const char *message; // after the name of the function and ": "
};

const InvalidCase invalid_cases[] = {
    {"fewer_intercepts",
     {1, 2, 3},
     {1, 2},
     "slopes.size() is 3 but intercepts.size() is 2: the line at index 2 has no intercept"},
    {"fewer_slopes",
     {},
     {1},
     "slopes.size() is 0 but intercepts.size() is 1: the line at index 0 has no slope"},
    {"nan_slope", {1, std::nan(""), 3}, {1, 2, 3}, "the slope at index 1 is NaN"},
    {"nan_intercept", {1, 2}, {1, -std::nan("")}, "the intercept at index 1 is NaN"},
    {"infinite_slope", {1, 2, -inf}, {1, 2, 3}, "the slope at index 2 is -infinity"},
    {"infinite_intercept", {1, 2}, {inf, 2}, "the intercept at index 0 is +infinity"},
};

class InvalidTable : public ::testing::TestWithParam<InvalidCase> {};

// The message of the std::invalid_argument that a call throws, or "" when it throws none.
std::string invalid_argument_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const std::invalid_argument &error) {
        return error.what();
    }
    return "";
}

TEST_P(InvalidTable, GivesInvalidArgumentNamingTheIndex) {
    const InvalidCase &c = GetParam();
    EXPECT_EQ(std::string("upper_envelope: ") + c.message,
              invalid_argument_of([&] { hidden_lines::upper_envelope(c.slopes, c.intercepts); }));
    EXPECT_EQ(std::string("lower_envelope: ") + c.message,
              invalid_argument_of([&] { hidden_lines::lower_envelope(c.slopes, c.intercepts); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidTable, ::testing::ValuesIn(invalid_cases), case_name);

// Values that are not finite among lines enough for eight threads to take a part each: in a
// late part only, in two parts, in the sample that decides whether lines are dropped before
// they are written down and beside it, on lines mostly hidden and on lines all visible.
struct LateFaultCase : NamedCase {
    bool all_visible;
    std::vector<std::pair<std::size_t, double>> slopes; // index, value
    std::vector<std::pair<std::size_t, double>> intercepts;
    const char *message; // after the name of the function and ": "
};

const LateFaultCase late_fault_cases[] = {
    {"late_part", false, {{290000, std::nan("")}}, {}, "the slope at index 290000 is NaN"},
    {"two_parts",
     false,
     {{290000, inf}},
     {{150001, -inf}},
     "the intercept at index 150001 is -infinity"},
    {"first_of_the_sample", false, {}, {{0, inf}}, "the intercept at index 0 is +infinity"},
    {"sampled_after_one_not_sampled",
     false,
     {{299926, std::nan("")}},
     {{200001, inf}},
     "the intercept at index 200001 is +infinity"},
    {"all_visible_two_parts",
     true,
     {{299999, -inf}, {150001, std::nan("")}},
     {},
     "the slope at index 150001 is NaN"},
};

class LateFaultTable : public ::testing::TestWithParam<LateFaultCase> {};

TEST_P(LateFaultTable, RefusesTheFirstByIndexOnEveryNumberOfThreads) {
    const LateFaultCase &c = GetParam();
    test_support::Random random(20261229);
    std::vector<double> slopes, intercepts;
    for (std::size_t i = 0; i < 300000; ++i) {
        const double m = test_support::uniform(random, -1e3, 1e3);
        slopes.push_back(m);
        intercepts.push_back(c.all_visible ? -m * m : test_support::uniform(random, -1e3, 1e3));
    }
    for (const auto &[index, value] : c.slopes) {
        slopes[index] = value;
    }
    for (const auto &[index, value] : c.intercepts) {
        intercepts[index] = value;
    }
    for (const unsigned threads : {1u, 8u}) {
        EXPECT_EQ(std::string("upper_envelope: ") + c.message, invalid_argument_of([&] {
                      hidden_lines::upper_envelope(slopes, intercepts, threads);
                  }))
            << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LateFaultTable, ::testing::ValuesIn(late_fault_cases), case_name);

} // namespace
