// HL, the hidden-lines problem of one run: its lines, its solution and its report.
#ifndef HIDDEN_LINES_HIDDEN_LINES_H
#define HIDDEN_LINES_HIDDEN_LINES_H

#include "base/Line.h"
#include "read/loader.h"
#include "report/report.h"
#include "solver.h"

#include <functional>
#include <string>
#include <vector>

// The envelope of the side of slope-sorted lines with distinct slopes and fully open intervals,
// on up to `threads` threads (0: one per core): the lines uppermost (lowermost) somewhere, each
// with the interval on which it is, by increasing x. A two-line argument gets its intervals set
// in place; any other is left alone.
std::vector<Line> solve_envelope(std::vector<Line> &input, Side side = Side::upper,
                                 unsigned threads = 0);

// Joins the solutions of a lower and an upper half of slope-sorted lines.
std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper);

// Drops the lines that no longer show after a join and sets the boundaries around them.
// The working lines lose their first two and some get a new vis_start.
std::vector<Line> remove_invis(std::vector<Line> &working);

// The problem: the distinct lines of the input file, sorted by increasing slope, and the side
// of the envelope sought. A thin facade over the loader, the envelope solver and the report.
class HL {
public:
    // The upper envelope problem of ../data/data.csv, as construct_HWprob reads it.
    HL();

    // The problem held in the text of an input file, for the given side, read by the rules;
    // of the lines with one slope it keeps the highest for the upper side and the lowest for
    // the lower one. Prints the warnings of its reading on standard error and the sorted
    // lines, or ends the process as construct_HWprob does. gen_sol solves on up to `threads`
    // threads (0: one per core).
    HL(std::string text, Side side, unsigned threads = 0, const ReadingRules &rules = {});

    // The same problem read from the input in blocks, holding no more of it than its lines.
    HL(InputStream &input, Side side, unsigned threads = 0, const ReadingRules &rules = {});

    // Reads the input file, prints the sorted lines and returns them with open intervals.
    // Ends the process with status 255 when the file is malformed.
    std::vector<Line> construct_HWprob();

    // A copy of the problem's lines.
    std::vector<Line> get_lines() const;

    // The envelope of the side of slope-sorted lines with distinct slopes, each with the fully
    // open interval that get_lines gives (other intervals give wrong results): the lines
    // uppermost (lowermost) somewhere, each with the interval on which it is, by increasing x. A
    // two-line argument gets its intervals set in place. hidden_lines::upper_envelope takes lines
    // in any order, with no such setup.
    std::vector<Line> gen_sol(std::vector<Line> &input);

    // Prints every visible line of the solution with its interval and the answers at the x
    // of the settings, and shows the problem and the solution as the settings say: by default
    // in two gnuplot windows, waiting for ENTER.
    void print_sol(const std::vector<Line> &solution, const ReportSettings &settings = {});

private:
    // The problem held in the text: printed, then returned with open intervals; its pairs
    // counted in pairs_read_.
    std::vector<Line> load(std::string text);

    // The problem of the pairs that read gives by the rules, noting its doubts: the warnings
    // and the sorted lines printed, then returned with open intervals, its pairs counted in
    // pairs_read_; a malformed input ends the process with status 255.
    std::vector<Line>
    loaded(const std::function<std::vector<Line>(const ReadingRules &, ReadingWarnings &)> &read);

    Side side_ = Side::upper;
    unsigned threads_ = 0;
    ReadingRules rules_;
    std::size_t pairs_read_ = 0; // set by loaded, before lines_ is
    std::vector<Line> lines_;
};

#endif
