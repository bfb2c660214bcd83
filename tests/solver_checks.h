#ifndef HIDDEN_LINES_TESTS_SOLVER_CHECKS_H
#define HIDDEN_LINES_TESTS_SOLVER_CHECKS_H

#include "HiddenLines.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

constexpr double MAX = std::numeric_limits<double>::max();

// A line of a problem, as a test writes it down.
struct Given {
    std::int32_t id;
    double slope;
    double ycept;
};

// A line of a solution with its interval, as a test expects it.
struct Visible {
    std::int32_t id;
    double start;
    double end;
};

// A problem object read from a directory that holds no input file, for its solver.
HL &empty_problem();

// Lines with the ids given, each with the fully open interval the solver expects.
std::vector<Line> make_lines(const std::vector<Given> &given);

// The lines of a solution with their intervals, for comparing with a table.
std::vector<Visible> intervals_of(const std::vector<Line> &solution);

// True when two doubles are the same value with the same sign, so -0 differs from 0.
bool identical(double a, double b);

// Compares two lists of intervals exactly, signs of zeros included: "" when they are the same,
// else both lists.
std::string interval_difference(const std::vector<Visible> &expected,
                                const std::vector<Visible> &actual);

// Checks what every solution of slope-sorted, fully open lines must be: a subsequence of the
// input by slope, the first and the last input line first and last with their open outer
// ends, and neighbours that share one boundary, bit for bit. "" when it is, else the fault.
std::string solution_fault(const std::vector<Line> &input, const std::vector<Line> &solution);

// The exact upper envelope of lines with small integer slopes and intercepts (repeated slopes
// allowed), by rational arithmetic over all crossings: every line uppermost on an x-interval of
// positive length, in order, with its breakpoints rounded to the nearest double. Of lines that
// coincide the one given first is named.
std::vector<Visible> exact_envelope(const std::vector<Given> &given);

#endif
