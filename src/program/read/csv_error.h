// CsvError, the error of a malformed input, with the message the program prints for it.
#ifndef HIDDEN_LINES_CSV_ERROR_H
#define HIDDEN_LINES_CSV_ERROR_H

#include <stdexcept>
#include <string>

// A malformed input file. message() is the text that the program prints for it, byte for byte:
// it shows the piece at fault as it stands, so what() ends early when the piece holds a NUL.
class CsvError : public std::runtime_error {
public:
    explicit CsvError(const std::string &message) : std::runtime_error(message), text_(message) {}
    const std::string &message() const { return text_; }

private:
    std::string text_;
};

#endif
