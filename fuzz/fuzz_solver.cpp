// Bytes turned into a problem: lines with distinct slopes, sorted, each with the fully open
// interval. solve_envelope must give a solution with every property of its contract, leave its
// argument as documented, and, for finite lines, give the exact solution.
//
// The first byte chooses how the rest is read:
//   0  pairs of bytes: a slope in [-32, 32] and an intercept in [-128, 127]
//   1  pairs of raw doubles, slope first, 16 bytes a line (NaN slopes are skipped)
//   2  lines through nearly one point: the point as two raw doubles, then 9 bytes a line, a
//      raw double slope and a byte that moves the intercept through the point by -4 to 4
//      doubles (the point's coordinates are taken modulo 1e6, non-finite ones as 0)
//   anything else: the whole input as the text of an input file, read by the loader
// Of lines that share a slope the first one is kept.

#include "read/loader.h"
#include "run/HiddenLines.h"
#include "solver_checks.h"
#include "solver_line_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lines given to the exact solution at most; it takes time cubic in their number.
constexpr std::size_t exact_limit = 24;

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz_solver: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The lines of the input, ids 1, 2, 3 ... in input order.
std::vector<Given> decode(const std::uint8_t *data, std::size_t size) {
    std::vector<Given> given;
    if (size == 0) {
        return given;
    }
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode == 0) {
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            const int slope = static_cast<int>(data[i] % 65) - 32;
            const int ycept = static_cast<int>(data[i + 1]) - 128;
            given.push_back(
                {static_cast<std::int32_t>(given.size() + 1), double(slope), double(ycept)});
        }
    } else if (mode == 1) {
        for (std::size_t i = 0; i + 16 <= size; i += 16) {
            double slope;
            double ycept;
            std::memcpy(&slope, data + i, sizeof slope);
            std::memcpy(&ycept, data + i + 8, sizeof ycept);
            given.push_back({static_cast<std::int32_t>(given.size() + 1), slope, ycept});
        }
    } else if (mode == 2 && size >= 16) {
        double point[2];
        std::memcpy(point, data, sizeof point);
        for (double &v : point) {
            v = std::isfinite(v) ? std::fmod(v, 1e6) : 0;
        }
        for (std::size_t i = 16; i + 9 <= size; i += 9) {
            double slope;
            std::memcpy(&slope, data + i, sizeof slope);
            double ycept = point[1] - slope * point[0];
            const int nudge = static_cast<int>(data[i + 8] % 9) - 4;
            for (int n = 0; n < std::abs(nudge); ++n) {
                ycept = std::nextafter(ycept, nudge > 0 ? MAX : -MAX);
            }
            given.push_back({static_cast<std::int32_t>(given.size() + 1), slope, ycept});
        }
    } else {
        Line::current_id = 1;
        try {
            for (const Line &line : parse_lines(text)) {
                given.push_back({line.get_id(), line.get_slope(), line.get_ycept()});
            }
        } catch (const CsvError &) {
        }
    }
    return given;
}

// Sorted by slope, the first of each slope kept, NaN slopes left out.
std::vector<Given> distinct_by_slope(std::vector<Given> given) {
    given.erase(std::remove_if(given.begin(), given.end(),
                               [](const Given &g) { return std::isnan(g.slope); }),
                given.end());
    std::stable_sort(given.begin(), given.end(),
                     [](const Given &a, const Given &b) { return a.slope < b.slope; });
    given.erase(std::unique(given.begin(), given.end(),
                            [](const Given &a, const Given &b) { return a.slope == b.slope; }),
                given.end());
    return given;
}

bool all_finite(const std::vector<Given> &given) {
    return std::all_of(given.begin(), given.end(), [](const Given &g) {
        return std::isfinite(g.slope) && std::isfinite(g.ycept);
    });
}

// True when every two lines meet strictly between the open ends. For lines with a NaN or an
// infinity a crossing that overflows, is NaN, or lands on an open end leaves a boundary that
// cannot be set.
bool all_crossings_inside(const std::vector<Line> &lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (!(std::fabs(lines[i].get_isec(lines[j])) < MAX)) {
                return false;
            }
        }
    }
    return true;
}

bool same_lines(const std::vector<Line> &a, const std::vector<Line> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].get_id() != b[i].get_id() || !identical(a[i].get_slope(), b[i].get_slope()) ||
            !identical(a[i].get_ycept(), b[i].get_ycept()) ||
            !identical(a[i].get_vis_start(), b[i].get_vis_start()) ||
            !identical(a[i].get_vis_end(), b[i].get_vis_end())) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<Given> given = distinct_by_slope(decode(data, size));
    const std::vector<Line> input = make_lines(given);

    std::vector<Line> argument = input;
    const std::vector<Line> solution = solve_envelope(argument);

    // Only a two-line argument is written into; any other comes back as it went in.
    if (!same_lines(argument, input.size() == 2 ? solution : input)) {
        fail("the argument was changed other than documented");
    }
    if (input.size() <= 2 && solution.size() != input.size()) {
        fail("one or two lines did not come back whole");
    }
    const bool finite = all_finite(given);
    if (finite || all_crossings_inside(input)) {
        const std::string fault = solution_fault(input, solution);
        if (!fault.empty()) {
            fail("not a solution", fault);
        }
    }
    if (finite && given.size() <= exact_limit) {
        const std::string difference =
            interval_difference(exact_solution(given), intervals_of(solution));
        if (!difference.empty()) {
            fail("not the exact solution", difference);
        }
    }
    return 0;
}
