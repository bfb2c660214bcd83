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

// Reads a whole file; a file that cannot be opened or read gives no text.
std::string read_file(const char *path);

// Reads the lines held in the text of an input file: the pairs after the header line,
// numbered through Line::set_id, one line per slope, sorted by slope. Throws CsvError.
std::vector<Line> parse_lines(std::string_view text);

// Reads the body of an input file, the text after its header line, in blocks that may end
// anywhere: cuts it into pieces at commas and line ends, skips empty pieces, converts the others
// as strtod does, and takes the numbers two at a time, slope first, as lines numbered through
// Line::set_id in file order.
class BodyReader {
public:
    // Reserves room for the number of pairs given.
    explicit BodyReader(std::size_t expected_pairs = 0);

    // Reads the next block. Throws CsvError at the first piece that is no number.
    void read(std::string_view block);

    // The lines completed since the last call, in file order.
    std::vector<Line> take_lines();

    // Ends the body: reads its last piece, then throws CsvError for a slope that is NaN or a
    // slope without intercept.
    void finish();

private:
    void add(double number);

    std::vector<Line> lines;
    std::string cut;      // the start of a piece that the end of the last block cut
    std::size_t line = 2; // the line of the file that is being read, the header being line 1
    bool have_slope = false;
    double slope = 0.0;
    std::size_t slope_line = 0;
    std::size_t nan_slope_line = 0; // 0 while no complete pair has a NaN slope
};

// Keeps one line per slope, sorted by slope: of lines with equal slopes the one that a walk in
// file order (by id) keeps when it takes each later line with a greater intercept. That is the
// first line of the slope when its intercept is NaN, and otherwise the first of those with the
// greatest intercept that is no NaN.
std::vector<Line> unique_by_slope(std::vector<Line> lines);

#endif
