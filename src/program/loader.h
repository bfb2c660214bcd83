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

// The input opened to be read block by block.
class InputStream {
public:
    // Opens the input. A named file that cannot be opened throws std::runtime_error "cannot
    // read NAME: REASON"; the default path that cannot be opened is an empty input.
    explicit InputStream(const InputSource &source);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Reads up to size bytes into buffer; 0 at the end. A named file or standard input that
    // cannot be read further throws as above; the default path then ends, as with read_file.
    std::size_t read(char *buffer, std::size_t size);

private:
    int fd = -1; // -1 once the input has ended
    bool owned;  // opened here, and to be closed here
    std::string name;
    bool quiet; // the default path: its failures end the input
};

// Converts a piece of a file, the text between two separators, exactly as strtod does, its
// errors included: throws CsvError naming the piece and its line.
double to_number(std::string_view piece, std::size_t line);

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

#endif
