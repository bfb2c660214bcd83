// The report of a run: the text answer, the windows and the pictures.
#ifndef HIDDEN_LINES_REPORT_H
#define HIDDEN_LINES_REPORT_H

#include "base/Line.h"
#include "hidden_lines/envelope.h"
#include "read/loader.h"
#include "read/queries.h"
#include "report/views.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a run shows the problem and its solution besides its text.
enum class Views { windows, none, picture };

// The settings of a run, as the command line asks: the side it solves, how it reads its input
// and its files of x, what it reports after the solution, how it shows it, on how many threads.
struct ReportSettings {
    Views views = Views::windows; // Views::none: no gnuplot at all
    std::string picture;          // the picture file, for Views::picture
    Side side = Side::upper;      // the envelope that the solution is of
    std::vector<Query> at;        // the x at which to report the line of the envelope, in order
    ReadingRules reading;         // whether the input has a header, and whether doubts are errors
    std::optional<ViewKind> view; // unset: the envelope in a picture, the lines in windows
    std::optional<AxisRange> xrange;
    std::optional<AxisRange> yrange;
    unsigned threads = 0;       // the most threads to read, solve and draw on, 0: one per core
    std::size_t pairs_read = 0; // the pairs of the input, told in the views; 0: one a line
};

// Writes a line of text and a line feed to standard output and flushes it. Standard output
// that takes no more fails as standard_output_failed says, so that lost output is no success.
void print_line(std::string_view text);

// Prints the sorted lines between the list's opening and closing rules.
void print_sorted(const std::vector<Line> &lines);

// Prints every visible line of the solution with its interval and the answers at the x of the
// settings, and shows the problem and the solution as the settings say: by default in two
// gnuplot windows, waiting for ENTER.
void show_solution(const std::vector<Line> &problem, const std::vector<Line> &solution,
                   const ReportSettings &settings = {});

// Draws both views of the problem and its envelope side by side into the settings' picture
// file, in the settings' view, through write_picture_file. Throws std::runtime_error when
// gnuplot did not draw it whole; the file is then left as it was.
void draw_picture(const std::vector<Line> &problem, const std::vector<hidden_lines::Piece> &pieces,
                  const ReportSettings &settings);

// The gnuplot terminal that draws a picture file of the path's extension (.png, .svg or .pdf,
// in any case); nullptr for any other.
const char *picture_terminal(const std::string &path);

// Prompts for ENTER and waits for one character on standard input.
void wait_for_key();

#endif
