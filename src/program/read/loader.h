// The loader: the input opened and read, its numbers, its doubts and its lines.
#ifndef HIDDEN_LINES_LOADER_H
#define HIDDEN_LINES_LOADER_H

#include "base/Line.h"
#include "base/side.h"
#include "read/csv_error.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The columns named on the command line to hold the slope and the intercept: each a name of
// the header or a number from 1.
struct ColumnNames {
    std::string slope;
    std::string intercept;
};

// The columns of the slope and of the intercept, from 0, when they are picked: each line of the
// body is then a row of fields cut at commas and tabs, and only those two are read.
struct Columns {
    bool picked = false;
    std::size_t slope = 0;
    std::size_t intercept = 1;
};

// A column named that the header does not hold, or the like: a usage error, told before anything
// of the body.
class ColumnsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How an input is read: whether its first line is a header to skip, whether a doubtful
// input is an error (CsvError, with the warning's words) instead of a warning, and whether a
// value that is not finite is a doubt (the text run, which solves such lines in doubles) or
// left to the caller, which refuses it.
struct ReadingRules {
    bool header = true;
    bool strict = false;
    bool not_finite_is_doubt = false;
    std::optional<ColumnNames> columns{};
};

// The columns that the rules pick in the header line given (empty without one). Throws
// ColumnsError for a name that the header does not hold, naming those it holds.
Columns picked_columns(const ReadingRules &rules, std::string_view header);

// A doubt of one kind met in reading an input: the first line it was met on (0: never met),
// the words for it there, and how many more times it was met.
struct Doubt {
    std::size_t line = 0;
    std::string words;
    std::size_t more = 0;
};

// The doubts that reading an input met, kept as data so that the readers of the pieces of one
// file, cut at line ends, can be merged in file order and told by the caller.
struct ReadingWarnings {
    Doubt text_after_number; // a piece holding text after its number, which is dropped
    Doubt not_a_pair;        // a line holding other than two numbers
    Doubt header_is_data;    // a header line of numbers alone
    Doubt no_numbers;        // an input that holds no numbers
    Doubt not_finite;        // a line holding an infinity or a NaN, told by the rules only
    bool not_finite_counts = false;
    std::size_t lines_with_numbers = 0;

    // Adds what the reader of the next piece of the file met.
    void merge(const ReadingWarnings &later);

    // One text per doubt that counts, by line: a line other than a pair counts only when more
    // than one line holds numbers, since one line of all the values is read as meant.
    std::vector<std::string> messages() const;

    // Throws the CsvError for the first doubt that counts, if any.
    void throw_first() const;
};

// Writes each warning to standard error as "Warning: TEXT", its control bytes escaped.
void print_warnings(const ReadingWarnings &warnings);

// Notes an input that holds no numbers: empty, or with the header (read by the rules) alone.
void note_no_numbers(ReadingWarnings &warnings, bool empty, bool header);

// The header line read a block at a time: no more of it is kept than check_header reads, and a
// piece of it longer than max_piece_length is refused at once, as the body's pieces are.
class HeaderLine {
public:
    // Takes the next text of the header line, up to its line end. Throws CsvError for a piece
    // too long, on line 1.
    void add(std::string_view part);

    const std::string &text() const { return text_; }

private:
    std::string text_;
    std::size_t piece_ = 0; // the length of the piece that the text so far ends in
};

// The line ends in a text: every line feed, and every carriage return, of which a line feed
// right after it is part.
std::size_t line_ends_in(std::string_view text);

// Where the header line that starts the text ends: at its line feed, or at a carriage return
// alone (the line feed of a CR LF when one follows); npos when the text ends first.
std::size_t header_end(std::string_view text);

// Throws CsvError when the first bytes of an input show UTF-16 (its byte order mark, or text
// with a NUL byte beside each character), which the input cannot be read as.
void check_encoding(std::string_view start);

// Notes a header line made of numbers alone (after the byte order mark it may start with),
// which is read as the header all the same.
void check_header(std::string_view header, ReadingWarnings &warnings);

// What a text is as a number that the input may hold, read as the loader reads a piece: a
// subnormal number as strtod gives it, a value that underflows to zero or overflows out of
// range.
enum class NumberFault { none, not_a_number, out_of_range };
struct PieceNumber {
    double value = 0.0;
    std::size_t length = 0; // the characters that the number takes, leading white space included
    NumberFault fault = NumberFault::none;
};
PieceNumber read_piece_number(std::string_view piece);

// The input file when the command line names none, relative to the working directory.
constexpr const char *default_input_path = "../data/data.csv";

// Where the input file comes from: the default path, or a path named on the command line, "-"
// standing for standard input.
struct InputSource {
    std::string path;
    bool named = false;
};

// Reads a whole file; a file that cannot be opened or read gives no text.
std::string read_file(const char *path);

// The input opened to be read block by block.
class InputStream {
public:
    // Opens the input. A named file that cannot be opened throws std::runtime_error "cannot
    // read NAME: REASON"; the default path that cannot be opened is an empty input, with that
    // reason as a warning on standard error.
    explicit InputStream(const InputSource &source);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Reads up to size bytes into buffer; 0 at the end. A named file or standard input that
    // cannot be read further throws as above; the default path then ends, with the warning.
    std::size_t read(char *buffer, std::size_t size);

    // Asks for a pipe's buffer to hold up to bytes, so that each read takes more at once and the
    // writer waits less often; as much as the system allows, and nothing for other inputs.
    void widen_pipe(std::size_t bytes);

    // The size of a named regular file, which can be read anywhere with read_at; nothing for
    // standard input, a pipe or the default path.
    std::optional<std::uint64_t> regular_size() const;

    // Reads up to size bytes at the offset into buffer, leaving the position for read as it
    // is; 0 at the end. Throws as read does for a named file. Any number of threads may call it
    // at once.
    std::size_t read_at(char *buffer, std::size_t size, std::uint64_t offset) const;

    // Sets the offset that read goes on from, in a regular file. Throws as read does.
    void seek(std::uint64_t offset);

private:
    int fd_ = -1; // -1 once the input has ended
    bool owned_;  // opened here, and to be closed here
    std::string name_;
    bool quiet_; // the default path: its failures end the input
};

// Reads every pair of the text of an input file after its header line (from its first line
// without one), in file order, each a line numbered through Line::set_id. Notes its doubts in
// the warnings when given; with ReadingRules::strict throws the first. Throws CsvError. Reads
// on up to `threads` threads (0: one per core), with the same lines, doubts and errors.
std::vector<Line> parse_pairs(std::string_view text, const ReadingRules &rules = {},
                              ReadingWarnings *warnings = nullptr, unsigned threads = 1);

// Keeps one line per slope, sorted by slope: for the upper side the one that a walk in file
// order keeps when it takes each later line with a greater intercept; for the lower side the
// same walk over the lines reflected in the x axis.
std::vector<Line> unique_by_slope(std::vector<Line> lines, Side side = Side::upper);

// Reads the lines held in the text of an input file: the pairs after the header line,
// numbered through Line::set_id, one line per slope, sorted by slope. Throws CsvError.
std::vector<Line> parse_lines(std::string_view text, Side side = Side::upper,
                              const ReadingRules &rules = {}, ReadingWarnings *warnings = nullptr,
                              unsigned threads = 1);

// Reflects the lines in the x axis, y = -slope * x - ycept, in place; the intervals stay.
void reflect(std::vector<Line> &lines);

// The error of an input of more lines than the ids, 32-bit, can number.
std::length_error too_many_lines();

// The longest piece that a reader in blocks holds: no number needs more characters.
constexpr std::size_t max_piece_length = std::size_t{1} << 20;

// Where a reader of a part of a body starts, and what it does with the lines it reads.
struct BodyPart {
    std::size_t first_line = 2;    // the line of the file that the part starts on
    bool at_start_of_file = false; // no number comes before it, in a file read from line 1
    bool numbered = true;          // the lines numbered through Line::set_id, else left with 1
    std::size_t held_piece_limit = max_piece_length;
    Columns columns;
};

// Reads the body of an input file, the text after its header line, in blocks that may end
// anywhere: cuts it into pieces at commas, blanks, tabs and line ends (a piece in quotes, RFC
// 4180's way, is the text it quotes, separators and all), skips empty pieces and
// a byte order mark at the start of a file read from its first line,
// converts the others as strtod does, and takes the numbers two at a time, slope first, as
// lines numbered through Line::set_id in file order; or, for a file of values such as the x of
// --at-file, one at a time, each finite. Notes the doubts it meets, by the line numbers of the
// file, from first_line on.
class BodyReader {
public:
    enum class Numbers { pairs, values };

    // Reserves room for the number of pairs given. Of a piece that the end of a block cuts it
    // holds no more than held_piece_limit characters.
    explicit BodyReader(std::size_t expected_pairs = 0, std::size_t first_line = 2,
                        std::size_t held_piece_limit = max_piece_length,
                        Numbers numbers = Numbers::pairs, Columns columns = {});

    // Reads a part of a body, for readers of the parts of one body at once.
    BodyReader(const BodyPart &part, std::size_t expected_pairs);

    // Reads the next block. Throws CsvError at the first piece that is no number, and at a
    // piece cut by the end of a block that grows beyond the limit.
    void read(std::string_view block);

    // The lines completed since the last call, in file order.
    std::vector<Line> take_lines();

    // The values read since the last call, in file order (Numbers::values). Throws CsvError
    // from read and finish for a value that is not finite.
    std::vector<double> take_values();

    // Ends the body: reads its last piece, then throws CsvError for a slope that is NaN or a
    // slope without intercept.
    void finish();

    // The doubts met so far; whole once finish has returned.
    const ReadingWarnings &warnings() const { return doubts_; }

    // True when what was read ends with a whole piece and a whole pair (or row), and no pair
    // has a NaN slope: a reader that goes on from here reads as a new one would.
    bool settled() const {
        return cut_.empty() && !have_slope_ && nan_slope_line_ == 0 && field_ == 0 &&
               !row_has_text_;
    }

    // The line of the file that the text not yet read starts on.
    std::size_t current_line() const { return line_; }

private:
    void add(double number);
    void add_piece(std::string_view piece);
    void end_line();
    void at_separator(char c, bool after_piece);
    void read_fields(std::string_view block);
    std::size_t quoted_field_at(std::string_view block, std::size_t at);
    void take_field(std::string_view field);
    void end_field(char c, bool after_field);
    void end_row();
    void add_line(double intercept);
    void add_quoted_piece(std::string_view raw);
    std::optional<std::size_t> go_on_quoted(std::string_view block, bool (*ends)(char));

    ReadingWarnings doubts_;
    std::size_t numbers_on_line_ = 0;
    Numbers numbers_ = Numbers::pairs;
    std::vector<Line> lines_;
    std::vector<double> values_;
    std::string cut_; // the start of a piece that the end of the last block cut
    std::size_t held_piece_limit_;
    std::size_t line_;      // the line of the file that is being read, the header being line 1
    bool at_start_of_file_; // no number read yet, from the file's first line on
    bool have_slope_ = false;
    double slope_ = 0.0;
    std::size_t slope_line_ = 0;
    std::size_t nan_slope_line_ = 0; // 0 while no complete pair has a NaN slope
    bool numbered_ = true;
    bool after_carriage_return_ = false; // the last separator was a carriage return
    Columns columns_;
    std::size_t field_ = 0;     // the field of the row being read, from 0
    bool row_has_text_ = false; // a field of the row read so far holds text
    bool have_intercept_ = false;
    double intercept_ = 0.0;
};

#endif
