// The solver's checks of solver_checks.h on the program's lines: the lines of a test's table,
// their intervals, and the faults of a solution of them.
#ifndef HIDDEN_LINES_TESTS_SOLVER_LINE_CHECKS_H
#define HIDDEN_LINES_TESTS_SOLVER_LINE_CHECKS_H

#include "base/Line.h"
#include "run/HiddenLines.h"
#include "solver_checks.h"

#include <string>
#include <vector>

// Lines with the ids given, each with the fully open interval the solver expects.
std::vector<Line> make_lines(const std::vector<Given> &given);

// The lines of a solution with their intervals, for comparing with a table.
std::vector<Visible> intervals_of(const std::vector<Line> &solution);

// Checks what every solution of slope-sorted, fully open lines must be: a subsequence of the
// input by slope, the first and the last input line first and last with their open outer
// ends, and neighbours that share one boundary, bit for bit. "" when it is, else the fault.
std::string solution_fault(const std::vector<Line> &input, const std::vector<Line> &solution);

// Checks, for any number of lines with finite, strictly increasing slopes and finite intercepts
// whose solution has no solution_fault, that it is exact_solution's, by rational arithmetic in
// a number of steps linear in the lines: no line of it is below the crossing of its two
// neighbours, every line left out is below the crossing of the two kept around it, and every
// boundary is exact_solution's. "" when it is, else the fault.
std::string exact_fault(const std::vector<Line> &input, const std::vector<Line> &solution);

#endif
