#ifndef HIDDEN_LINES_HIDDEN_LINES_H
#define HIDDEN_LINES_HIDDEN_LINES_H

#include "Line.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A malformed input file. message() is the text that the program prints for it, byte for byte:
// it shows the piece at fault as it stands, so what() ends early when the piece holds a NUL.
class CsvError : public std::runtime_error {
public:
    explicit CsvError(const std::string &message) : std::runtime_error(message), text(message) {}
    const std::string &message() const { return text; }

private:
    std::string text;
};

// The problem: the distinct lines of the input file, sorted by increasing slope.
class HL {
public:
    HL();

    // Reads the input file, prints the sorted lines and returns them with open intervals.
    // Ends the process with status 255 when the file is malformed.
    std::vector<Line> construct_HWprob();

    // A copy of the problem's lines.
    std::vector<Line> get_lines() const;

    // The upper envelope of slope-sorted lines: the lines uppermost somewhere, each with
    // the interval on which it is. A two-line argument gets its intervals set in place.
    std::vector<Line> gen_sol(std::vector<Line> &input);

    // Shows the problem and the solution in two gnuplot windows, prints every visible line
    // of the solution with its interval, and waits for ENTER.
    void print_sol(const std::vector<Line> &solution);

private:
    std::vector<Line> lines;
};

// Writes a line of text and a line feed to standard output and flushes it. Throws
// std::runtime_error when standard output takes no more, so that lost output is no success.
void print_line(std::string_view text);

// Reads the lines held in the text of an input file: the pairs after the header line,
// numbered through Line::set_id, one line per slope, sorted by slope. Throws CsvError.
std::vector<Line> parse_lines(std::string_view text);

// Prompts for ENTER and waits for one character on standard input.
void wait_for_key();

// Joins the solutions of a lower and an upper half of slope-sorted lines.
std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper);

// Drops the lines that no longer show after a join and sets the boundaries around them.
// The working lines lose their first two and some get a new vis_start.
std::vector<Line> remove_invis(std::vector<Line> &working);

#endif
