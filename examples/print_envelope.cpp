// Reads straight lines from standard input, as pairs of numbers "slope intercept" separated by
// blanks or line ends, and prints their upper envelope: a header, then one piece a line with
// the position of its line in the input (from 0), its slope and intercept and its interval,
// separated by tabs. Ends with status 1 and a message on standard error on input that is no
// such list.
#include <hidden_lines/envelope.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The shortest text that reads back as the same double.
std::string text_of(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Reads every number of the input; throws std::runtime_error at a word that is not one.
std::vector<double> read_numbers(std::istream &in) {
    std::vector<double> numbers;
    std::string word;
    while (in >> word) {
        char *end = nullptr;
        numbers.push_back(std::strtod(word.c_str(), &end));
        if (end == word.c_str() || *end != '\0') {
            throw std::runtime_error("\"" + word + "\" is not a number");
        }
    }
    return numbers;
}

} // namespace

int main() {
    try {
        const std::vector<double> numbers = read_numbers(std::cin);
        if (numbers.size() % 2 != 0) {
            throw std::runtime_error("the last slope has no intercept");
        }
        std::vector<double> slopes;
        std::vector<double> intercepts;
        for (std::size_t i = 0; i < numbers.size(); i += 2) {
            slopes.push_back(numbers[i]);
            intercepts.push_back(numbers[i + 1]);
        }
        const std::vector<hidden_lines::Piece> envelope =
            hidden_lines::upper_envelope(slopes, intercepts);
        std::cout << "index\tslope\tintercept\tfrom\tto\n";
        for (const hidden_lines::Piece &piece : envelope) {
            std::cout << piece.index << '\t' << text_of(piece.slope) << '\t'
                      << text_of(piece.intercept) << '\t' << text_of(piece.from) << '\t'
                      << text_of(piece.to) << '\n';
        }
        if (!std::cout.flush()) {
            throw std::runtime_error("standard output takes no more");
        }
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "print_envelope: " << error.what() << "\n";
        return 1;
    }
}
