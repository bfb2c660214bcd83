#include "run/HiddenLines.h"
#include "solver_checks.h"
#include "solver_line_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

using test_support::case_name;
using test_support::NamedCase;
using test_support::uniform;

// Solves lines, leaving the caller's copy alone.
std::vector<Line> solve(std::vector<Line> lines) {
    return solve_envelope(lines);
}

// A problem object read from a directory that holds no input file, for its gen_sol.
HL &empty_problem() {
    static HL problem = [] {
        char here[4096];
        char empty[] = "/tmp/hidden_lines_testXXXXXX";
        if (getcwd(here, sizeof here) == nullptr || mkdtemp(empty) == nullptr ||
            chdir(empty) != 0) {
            throw std::runtime_error("cannot enter an empty directory");
        }
        HL made;
        if (chdir(here) != 0 || rmdir(empty) != 0) {
            throw std::runtime_error("cannot leave the empty directory");
        }
        return made;
    }();
    return problem;
}

struct SolverCase : NamedCase {
    std::vector<Given> lines;
    std::vector<Visible> solution;
};

const SolverCase solver_cases[] = {
    {"empty", {}, {}},
    {"one_line", {{1, 2.5, -1}}, {{1, -MAX, MAX}}},
    {"two_lines", {{1, -1, 2}, {2, 1, 0}}, {{1, -MAX, 1}, {2, 1, MAX}}},
    {"two_lines_below_one_another_both_stay",
     {{1, -1, -50}, {2, 1, 50}},
     {{1, -MAX, -50}, {2, -50, MAX}}},
    {"two_lines_through_origin_negative_zero",
     {{1, -1, 0}, {2, 1, 0}},
     {{1, -MAX, -0.0}, {2, -0.0, MAX}}},
    {"dropped_middle_leaves_positive_zero",
     {{1, -1, 0}, {2, 0, -5}, {3, 1, 0}},
     {{1, -MAX, 0.0}, {3, 0.0, MAX}}},
    {"three_lines_right_of_origin",
     {{1, -1, 3}, {2, 0, 1}, {3, 1, -3}},
     {{1, -MAX, 2}, {2, 2, 4}, {3, 4, MAX}}},
    {"worked_example",
     {{1, -2, 0}, {2, -1, -5}, {3, 1, 3}, {4, 2, -3}},
     {{1, -MAX, -1}, {3, -1, 6}, {4, 6, MAX}}},
    {"triple_point_keeps_middle_empty",
     {{1, -1, 2}, {2, 0, 1}, {3, 1, 0}},
     {{1, -MAX, 1}, {2, 1, 1}, {3, 1, MAX}}},
    {"quadruple_point_keeps_two_empty",
     {{1, -1, 2}, {2, 0, 1}, {3, 1, 0}, {4, 2, -1}},
     {{1, -MAX, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, MAX}}},
    {"parabola_tangents_all_visible",
     {{1, 0, 0}, {2, 1, -1}, {3, 2, -4}, {4, 3, -9}},
     {{1, -MAX, 1}, {2, 1, 3}, {3, 3, 5}, {4, 5, MAX}}},
    // Five lines split 2 + 3 and the upper three 1 + 2; the hidden fourth line sits in the
    // larger half, the hidden second in the smaller.
    {"five_lines_split_two_and_three",
     {{1, -2, 0}, {2, -1, -10}, {3, 0, 4}, {4, 1, -10}, {5, 2, 0}},
     {{1, -MAX, -2}, {3, -2, 2}, {5, 2, MAX}}},
    {"ids_travel_with_their_lines",
     {{7, -1, 0}, {3, 0, -1}, {9, 1, 0}},
     {{7, -MAX, 0.0}, {9, 0.0, MAX}}},
};

class SolverTable : public ::testing::TestWithParam<SolverCase> {};

TEST_P(SolverTable, GivesTheExactIntervals) {
    const std::vector<Line> input = make_lines(GetParam().lines);
    const std::vector<Line> solution = solve(input);
    EXPECT_EQ("", interval_difference(GetParam().solution, intervals_of(solution)));
    EXPECT_EQ("", solution_fault(input, solution));
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverTable, ::testing::ValuesIn(solver_cases), case_name);

// gen_sol is solve_envelope: the same solution, and only a two-line argument changed.
TEST(GenSol, IsSolveEnvelopeAndChangesOnlyATwoLineArgument) {
    HL &problem = empty_problem();
    std::vector<Line> pair = make_lines({{1, -1, 2}, {2, 1, 0}});
    std::vector<Line> pair_copy = pair;
    EXPECT_EQ("", interval_difference(intervals_of(solve_envelope(pair_copy)),
                                      intervals_of(problem.gen_sol(pair))));
    EXPECT_EQ("", interval_difference({{1, -MAX, 1}, {2, 1, MAX}}, intervals_of(pair)));

    std::vector<Line> four = make_lines({{1, -2, 0}, {2, -1, -5}, {3, 1, 3}, {4, 2, -3}});
    std::vector<Line> four_copy = four;
    EXPECT_EQ("", interval_difference(intervals_of(solve_envelope(four_copy)),
                                      intervals_of(problem.gen_sol(four))));
    EXPECT_EQ("",
              interval_difference({{1, -MAX, MAX}, {2, -MAX, MAX}, {3, -MAX, MAX}, {4, -MAX, MAX}},
                                  intervals_of(four)));
}

TEST(Merge, JoinsTheWorkedExampleHalves) {
    std::vector<Line> lower = make_lines({{1, -2, 0}, {2, -1, -5}});
    std::vector<Line> upper = make_lines({{3, 1, 3}, {4, 2, -3}});
    const std::vector<Line> joined = merge(solve_envelope(lower), solve_envelope(upper));
    EXPECT_EQ("",
              interval_difference({{1, -MAX, -1}, {3, -1, 6}, {4, 6, MAX}}, intervals_of(joined)));
}

TEST(RemoveInvis, ReturnsTheKeptLinesAndChangesItsArgument) {
    // The working array of the worked example's join, as merge hands it over: the last lower
    // line cut where the first upper line rises above it.
    std::vector<Line> working = make_lines({{1, -2, 0}, {2, -1, -5}, {3, 1, 3}, {4, 2, -3}});
    const std::vector<Visible> intervals = {{1, -MAX, 5}, {2, 5, -4}, {3, -4, 6}, {4, 6, MAX}};
    for (std::size_t i = 0; i < working.size(); ++i) {
        working[i].set_vis_start(intervals[i].start);
        working[i].set_vis_end(intervals[i].end);
    }
    const std::vector<Line> kept = remove_invis(working);
    EXPECT_EQ("",
              interval_difference({{1, -MAX, -1}, {3, -1, 6}, {4, 6, MAX}}, intervals_of(kept)));
    EXPECT_EQ("", interval_difference({{3, -1, 6}, {4, 6, MAX}}, intervals_of(working)));
}

// Random problems of small integers, read the way the program reads them, against the exact
// envelope: slopes repeat often, many lines cross at one point and intercepts tie.
TEST(SolverProperty, MatchesTheExactEnvelope) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        const int count = std::uniform_int_distribution<int>(0, 12)(random);
        const int spread = std::uniform_int_distribution<int>(1, 6)(random);
        std::uniform_int_distribution<int> number(-spread, spread);
        const bool through_one_point = round % 4 == 0;
        std::vector<Given> given;
        std::ostringstream csv;
        csv << "slope,ycept\n";
        for (int i = 0; i < count; ++i) {
            const int slope = number(random);
            // Lines through (1, 2) have the intercept 2 - slope.
            const int ycept = through_one_point && i % 2 == 0 ? 2 - slope : number(random);
            given.push_back({i + 1, double(slope), double(ycept)});
            csv << slope << "," << ycept << "\n";
        }
        Line::current_id = 1;
        std::vector<Line> input = parse_lines(csv.str());
        for (Line &line : input) {
            line.set_vis_start(-MAX);
            line.set_vis_end(MAX);
        }
        const std::vector<Line> solution = solve(input);
        ASSERT_EQ("", solution_fault(input, solution)) << csv.str();
        std::vector<Visible> shown;
        for (const Visible &v : intervals_of(solution)) {
            if (!(v.start == v.end)) {
                shown.push_back(v);
            }
        }
        const std::vector<Visible> exact = exact_envelope(given);
        ASSERT_EQ(exact.size(), shown.size()) << csv.str();
        for (std::size_t i = 0; i < exact.size(); ++i) {
            ASSERT_EQ(exact[i].id, shown[i].id) << csv.str();
            ASSERT_EQ(exact[i].start, shown[i].start) << csv.str();
            ASSERT_EQ(exact[i].end, shown[i].end) << csv.str();
        }
    }
}

// Nearly degenerate problems: every line kept and every boundary as in exact arithmetic.

// Lines through (x0, y0), ids 1 to n by slope, each intercept the nearest double to
// y0 - slope * x0 moved by `nudges[i]` doubles, or by `offsets[i]` when that is not zero.
std::vector<Given> through_point(double x0, double y0, const std::vector<double> &slopes,
                                 const std::vector<int> &nudges,
                                 const std::vector<double> &offsets = {}) {
    std::vector<Given> lines;
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        double ycept = y0 - slopes[i] * x0;
        for (int n = 0; n < std::abs(nudges[i]); ++n) {
            ycept = std::nextafter(ycept, nudges[i] > 0 ? MAX : -MAX);
        }
        if (i < offsets.size()) {
            ycept += offsets[i];
        }
        lines.push_back({static_cast<std::int32_t>(i + 1), slopes[i], ycept});
    }
    return lines;
}

struct ExactCase : NamedCase {
    std::vector<Given> lines;
    std::vector<Visible> solution = {}; // empty: exact_solution's alone
};

const ExactCase exact_cases[] = {
    // Printed a backwards interval for line 2, hidden everywhere: line 1 up to x = 1e6, then
    // line 3.
    {"nearly_parallel_pair_hides_the_middle",
     {{1, -1, 999999}, {2, 0, -1}, {3, 1e-17, -1}},
     {{1, -MAX, 1000000}, {3, 1000000, MAX}}},
    // Kept line 2 with a backwards interval: line 3 rises above line 1 before line 2 does.
    {"third_line_rises_first",
     {{1, -9.36051920495, 64.33117254987},
      {2, 1.647676897666308, -18.15612245120069},
      {3, 1.6497463063425482, -18.171629072118726}},
     {{1, -MAX, 7.4932617689710303}, {3, 7.4932617689710303, MAX}}},
    // Dropped line 2, uppermost on 375 doubles.
    {"middle_line_visible_on_375_doubles",
     {{1, -1.024290039355417, 8.02129225678945},
      {2, 9.92229745731651, -18.413354204061754},
      {3, 9.939789726065761, -18.45559585611316}},
     {{1, -MAX, 2.4148755462730356},
      {2, 2.4148755462730356, 2.4148755462732026},
      {3, 2.4148755462732026, MAX}}},
    {"through_one_point_exactly", through_point(0.1, 0.3, {-3, -1, 0.5, 2, 7}, {0, 0, 0, 0, 0})},
    {"through_one_point_middle_up_one_ulp",
     through_point(0.1, 0.3, {-3, -1, 0.5, 2, 7}, {0, 0, 1, 0, 0})},
    {"through_one_point_middle_down_one_ulp",
     through_point(0.1, 0.3, {-3, -1, 0.5, 2, 7}, {0, 0, -1, 0, 0})},
    {"through_one_point_alternating_ulps",
     through_point(-7.3, 1e3, {-5e3, -2, -1e-3, 3e-2, 4, 9e5}, {1, -1, 1, -1, 1, -1})},
    {"through_one_point_perturbed_by_a_billionth",
     through_point(2.5, -1.25, {-4, -3, -2.5, 1, 1.5, 8}, {0, 0, 0, 0, 0, 0},
                   {1e-9, -1e-9, 1e-9, 1e-9, -1e-9, 0})},
    // Two nearly parallel pairs that cross within a few doubles of a third line.
    {"nearly_parallel_pairs_near_a_third_line",
     {{1, -1, 1},
      {2, 0.3, 0.7},
      {3, std::nextafter(0.3, 1.0), 0.7 - 3e-17},
      {4, 0.6, 0.4},
      {5, std::nextafter(0.6, 1.0), std::nextafter(0.4, 0.0)}}},
    {"mixed_magnitudes", {{1, -1e136, -1e-76}, {2, 0, 0}, {3, 2e94, 1e-111}}},
    {"mixed_magnitudes_with_tiny_slopes",
     {{1, -1e-300, 1e300}, {2, -4.9e-324, 1e300}, {3, 0, 1e300}, {4, 1e-308, -1e-300}}},
    // Crossings beyond the largest double end at it: lines 2 and 3 are uppermost beyond it.
    {"crossings_beyond_the_largest_double",
     {{1, 0, 0}, {2, 4.9e-324, -1}, {3, 1e-323, -3}},
     {{1, -MAX, MAX}, {2, MAX, MAX}, {3, MAX, MAX}}},
    {"huge_intercepts_far_apart", {{1, -1, -1.5e308}, {2, 0, 1.7e308}, {3, 1, -1.7e308}}},
    {"subnormal_crossing", {{1, -1e300, 0}, {2, 1e300, 1e-300}}},
    // Neither difference is exact, and the crossing is subnormal: only rationals round it.
    {"subnormal_crossing_of_inexact_differences", {{1, -1e8, 1e-300}, {2, 1e-9, 1e-310}}},
    // The crossing -(2.5 + 2^-59) 2^-1074 rounds to -3 * 2^-1074; rounded to 53 bits first it
    // would be a tie, and go to -2 * 2^-1074.
    {"subnormal_crossing_rounded_once",
     {{1, 0, -0x1p-1034}, {2, 0x1p100, 0x5p-975}},
     {{1, -MAX, -0x3p-1074}, {2, -0x3p-1074, MAX}}},
};

class ExactTable : public ::testing::TestWithParam<ExactCase> {};

// solve_envelope, and merge of the solutions of the two halves, give the exact solution.
TEST_P(ExactTable, IsTheExactSolution) {
    const std::vector<Line> input = make_lines(GetParam().lines);
    const std::vector<Line> solution = solve(input);
    EXPECT_EQ("", solution_fault(input, solution));
    const std::vector<Visible> exact = exact_solution(GetParam().lines);
    EXPECT_EQ("", interval_difference(exact, intervals_of(solution)));
    if (!GetParam().solution.empty()) {
        EXPECT_EQ("", interval_difference(GetParam().solution, intervals_of(solution)));
    }
    const auto half = static_cast<std::ptrdiff_t>(input.size() / 2);
    EXPECT_EQ("", interval_difference(
                      exact, intervals_of(merge(solve({input.begin(), input.begin() + half}),
                                                solve({input.begin() + half, input.end()})))));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactTable, ::testing::ValuesIn(exact_cases), case_name);

// Random problems of a nearly degenerate kind: lines sorted by slope, ids 1 to n.
using Shape = std::vector<Given> (*)(std::mt19937_64 &random);

// Distinct slopes in [low, high), sorted.
std::vector<double> sorted_slopes(std::mt19937_64 &random, std::size_t count, double low,
                                  double high) {
    std::vector<double> slopes;
    while (slopes.size() < count) {
        while (slopes.size() < count) {
            slopes.push_back(uniform(random, low, high));
        }
        std::sort(slopes.begin(), slopes.end());
        slopes.erase(std::unique(slopes.begin(), slopes.end()), slopes.end());
    }
    return slopes;
}

std::size_t line_count(std::mt19937_64 &random) {
    return std::uniform_int_distribution<std::size_t>(3, 12)(random);
}

std::vector<Given> through_a_point_within_ulps(std::mt19937_64 &random) {
    const std::vector<double> slopes = sorted_slopes(random, line_count(random), -10, 10);
    std::vector<int> nudges;
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        nudges.push_back(std::uniform_int_distribution<int>(-1, 1)(random));
    }
    return through_point(uniform(random, -10, 10), uniform(random, -10, 10), slopes, nudges);
}

std::vector<Given> through_a_point_within_1e9(std::mt19937_64 &random) {
    const std::vector<double> slopes = sorted_slopes(random, line_count(random), -10, 10);
    std::vector<double> offsets;
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        offsets.push_back(uniform(random, -1e-9, 1e-9));
    }
    return through_point(uniform(random, -10, 10), uniform(random, -10, 10), slopes,
                         std::vector<int>(slopes.size(), 0), offsets);
}

// Pairs of slopes a few doubles apart, all lines within 1e-12 of one point.
std::vector<Given> nearly_parallel_pairs(std::mt19937_64 &random) {
    const std::size_t pairs = line_count(random) / 2;
    std::vector<double> slopes;
    for (const double slope : sorted_slopes(random, pairs, -3, 3)) {
        slopes.push_back(slope);
        slopes.push_back(slope + std::uniform_int_distribution<int>(1, 4)(random) *
                                     std::fabs(slope) * 0x1p-52);
    }
    std::sort(slopes.begin(), slopes.end());
    slopes.erase(std::unique(slopes.begin(), slopes.end()), slopes.end());
    std::vector<double> offsets;
    for (std::size_t i = 0; i < slopes.size(); ++i) {
        offsets.push_back(uniform(random, -1e-12, 1e-12));
    }
    return through_point(uniform(random, -2, 2), uniform(random, -2, 2), slopes,
                         std::vector<int>(slopes.size(), 0), offsets);
}

// Slopes and intercepts of any sign and of magnitudes 10^e, e uniform in [low, high), some
// zero.
std::vector<Given> magnitudes_between(std::mt19937_64 &random, double low, double high) {
    const auto number = [&] { return test_support::any_magnitude(random, low, high); };
    std::vector<double> slopes;
    for (std::size_t i = line_count(random); i > 0; --i) {
        slopes.push_back(number());
    }
    std::sort(slopes.begin(), slopes.end());
    slopes.erase(std::unique(slopes.begin(), slopes.end()), slopes.end());
    std::vector<Given> lines;
    for (const double slope : slopes) {
        lines.push_back({static_cast<std::int32_t>(lines.size() + 1), slope, number()});
    }
    return lines;
}

std::vector<Given> mixed_magnitudes(std::mt19937_64 &random) {
    return magnitudes_between(random, -150, 150);
}

// Crossings that overflow, underflow and are subnormal.
std::vector<Given> extreme_magnitudes(std::mt19937_64 &random) {
    return magnitudes_between(random, -323, 308.25);
}

// Every intercept subnormal, the slopes moderate: the solver scales the intercepts up.
std::vector<Given> subnormal_intercepts(std::mt19937_64 &random) {
    std::vector<Given> lines = magnitudes_between(random, -2, 3);
    for (Given &g : lines) {
        g.ycept = test_support::any_magnitude(random, -323.3, -308);
    }
    return lines;
}

// Every value subnormal or of the least normal magnitudes.
std::vector<Given> tiny_magnitudes(std::mt19937_64 &random) {
    return magnitudes_between(random, -323.3, -300);
}

// Every value near the largest double, whose differences and products overflow.
std::vector<Given> near_the_largest(std::mt19937_64 &random) {
    return magnitudes_between(random, 306, 308.25);
}

// Lines through a point within ulps, every value times a power of two: exact, so that the
// orientations are those of the unscaled lines, nearly zero.
std::vector<Given> through_a_point_scaled(std::mt19937_64 &random) {
    const int exponent = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? -1000 : 1000;
    std::vector<Given> lines = through_a_point_within_ulps(random);
    for (Given &g : lines) {
        g.slope = std::ldexp(g.slope, exponent);
        g.ycept = std::ldexp(g.ycept, exponent);
    }
    return lines;
}

struct ShapeCase : NamedCase {
    Shape make;
};

const ShapeCase shapes[] = {
    {"through_a_point_within_ulps", through_a_point_within_ulps},
    {"through_a_point_within_a_billionth", through_a_point_within_1e9},
    {"nearly_parallel_pairs", nearly_parallel_pairs},
    {"mixed_magnitudes", mixed_magnitudes},
    {"extreme_magnitudes", extreme_magnitudes},
    {"subnormal_intercepts", subnormal_intercepts},
    {"tiny_magnitudes", tiny_magnitudes},
    {"near_the_largest", near_the_largest},
    {"through_a_point_scaled", through_a_point_scaled},
};

class ExactProperty : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExactProperty, MatchesTheExactSolution) {
    std::mt19937_64 random(20240917);
    for (int round = 0; round < 400; ++round) {
        const std::vector<Given> given = GetParam().make(random);
        const std::vector<Line> input = make_lines(given);
        const std::vector<Line> solution = solve(input);
        std::ostringstream lines;
        lines.precision(17);
        for (const Given &g : given) {
            lines << g.slope << "," << g.ycept << "\n";
        }
        ASSERT_EQ("", solution_fault(input, solution)) << lines.str();
        ASSERT_EQ("", interval_difference(exact_solution(given), intervals_of(solution)))
            << lines.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExactProperty, ::testing::ValuesIn(shapes), case_name);

// Many lines, solved in blocks that are joined and, from some size on, on several threads:
// integer lines through one point, all kept, then lines through nearly one point, then
// tangents of a parabola with some pushed below it. Ids 1 to n by slope.
std::vector<Line> many_nearly_degenerate_lines(std::size_t count) {
    std::mt19937_64 random(20240918);
    std::vector<Given> given;
    for (std::size_t i = 0; i < count; ++i) {
        const double k = static_cast<double>(i);
        const auto id = static_cast<std::int32_t>(i + 1);
        const std::size_t third = i * 3 / count;
        if (third == 0) {
            given.push_back({id, k - 1e6, 2 - (k - 1e6)}); // through (1, 2)
        } else if (third == 1) {
            const double slope = k / static_cast<double>(count);
            double ycept = 0.3 - slope / 3;
            if (random() % 2 == 0) {
                ycept = std::nextafter(ycept, random() % 2 == 0 ? MAX : -MAX);
            }
            given.push_back({id, slope, ycept});
        } else {
            const double slope = k;
            const double drop = random() % 2 == 0 ? 0 : uniform(random, 0, 1e3);
            given.push_back({id, slope, -slope * slope / 4 - drop});
        }
    }
    return make_lines(given);
}

// Solves lines on the given number of threads, leaving the caller's copy alone.
std::vector<Line> solve_on_threads(std::vector<Line> lines, unsigned threads) {
    return solve_envelope(lines, Side::upper, threads);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct DoublesCase : NamedCase {
    std::vector<Given> lines;
    std::vector<Visible> solution;
};

// Lines with a NaN or an infinity are solved in double arithmetic, each crossing
// (bq - bp) / (mp - mq) and each test a comparison of two crossings; the intervals below are
// worked out by hand from those rules, step by step of the divide and conquer.
const std::vector<DoublesCase> doubles_cases = {
    // 2 and 3 meet at (0 - inf) / (0 - 1) = inf, 1 and 2 at (inf - 0) / (-1 - 0) = -inf; 2 is
    // kept since its crossing with 1, -inf, is not beyond that of 3 with 1, 0.
    {"infinite_intercept_in_the_middle",
     {{1, -1, 0}, {2, 0, inf}, {3, 1, 0}},
     {{1, -MAX, -inf}, {2, -inf, inf}, {3, inf, MAX}}},
    // Every crossing with 2 is NaN: no cut, no line dropped, 2 gets NaN for an end.
    {"nan_intercept_in_the_middle",
     {{1, -1, 0}, {2, 0, nan}, {3, 1, 0}},
     {{1, -MAX, MAX}, {2, -MAX, nan}, {3, nan, MAX}}},
    // 1 and 2 meet at 0 / -inf = -0, 2 and 3 at -1, 3 and 4 at 1; 2 stays since its crossing
    // with 1, 0 / inf = 0, is not beyond that of 3 with 1, -1 / inf = -0.
    {"infinite_slope_first",
     {{1, -inf, 0}, {2, 0, 0}, {3, 1, 1}, {4, 2, 0}},
     {{1, -MAX, -0.0}, {2, -0.0, -1}, {3, -1, 1}, {4, 1, MAX}}},
    // 2 meets 1 at 10, but 3 meets 1 at -inf, before: 2 is dropped and 1 ends at -inf.
    {"infinite_intercept_hides_a_line",
     {{1, 0, 0}, {2, 1, -10}, {3, 2, inf}},
     {{1, -MAX, -inf}, {3, -inf, MAX}}},
};

class DoubleArithmetic : public ::testing::TestWithParam<DoublesCase> {};

TEST_P(DoubleArithmetic, GivesTheHandCheckedIntervalsOnAnyThreads) {
    const DoublesCase &c = GetParam();
    for (const unsigned threads : {1u, 7u}) {
        EXPECT_EQ("", interval_difference(
                          c.solution, intervals_of(solve_on_threads(make_lines(c.lines), threads))))
            << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleArithmetic, ::testing::ValuesIn(doubles_cases), case_name);

// Lines with a NaN or an infinity anywhere among many blocks are solved in double arithmetic
// whatever the number of threads: the same intervals on one thread and on seven.
TEST(NotFiniteLines, GiveTheSameAnswerOnAnyThreads) {
    std::mt19937_64 random(20240920);
    const double odd_values[] = {inf, -inf, nan};
    for (const std::size_t count : {5, 40, 5000, 300000}) {
        std::vector<Given> given;
        const std::vector<double> slopes = sorted_slopes(random, count, -100, 100);
        for (const double slope : slopes) {
            given.push_back({static_cast<std::int32_t>(given.size() + 1), slope,
                             uniform(random, -1, 1) - slope * slope / 4});
        }
        Given &odd = given[random() % count];
        odd.ycept = odd_values[random() % 3];
        if (random() % 2 == 0) {
            given.front().slope = -inf;
        }
        const std::vector<Line> input = make_lines(given);
        EXPECT_EQ("", interval_difference(intervals_of(solve_on_threads(input, 1)),
                                          intervals_of(solve_on_threads(input, 7))))
            << count << " lines, line " << odd.id << " with intercept " << odd.ycept;
    }
}

// Tangents of a parabola, about half of them pushed below it, with every slope times
// 2^m_exponent and every intercept times 2^b_exponent (rounded where that underflows).
std::vector<Given> scaled_parabola(std::mt19937_64 &random, std::size_t count, int m_exponent,
                                   int b_exponent) {
    std::vector<Given> given;
    for (const double slope : sorted_slopes(random, count, -100, 100)) {
        const double below = random() % 2 == 0 ? 0 : uniform(random, 0, 10);
        given.push_back({static_cast<std::int32_t>(given.size() + 1), std::ldexp(slope, m_exponent),
                         std::ldexp(-slope * slope / 4 - below, b_exponent)});
    }
    return given;
}

struct MagnitudeCase : NamedCase {
    int m_exponent;
    int b_exponent;
    double second_intercept; // NaN: as made
};

// Lines far beyond the sample that the solver's scale comes from have values that the scale
// would round: it solves them unscaled.
const MagnitudeCase magnitude_cases[] = {
    {"subnormal_intercepts", 0, -1060, nan},
    {"tiny", -1000, -1010, nan},
    {"huge", 900, 1000, nan},
    {"near_the_largest", 1010, 1010, nan},
    {"a_subnormal_left_out_of_the_sample", 1010, 1010, 0x1p-1070},
};

class LargeMagnitudes : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P(LargeMagnitudes, GiveTheExactSolutionBitForBitOnAnyThreads) {
    std::mt19937_64 random(20261230);
    const MagnitudeCase &c = GetParam();
    std::vector<Given> given = scaled_parabola(random, 200000, c.m_exponent, c.b_exponent);
    if (!std::isnan(c.second_intercept)) {
        given[1].ycept = c.second_intercept;
    }
    const std::vector<Line> input = make_lines(given);
    const std::vector<Line> one = solve_on_threads(input, 1);
    ASSERT_EQ("", solution_fault(input, one));
    ASSERT_EQ("", exact_fault(input, one));
    EXPECT_EQ("", interval_difference(intervals_of(one), intervals_of(solve_on_threads(input, 7))));
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeMagnitudes, ::testing::ValuesIn(magnitude_cases), case_name);

TEST(SolverThreads, GiveTheExactSolutionBitForBitOnAnyCount) {
    const std::vector<Line> input = many_nearly_degenerate_lines(700000);
    const std::vector<Line> one = solve_on_threads(input, 1);
    ASSERT_EQ("", solution_fault(input, one));
    ASSERT_EQ("", exact_fault(input, one));
    for (const unsigned threads : {2u, 7u, 0u}) {
        EXPECT_EQ("", interval_difference(intervals_of(one),
                                          intervals_of(solve_on_threads(input, threads))))
            << threads << " threads";
    }
}

} // namespace
