#ifndef HIDDEN_LINES_REPORT_H
#define HIDDEN_LINES_REPORT_H

#include "Line.h"

#include <string_view>
#include <vector>

// Writes a line of text and a line feed to standard output and flushes it. Throws
// std::runtime_error when standard output takes no more, so that lost output is no success.
void print_line(std::string_view text);

// Prints the sorted lines between the list's opening and closing rules.
void print_sorted(const std::vector<Line> &lines);

// Shows the problem and the solution in two gnuplot windows, prints every visible line of the
// solution with its interval, and waits for ENTER.
void show_solution(const std::vector<Line> &problem, const std::vector<Line> &solution);

// Prompts for ENTER and waits for one character on standard input.
void wait_for_key();

#endif
