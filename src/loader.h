#ifndef HIDDEN_LINES_LOADER_H
#define HIDDEN_LINES_LOADER_H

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

// The input file when the command line names none, relative to the working directory.
constexpr const char *default_input_path = "../data/data.csv";

// Where the input file comes from: the default path, or a path named on the command line, "-"
// standing for standard input.
struct InputSource {
    std::string path;
    bool named = false;
};

// Which envelope a problem is for; of the lines with one slope it keeps the highest for the
// upper envelope and the lowest for the lower one.
enum class Side { upper, lower };

// Reads a whole file; a file that cannot be opened or read gives no text.
std::string read_file(const char *path);

// Reads the text of the input. The default path follows read_file; a named file or standard
// input that cannot be read throws std::runtime_error "cannot read NAME: REASON".
std::string read_input(const InputSource &source);

// Reads every pair of the text of an input file after its header line, in file order, each a
// line numbered through Line::set_id. Throws CsvError.
std::vector<Line> parse_pairs(std::string_view text);

// Keeps one line per slope, sorted by slope: for the upper side the one that a walk in file
// order keeps when it takes each later line with a greater intercept; for the lower side the
// same walk over the lines reflected in the x axis.
std::vector<Line> unique_by_slope(std::vector<Line> lines, Side side = Side::upper);

// Reads the lines held in the text of an input file: the pairs after the header line,
// numbered through Line::set_id, one line per slope, sorted by slope. Throws CsvError.
std::vector<Line> parse_lines(std::string_view text, Side side = Side::upper);

// Reflects the lines in the x axis, y = -slope * x - ycept, in place; the intervals stay.
void reflect(std::vector<Line> &lines);

#endif
