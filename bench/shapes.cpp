#include "shapes.h"
#include "read/line_memory.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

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
    }
    return "?";
}

std::vector<Line> make_lines(Shape shape, std::size_t n) {
    std::mt19937_64 random(20240606 + static_cast<unsigned>(shape));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> wide(-1e9, 1e9);
    std::vector<Line> lines;
    reserve_lines(lines, n);
    Line::current_id = 1;
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const double k = static_cast<double>(i) - static_cast<double>(n / 2);
        double slope = k;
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
            ycept = 0.3 - slope * 0.7;
        } else if (shape == Shape::few_visible) {
            ycept = wide(random);
        }
        previous = slope;
        lines.emplace_back(slope, ycept);
        lines.back().set_id();
        lines.back().set_vis_start(-std::numeric_limits<double>::max());
        lines.back().set_vis_end(std::numeric_limits<double>::max());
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
        text += i + 1 < n ? ",\n" : "\n";
        if (text.size() >= (1 << 20)) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
                return false;
            }
            text.clear();
        }
    }
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}
