// The envelope of segments measured and written as rows of the table (stage, what, figure, floor,
// ratio, target, tab-separated): beside CGAL's envelope of x-monotone curves (its assertions off)
// with the two diagrams compared, on one thread and all of three shapes beside the sort of the
// endpoints' x, and its peak heap per segment. With `python FILE` it writes 10^6 random segments to
// FILE (x0, y0, x1, then y1) and prints the median time of the C++ call on them in nanoseconds.
#include "heap_meter.h"
#include "segment_cgal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace segment_bench;

// n segments whose ends lie anywhere in the unit square: few of them show.
Segments random_segments(std::size_t n) {
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Segments s;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = unit(random), b = unit(random), c = unit(random);
        s.add(a, b, c, unit(random));
    }
    return s;
}

// n chords of y = -x^2, each from a point to the next but one of n + 2 sorted points, in a
// shuffled order: every chord crosses its neighbours and nearly every one shows.
Segments concave_chords(std::size_t n) {
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(n + 2);
    for (double &v : x) {
        v = unit(random);
    }
    std::sort(x.begin(), x.end());
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    Segments s;
    for (const std::size_t i : order) {
        s.add(x[i], -x[i] * x[i], x[i + 2], -x[i + 2] * x[i + 2]);
    }
    return s;
}

// n segments through (0.3, 0.7) from x in [-1, 0.3) to x in (0.3, 1], their heights moved by up
// to 3 ulps: nearly every question near the point is close.
Segments through_one_point(std::size_t n) {
    std::mt19937_64 random(20270101);
    std::uniform_real_distribution<double> left(-1.0, 0.3), right(0.3, 1.0), slope(-3.0, 3.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    const auto moved = [&](double y) {
        return y + ulps(random) * (std::nextafter(y, 2 * std::abs(y) + 1) - y);
    };
    Segments s;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = slope(random), a = left(random), b = right(random);
        s.add(a, moved(0.7 + m * (a - 0.3)), b, moved(0.7 + m * (b - 0.3)));
    }
    return s;
}

struct Shape {
    const char *name;
    Segments (*make)(std::size_t);
};
const Shape shapes[] = {{"random", random_segments},
                        {"concave_chords", concave_chords},
                        {"through_one_point", through_one_point}};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of the envelope over `repeats` calls.
double envelope_seconds(const Segments &s, Side side, unsigned threads, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        times.push_back(seconds_of([&] { envelope(s, side, threads); }));
    }
    return median(times);
}

// The median time of std::sort on the 2n endpoint x, each run on a fresh copy.
double sort_seconds(const Segments &s, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        std::vector<double> x(s.x0);
        x.insert(x.end(), s.x1.begin(), s.x1.end());
        times.push_back(seconds_of([&] { std::sort(x.begin(), x.end()); }));
    }
    return median(times);
}

// The heap that one call holds at its most beyond its input, less the pieces it returns, per
// segment.
double peak_bytes_per_segment(const Segments &s, unsigned threads) {
    const std::size_t before = heap_in_use();
    heap_reset_peak();
    const std::vector<SegmentPiece> pieces = envelope(s, Side::upper, threads);
    const double held = static_cast<double>(heap_peak() - before) -
                        static_cast<double>(pieces.capacity() * sizeof(SegmentPiece));
    return held / static_cast<double>(s.size());
}

void row(const std::string &stage, const std::string &what, double figure, double floor,
         const std::string &target, int digits = 3) {
    std::printf("%s\t%s\t%.*f\t%.*f\t%.2fx\t%s\n", stage.c_str(), what.c_str(), digits, figure,
                digits, floor, figure / floor, target.c_str());
    std::fflush(stdout);
}

std::string size_name(std::size_t n) {
    return "n=1e" + std::to_string(static_cast<int>(std::lround(std::log10(n))));
}

// This library on one thread beside CGAL on the same segments, both sides, 10^3 to 10^5, with
// the diagrams compared.
void cgal_rows() {
    for (const Shape &shape : {shapes[0], shapes[1]}) {
        for (const std::size_t n : {1000, 10000, 100000}) {
            const Segments s = shape.make(n);
            for (const Side side : {Side::upper, Side::lower}) {
                std::cerr << "CGAL, " << shape.name << " " << n << "..." << std::endl;
                std::vector<double> theirs;
                bool same = true, answered = true, timed_out = false;
                for (int r = 0; r < 3 && !timed_out; ++r) {
                    const CgalAnswer answer = cgal_in_child(s, side);
                    answered = answered && answer.answered;
                    timed_out = answer.timed_out;
                    same = same && answer.spans == spans_of(envelope(s, side, 1));
                    theirs.push_back(timed_out ? cgal_limit : answer.seconds);
                }
                const double ours = envelope_seconds(s, side, 1, 5);
                const std::string name = side == Side::upper ? "upper" : "lower";
                std::string target = timed_out ? "CGAL stopped at " + std::to_string(cgal_limit) +
                                                     " s, its time at least the floor"
                                     : !answered ? "CGAL aborted"
                                     : same      ? "same diagram"
                                                 : "diagrams DIFFER";
                if (n == 100000) {
                    target += ", " + verdict(">= 100x faster",
                                             (same || timed_out) && ours * 100 <= median(theirs));
                }
                row("segments vs CGAL ms",
                    name + "_envelope_of_segments one thread / CGAL " + name +
                        "_envelope_x_monotone_2, " + shape.name + " " + size_name(n),
                    ours * 1e3, median(theirs) * 1e3, target);
            }
        }
    }
}

// This library on one thread and all of them beside the one-thread sort of the endpoints' x,
// and its peak heap per segment at 10^7.
void library_rows() {
    for (const Shape &shape : shapes) {
        for (const std::size_t n : {100000, 1000000, 10000000}) {
            std::cerr << "Segments, " << shape.name << " " << n << "..." << std::endl;
            const Segments s = shape.make(n);
            const int repeats = n < 10000000 ? 5 : 3;
            const double sorted = sort_seconds(s, repeats);
            const double all = envelope_seconds(s, Side::upper, 0, repeats);
            const double one = envelope_seconds(s, Side::upper, 1, repeats);
            const std::string what = std::string(shape.name) + " " + size_name(n);
            const bool target = n == 10000000 && shape.make == random_segments;
            row("segments s", "upper_envelope_of_segments all threads / sort of 2n x, " + what, all,
                sorted, target ? verdict("<= 1x", all <= sorted) : "");
            row("segments s", "upper_envelope_of_segments one thread / sort of 2n x, " + what, one,
                sorted, target ? verdict("<= 4x", one <= 4 * sorted) : "");
            if (n == 10000000) {
                for (const unsigned threads : {0u, 1u}) {
                    const double bytes = peak_bytes_per_segment(s, threads);
                    std::printf("segments peak B/segment\t%s, %s beyond input and pieces\t%.1f\t"
                                "\t\t%s\n",
                                what.c_str(), threads == 0 ? "all threads" : "one thread", bytes,
                                verdict("<= 64 B", bytes <= 64).c_str());
                }
            }
        }
    }
}

// Writes 10^6 random segments for the Python module's call and prints the C++ call's time.
int python_file(const char *file) {
    const Segments s = random_segments(1000000);
    std::FILE *out = std::fopen(file, "wb");
    if (out == nullptr) {
        std::perror(file);
        return EXIT_FAILURE;
    }
    for (const std::vector<double> *values : {&s.x0, &s.y0, &s.x1, &s.y1}) {
        std::fwrite(values->data(), sizeof(double), values->size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(file);
        return EXIT_FAILURE;
    }
    std::printf("%.0f\n", envelope_seconds(s, Side::upper, 0, 5) * 1e9);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "python") {
        return python_file(argv[2]);
    }
    cgal_rows();
    library_rows();
    return EXIT_SUCCESS;
}
