/*
 * Makes repeatable inputs of lines for the benchmarks: a set in memory by shape, or a csv of
 * random lines written to a stream. make_lines seeds its generator from the shape and hands the
 * shapes of extreme magnitudes to add_extreme_lines, which takes each line from extreme. On both
 * paths the slopes strictly increase, while the csv has them in random order. Each call of
 * make_lines sets the shared Line::current_id anew, so two calls must not run at once.
 */
#include "shapes.h"
#include "read/line_memory.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

const char *shape_name(Shape shape) {
    switch (shape) {
    case Shape::random:
        return "random";
    case Shape::all_visible:
        return "all_visible";
    case Shape::few_visible:
        return "few_visible";
    case Shape::nearly_concurrent:
        return "nearly_concurrent";
    case Shape::uniform:
        return "uniform";
    case Shape::subnormal:
        return "subnormal";
    case Shape::tiny:
        return "tiny";
    case Shape::huge:
        return "huge";
    case Shape::near_largest:
        return "near_largest";
    case Shape::one_point:
        return "one_point";
    }
    return "?";
}

namespace {

// A slope and an intercept of a shape of extreme magnitudes, line i of n, from uniform ones:
// slope k in [-1000, 1000] and intercept u in [-1, 1].
std::pair<double, double> extreme(Shape shape, double k, double u, double i) {
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double least = std::numeric_limits<double>::denorm_min();
    switch (shape) {
    case Shape::subnormal:
        // Whole multiples of the least subnormal: u = 0.5 gives 2^51 * 2^-1074 = 2^-1023. Rounding
        // first keeps the product exact.
        return {k, std::round(u * 0x1p52) * least};
    case Shape::tiny:
        return {std::ldexp(k, -1000), std::ldexp(u * 1e9, -1000)};
    case Shape::huge:
        return {std::ldexp(k, 900), std::ldexp(u * 1e9, 900)};
    case Shape::near_largest:
        // Divided first, since k * largest would overflow to infinity once |k| exceeds 1.
        return {k / 1000 * largest, u * largest};
    case Shape::one_point:
        // Each line meets (2, 3) exactly: i = 5 gives 5x - 7, which is 3 at x = 2.
        return {i, 3 - 2 * i};
    default:
        return {k, u * 1e9};
    }
}

// n lines of a shape of extreme magnitudes, slopes strictly increasing.
void add_extreme_lines(Shape shape, std::size_t n, std::mt19937_64 &random,
                       std::vector<Line> &lines) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const double k =
            -1000.0 + 2000.0 * (static_cast<double>(i) + unit(random)) / static_cast<double>(n);
        const double u = 2 * unit(random) - 1;
        // Both are converted before the subtraction, which would wrap around in std::size_t for i
        // below n / 2.
        auto [slope, ycept] =
            extreme(shape, k, u, static_cast<double>(i) - static_cast<double>(n / 2));
        // Neighbouring slopes may round to the same double; taking the next one above keeps them
        // strictly increasing.
        if (!(slope > previous)) {
            slope = std::nextafter(previous, std::numeric_limits<double>::infinity());
        }
        previous = slope;
        lines.emplace_back(slope, ycept);
    }
}

} // namespace

std::vector<Line> make_lines(Shape shape, std::size_t n) {
    std::mt19937_64 random(20240606 + static_cast<unsigned>(shape));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> wide(-1e9, 1e9);
    std::vector<Line> lines;
    reserve_lines(lines, n);
    Line::current_id = 1;
    double previous = -std::numeric_limits<double>::infinity();
    // Relies on the order of the enumerators: those from uniform on are built here, and the loop
    // below runs only for the ones before it.
    if (shape >= Shape::uniform) {
        add_extreme_lines(shape, n, random, lines);
    }
    for (std::size_t i = 0; i < n && shape < Shape::uniform; ++i) {
        const double k = static_cast<double>(i) - static_cast<double>(n / 2);
        double slope = k;
        // The line kx - k^2/4 touches the parabola y = x^2 at x = k/2 and is topmost there: k = 4
        // touches it at (2, 4).
        double ycept = -k * k / 4;
        if (shape == Shape::random || shape == Shape::nearly_concurrent) {
            // One random point in each of n equal cells of [-1000, 1000] keeps slopes sorted.
            slope =
                -1000.0 + 2000.0 * (static_cast<double>(i) + unit(random)) / static_cast<double>(n);
            if (!(slope > previous)) {
                slope = std::nextafter(previous, std::numeric_limits<double>::infinity());
            }
            ycept = -slope * slope / 4;
            if (unit(random) < 0.5) {
                ycept -= 1.0 + 1000.0 * unit(random);
            }
        }
        if (shape == Shape::nearly_concurrent) {
            // The lines meet at (0.7, 0.3) but for the rounding of each intercept.
            ycept = 0.3 - slope * 0.7;
        } else if (shape == Shape::few_visible) {
            ycept = wide(random);
        }
        previous = slope;
        lines.emplace_back(slope, ycept);
    }
    for (Line &line : lines) {
        line.set_id();
        line.set_vis_start(-std::numeric_limits<double>::max());
        line.set_vis_end(std::numeric_limits<double>::max());
    }
    return lines;
}

bool write_streamed_csv(std::FILE *out, std::size_t n) {
    std::mt19937_64 random(20240609);
    std::uniform_real_distribution<double> slope(-1000.0, 1000.0);
    std::uniform_real_distribution<double> ycept(-1e9, 1e9);
    std::string text = "slope,ycept\n";
    char number[32];
    for (std::size_t i = 0; i < n; ++i) {
        text.append(number, std::to_chars(number, number + sizeof number, slope(random)).ptr);
        text += ',';
        text.append(number, std::to_chars(number, number + sizeof number, ycept(random)).ptr);
        // Rows before the last end in an extra comma; n = 0 leaves the header alone.
        text += i + 1 < n ? ",\n" : "\n";
        if (text.size() >= (1 << 20)) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
                return false;
            }
            text.clear();
        }
    }
    // Writes what is left; an empty rest counts as success. True does not mean that out has been
    // flushed, which stays with the caller.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}
