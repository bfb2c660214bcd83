// The C++ call beside which the Python module is measured: writes the slopes and then the
// intercepts of n lines of the random shape, shuffled, to FILE as doubles in the machine's byte
// order, and prints the median time of upper_envelope on them in nanoseconds.
#include "hidden_lines/envelope.h"
#include "shapes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LINES FILE\n", argv[0]);
        return EXIT_FAILURE;
    }
    const std::size_t n = std::strtoull(argv[1], nullptr, 10);
    std::vector<Line> lines = make_lines(Shape::random, n);
    std::shuffle(lines.begin(), lines.end(), std::mt19937_64(7));
    std::vector<double> slopes;
    std::vector<double> intercepts;
    for (const Line &line : lines) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    std::FILE *file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(slopes.data(), sizeof(double), n, file) != n ||
        std::fwrite(intercepts.data(), sizeof(double), n, file) != n || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return EXIT_FAILURE;
    }
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<hidden_lines::Piece> envelope =
            hidden_lines::upper_envelope(slopes, intercepts);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.0f\n", times[times.size() / 2]);
    return EXIT_SUCCESS;
}
