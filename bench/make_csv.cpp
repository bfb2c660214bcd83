// Writes an input file of n lines of the random shape to standard output: the header, then
// the pairs in shuffled order, each number in the shortest text that reads back to it.
#include "shapes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LINES\n", argv[0]);
        return EXIT_FAILURE;
    }
    const std::size_t n = std::strtoull(argv[1], nullptr, 10);
    std::vector<Line> lines = make_lines(Shape::random, n);
    std::shuffle(lines.begin(), lines.end(), std::mt19937_64(7));
    std::string text = "slope,ycept\n";
    char number[32];
    for (std::size_t i = 0; i < n; ++i) {
        text.append(number,
                    std::to_chars(number, number + sizeof number, lines[i].get_slope()).ptr);
        text += ',';
        text.append(number,
                    std::to_chars(number, number + sizeof number, lines[i].get_ycept()).ptr);
        text += i + 1 < n ? ",\n" : "\n";
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? EXIT_SUCCESS
                                                                           : EXIT_FAILURE;
}
