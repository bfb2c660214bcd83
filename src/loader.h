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

#endif
