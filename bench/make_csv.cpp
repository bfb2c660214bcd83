// Writes an input file of n lines to standard output: the header, then the pairs, each number in
// the shortest text that reads back to it.
//   hl_make_csv LINES          the random shape in shuffled order, made in memory first
//   hl_make_csv LINES stream   lines made as they are written, few of them visible
//                              (write_streamed_csv), so that any number of lines fits
//   hl_make_csv LINES all_visible   the all_visible shape in shuffled order, made in memory first
#include "shapes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Appends one pair and what ends it.
void append_pair(std::string &text, double slope, double ycept, bool last) {
    char number[32];
    text.append(number, std::to_chars(number, number + sizeof number, slope).ptr);
    text += ',';
    text.append(number, std::to_chars(number, number + sizeof number, ycept).ptr);
    text += last ? "\n" : ",\n";
}

bool write_out(const std::string &text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// A shape, made whole and shuffled.
bool write_shuffled(Shape shape, std::size_t n) {
    std::vector<Line> lines = make_lines(shape, n);
    std::shuffle(lines.begin(), lines.end(), std::mt19937_64(7));
    std::string text = "slope,ycept\n";
    for (std::size_t i = 0; i < n; ++i) {
        append_pair(text, lines[i].get_slope(), lines[i].get_ycept(), i + 1 == n);
    }
    return write_out(text);
}

} // namespace

int main(int argc, char **argv) {
    const bool stream = argc == 3 && std::strcmp(argv[2], "stream") == 0;
    const bool all_visible = argc == 3 && std::strcmp(argv[2], "all_visible") == 0;
    if (argc != 2 && !stream && !all_visible) {
        std::fprintf(stderr, "usage: %s LINES [stream | all_visible]\n", argv[0]);
        return EXIT_FAILURE;
    }
    const std::size_t n = std::strtoull(argv[1], nullptr, 10);
    const bool written = stream
                             ? write_streamed_csv(stdout, n)
                             : write_shuffled(all_visible ? Shape::all_visible : Shape::random, n);
    return written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
