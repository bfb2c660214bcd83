#ifndef HIDDEN_LINES_TESTS_SOLVER_CHECKS_H
#define HIDDEN_LINES_TESTS_SOLVER_CHECKS_H

#include "hidden_lines/envelope.h"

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

// The lines of a problem as the API takes them.
struct Lines {
    std::vector<double> slopes;
    std::vector<double> intercepts;
};

// The lines written down by a test as the API takes them, the position of each its index.
Lines lines_of(const std::vector<Given> &given);

// True when two doubles are the same value with the same sign, so -0 differs from 0.
bool identical(double a, double b);

// Compares two lists of intervals exactly, signs of zeros included: "" when they are the same,
// else both lists.
std::string interval_difference(const std::vector<Visible> &expected,
                                const std::vector<Visible> &actual);

// The exact solution of lines with finite, strictly increasing slopes and finite intercepts,
// by rational arithmetic over all crossings: every line that is uppermost at some x, at one
// point only included, in order, the first from -MAX and the last to MAX. Each boundary is the
// crossing of its two lines rounded to the nearest double (the largest double beyond it); where
// their intercepts are equal it is a zero, negative when the two are neighbours in the input
// and positive otherwise.
std::vector<Visible> exact_solution(const std::vector<Given> &sorted);

// Checks, for any number of lines with finite, strictly increasing slopes and finite intercepts
// whose solution is a subsequence of them by id, that it is exact_solution's, by rational
// arithmetic in a number of steps linear in the lines: no line of it is below the crossing of its
// two neighbours, every line left out is below the crossing of the two kept around it, and every
// boundary is exact_solution's. "" when it is, else the fault.
std::string exact_fault(const std::vector<Given> &sorted, const std::vector<Visible> &solution);

// The exact upper envelope of lines with finite slopes and intercepts in any order (repeated
// slopes allowed), as the report shows it: the pieces of exact_solution whose two ends differ.
// Of lines with the same slope the highest is taken, of coinciding lines the one given first.
std::vector<Visible> exact_envelope(const std::vector<Given> &given);

// A segment from (x0, y0) to (x1, y1), as a test writes it down.
struct GivenSegment {
    double x0;
    double y0;
    double x1;
    double y1;
};

// The exact envelope of segments as the contract of upper_envelope_of_segments and
// lower_envelope_of_segments says, by rational arithmetic over all candidates: every endpoint's
// x and every crossing of two segments, the uppermost (lowermost) segment decided at the middle
// of each two consecutive candidates, of equal ones the smaller index, those stretches merged
// into maximal pieces, their ends rounded to the nearest double, the pieces left empty dropped
// (those of one segment on either side of one made one) and each height the exact one at the
// rounded end rounded once. Time cubic in the segments.
std::vector<hidden_lines::SegmentPiece>
exact_segment_envelope(const std::vector<GivenSegment> &segments, hidden_lines::Side side);

// Compares two envelopes of segments bit for bit: "" when they are the same, else both.
std::string segment_piece_difference(const std::vector<hidden_lines::SegmentPiece> &expected,
                                     const std::vector<hidden_lines::SegmentPiece> &actual);

#endif
