#ifndef HIDDEN_LINES_ENVELOPE_SOLVER_H
#define HIDDEN_LINES_ENVELOPE_SOLVER_H

#include "Line.h"

#include <vector>

// The upper envelope of slope-sorted lines with distinct slopes and fully open intervals: the
// lines uppermost somewhere, each with the interval on which it is. A two-line argument gets
// its intervals set in place; any other is left alone.
std::vector<Line> solve_envelope(std::vector<Line> &input);

// Joins the solutions of a lower and an upper half of slope-sorted lines.
std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper);

// Drops the lines that no longer show after a join and sets the boundaries around them.
// The working lines lose their first two and some get a new vis_start.
std::vector<Line> remove_invis(std::vector<Line> &working);

#endif
