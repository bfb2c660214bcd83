/*
 * Checks the solver that finds which lines are visible from above, and over which x interval. A
 * table of problems worked by hand goes through solve, and each answer is compared with the
 * expected intervals and then checked against its input. Separate tests pin down what gen_sol,
 * merge and remove_invis do to the vectors passed to them. The last test solves random problems
 * and demands the same pieces as exact_envelope.
 */
#include "HiddenLines.h"
#include "solver_checks.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// Solves lines with the solver of an empty problem.
std::vector<Line> solve(std::vector<Line> lines) {
    // gen_sol can write into its argument, so lines is taken by value: callers still hold their
    // untouched input for solution_fault.
    return empty_problem().gen_sol(lines);
}

struct SolverCase {
    const char *name;
    std::vector<Given> lines;
    // Runs from left to right. A hidden line is left out, while a line visible at a single point
    // stays with start equal to end.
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

// Names a case by its name in test output.
void PrintTo(const SolverCase &c, std::ostream *out) {
    *out << c.name;
}

class SolverTable : public ::testing::TestWithParam<SolverCase> {};

TEST_P(SolverTable, GivesTheExactIntervals) {
    const std::vector<Line> input = make_lines(GetParam().lines);
    const std::vector<Line> solution = solve(input);
    EXPECT_EQ("", interval_difference(GetParam().solution, intervals_of(solution)));
    EXPECT_EQ("", solution_fault(input, solution));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SolverTable, ::testing::ValuesIn(solver_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GenSol, ChangesOnlyATwoLineArgumentInPlace) {
    HL &problem = empty_problem();
    std::vector<Line> pair = make_lines({{1, -1, 2}, {2, 1, 0}});
    problem.gen_sol(pair);
    EXPECT_EQ("", interval_difference({{1, -MAX, 1}, {2, 1, MAX}}, intervals_of(pair)));

    std::vector<Line> four = make_lines({{1, -2, 0}, {2, -1, -5}, {3, 1, 3}, {4, 2, -3}});
    problem.gen_sol(four);
    EXPECT_EQ("",
              interval_difference({{1, -MAX, MAX}, {2, -MAX, MAX}, {3, -MAX, MAX}, {4, -MAX, MAX}},
                                  intervals_of(four)));
}

TEST(Merge, JoinsTheWorkedExampleHalves) {
    HL &problem = empty_problem();
    std::vector<Line> lower = make_lines({{1, -2, 0}, {2, -1, -5}});
    std::vector<Line> upper = make_lines({{3, 1, 3}, {4, 2, -3}});
    const std::vector<Line> joined = merge(problem.gen_sol(lower), problem.gen_sol(upper));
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
        // A small spread forces repeats: with spread 1 there are only three slopes for up to 12
        // lines.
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
        // Restarts the numbering so that parsed ids match the i + 1 stored in given; otherwise
        // they would run on from round to round.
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
            // Drops lines seen at one point only, which the exact envelope does not list.
            if (!(v.start == v.end)) {
                shown.push_back(v);
            }
        }
        const std::vector<Visible> exact = exact_envelope(given);
        // The sizes must agree first, since the loop indexes shown by the length of exact.
        ASSERT_EQ(exact.size(), shown.size()) << csv.str();
        for (std::size_t i = 0; i < exact.size(); ++i) {
            ASSERT_EQ(exact[i].id, shown[i].id) << csv.str();
            // Compared without tolerance, though 0.0 and -0.0 count as equal here.
            ASSERT_EQ(exact[i].start, shown[i].start) << csv.str();
            ASSERT_EQ(exact[i].end, shown[i].end) << csv.str();
        }
    }
}

} // namespace
