#ifndef HIDDEN_LINES_HIDDEN_LINES_H
#define HIDDEN_LINES_HIDDEN_LINES_H

#include "Line.h"
#include "envelope_solver.h"
#include "loader.h"
#include "report.h"

#include <vector>

// The problem: the distinct lines of the input file, sorted by increasing slope. A thin facade
// over the loader, the envelope solver and the report.
class HL {
public:
    HL();

    // Reads the input file, prints the sorted lines and returns them with open intervals.
    // Ends the process with status 255 when the file is malformed.
    std::vector<Line> construct_HWprob();

    // A copy of the problem's lines.
    std::vector<Line> get_lines() const;

    // The upper envelope of slope-sorted lines with distinct slopes, each with the fully open
    // interval that get_lines gives (other intervals give wrong results): the lines uppermost
    // somewhere, each with the interval on which it is. A two-line argument gets its intervals
    // set in place. hidden_lines::upper_envelope takes lines in any order, with no such setup.
    std::vector<Line> gen_sol(std::vector<Line> &input);

    // Shows the problem and the solution in two gnuplot windows, prints every visible line
    // of the solution with its interval, and waits for ENTER.
    void print_sol(const std::vector<Line> &solution);

private:
    std::vector<Line> lines;
};

#endif
