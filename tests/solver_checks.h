#ifndef HIDDEN_LINES_TESTS_SOLVER_CHECKS_H
#define HIDDEN_LINES_TESTS_SOLVER_CHECKS_H

#include "base/Line.h"
#include "run/HiddenLines.h"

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

// Lines with the ids given, each with the fully open interval the solver expects.
std::vector<Line> make_lines(const std::vector<Given> &given);

// The lines of a problem as the API takes them.
struct Lines {
    std::vector<double> slopes;
    std::vector<double> intercepts;
};

// The lines written down by a test as the API takes them, the position of each its index.
Lines lines_of(const std::vector<Given> &given);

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

// The exact solution of lines with finite, strictly increasing slopes and finite intercepts,
// by rational arithmetic over all crossings: every line that is uppermost at some x, at one
// point only included, in order, the first from -MAX and the last to MAX. Each boundary is the
// crossing of its two lines rounded to the nearest double (the largest double beyond it); where
// their intercepts are equal it is a zero, negative when the two are neighbours in the input
// and positive otherwise.
std::vector<Visible> exact_solution(const std::vector<Given> &sorted);

// Checks, for any number of lines with finite, strictly increasing slopes and finite intercepts
// whose solution has no solution_fault, that it is exact_solution's, by rational arithmetic in
// a number of steps linear in the lines: no line of it is below the crossing of its two
// neighbours, every line left out is below the crossing of the two kept around it, and every
// boundary is exact_solution's. "" when it is, else the fault.
std::string exact_fault(const std::vector<Line> &input, const std::vector<Line> &solution);

// The exact upper envelope of lines with finite slopes and intercepts in any order (repeated
// slopes allowed), as the report shows it: the pieces of exact_solution whose two ends differ.
// Of lines with the same slope the highest is taken, of coinciding lines the one given first.
std::vector<Visible> exact_envelope(const std::vector<Given> &given);

#endif
