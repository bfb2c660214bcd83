/*
 * Sets up lines for the solver and judges solutions in two independent ways. One walks a solution
 * beside its input and checks order, unchanged coefficients and shared boundaries without knowing
 * the right answer. The other recomputes the upper envelope by brute force in exact fractions,
 * giving intervals that can be compared with those read from a solution. Results are compared bit
 * for bit, and an empty string means that nothing differs.
 */
#include "solver_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <sstream>

#include <stdlib.h>
#include <unistd.h>

// Every caller gets the same object, built on the first call while the working directory is a new,
// empty one. If the set-up throws, the static stays uninitialised and the next call tries again.
HL &empty_problem() {
    static HL problem = [] {
        char here[4096];
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char empty[] = "/tmp/hidden_lines_testXXXXXX";
        if (getcwd(here, sizeof here) == nullptr || mkdtemp(empty) == nullptr ||
            chdir(empty) != 0) {
            throw std::runtime_error("cannot enter an empty directory");
        }
        HL made;
        // The directory must be left before it is removed, and rmdir succeeds only if the
        // constructor put nothing in it.
        if (chdir(here) != 0 || rmdir(empty) != 0) {
            throw std::runtime_error("cannot leave the empty directory");
        }
        return made;
    }();
    return problem;
}

std::vector<Line> make_lines(const std::vector<Given> &given) {
    std::vector<Line> lines;
    for (const Given &g : given) {
        // The shared counter holds the wanted id during construction and set_id, then gets its old
        // value back, so building lines here does not shift later ids.
        const std::int32_t saved = Line::current_id;
        Line::current_id = g.id;
        lines.emplace_back(g.slope, g.ycept);
        lines.back().set_id();
        Line::current_id = saved;
        lines.back().set_vis_start(-MAX);
        lines.back().set_vis_end(MAX);
    }
    return lines;
}

std::vector<Visible> intervals_of(const std::vector<Line> &solution) {
    std::vector<Visible> result;
    for (const Line &line : solution) {
        result.push_back({line.get_id(), line.get_vis_start(), line.get_vis_end()});
    }
    return result;
}

bool identical(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

std::string describe(const std::vector<Visible> &list) {
    std::ostringstream out;
    out.precision(17);
    for (const Visible &v : list) {
        out << "\n  line " << v.id << " [" << v.start << ", " << v.end << "]";
    }
    return out.str();
}

} // namespace

std::string interval_difference(const std::vector<Visible> &expected,
                                const std::vector<Visible> &actual) {
    bool same = expected.size() == actual.size();
    // Equal sizes are established first, so indexing actual with expected's range stays in bounds.
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        same = expected[i].id == actual[i].id && identical(expected[i].start, actual[i].start) &&
               identical(expected[i].end, actual[i].end);
    }
    return same ? "" : "expected" + describe(expected) + "\nactual" + describe(actual);
}

std::string solution_fault(const std::vector<Line> &input, const std::vector<Line> &solution) {
    if (input.empty()) {
        return solution.empty() ? "" : "lines out of no lines";
    }
    // Moves only forward through the input, so one pass proves a subsequence. With input ids 1, 2,
    // 3 and solution 1, 3, 2, the search for 2 starts after 3 and runs off the end.
    std::size_t next = 0;
    for (const Line &line : solution) {
        while (next < input.size() && input[next].get_id() != line.get_id()) {
            ++next;
        }
        if (next == input.size()) {
            return "line " + std::to_string(line.get_id()) +
                   " is out of order or not an input line";
        }
        // Stepping past the match keeps one input line from serving two solution lines.
        const Line &original = input[next++];
        if (!identical(original.get_slope(), line.get_slope()) ||
            !identical(original.get_ycept(), line.get_ycept())) {
            return "line " + std::to_string(line.get_id()) + " was changed";
        }
    }
    if (solution.front().get_id() != input.front().get_id() ||
        solution.back().get_id() != input.back().get_id()) {
        return "the first or the last line is missing";
    }
    if (!identical(solution.front().get_vis_start(), -MAX) ||
        !identical(solution.back().get_vis_end(), MAX)) {
        return "an outer end is not open";
    }
    for (std::size_t i = 1; i < solution.size(); ++i) {
        if (!identical(solution[i - 1].get_vis_end(), solution[i].get_vis_start())) {
            return "lines " + std::to_string(solution[i - 1].get_id()) + " and " +
                   std::to_string(solution[i].get_id()) + " do not share their boundary";
        }
    }
    return "";
}

namespace {

// An exact fraction with a positive denominator; small enough inputs keep it in 64 bits.
struct Fraction {
    std::int64_t num;
    std::int64_t den;
};

// Gives each value one form, which equal relies on: 3/-6 becomes -3/6, then -1/2. The denominator
// must not be zero.
Fraction reduced(std::int64_t num, std::int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const std::int64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

bool less(const Fraction &a, const Fraction &b) {
    // Cross-multiplying keeps the direction of the comparison only because both denominators are
    // positive.
    return a.num * b.den < b.num * a.den;
}

bool equal(const Fraction &a, const Fraction &b) {
    return a.num == b.num && a.den == b.den;
}

// The value of a line at x, exactly.
Fraction value_at(const Given &line, const Fraction &x) {
    // The casts drop any fractional part, so the result is exact only for whole-number slopes and
    // intercepts.
    const auto slope = static_cast<std::int64_t>(line.slope);
    const auto ycept = static_cast<std::int64_t>(line.ycept);
    return reduced(slope * x.num + ycept * x.den, x.den);
}

// The line that is strictly uppermost at x; of coinciding lines the first given.
std::size_t uppermost_at(const std::vector<Given> &given, const Fraction &x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < given.size(); ++i) {
        if (less(value_at(given[best], x), value_at(given[i], x))) {
            best = i;
        }
    }
    return best;
}

} // namespace

std::vector<Visible> exact_envelope(const std::vector<Given> &given) {
    if (given.empty()) {
        return {};
    }
    std::vector<Fraction> crossings;
    for (std::size_t i = 0; i < given.size(); ++i) {
        for (std::size_t j = i + 1; j < given.size(); ++j) {
            const auto dslope = static_cast<std::int64_t>(given[i].slope - given[j].slope);
            // Parallel lines have no crossing, and a zero here would become a denominator. For y =
            // x and y = -x + 4 the difference is 2 and the crossing 4/2, so x = 2.
            if (dslope != 0) {
                crossings.push_back(
                    reduced(static_cast<std::int64_t>(given[j].ycept - given[i].ycept), dslope));
            }
        }
    }
    std::sort(crossings.begin(), crossings.end(), less);
    crossings.erase(std::unique(crossings.begin(), crossings.end(), equal), crossings.end());

    // One probe left of all crossings, one between each two, one right of all.
    std::vector<Fraction> probes;
    // All lines are parallel, so the same one is uppermost everywhere and any x will do.
    if (crossings.empty()) {
        probes.push_back({0, 1});
    } else {
        // One less than the first crossing: (num - den) / den.
        probes.push_back(
            reduced(crossings.front().num - crossings.front().den, crossings.front().den));
        for (std::size_t i = 1; i < crossings.size(); ++i) {
            const Fraction &a = crossings[i - 1];
            const Fraction &b = crossings[i];
            // The midpoint over a common denominator: for 1/2 and 2/1 it is (1 + 4) / 4 = 5/4.
            probes.push_back(reduced(a.num * b.den + b.num * a.den, 2 * a.den * b.den));
        }
        probes.push_back(
            reduced(crossings.back().num + crossings.back().den, crossings.back().den));
    }

    std::vector<Visible> envelope;
    // No two lines change order between neighbouring crossings, so one probe settles its whole
    // stretch. A line that is uppermost only at a single point wins no probe: of y = -x, 0 and x,
    // all crossing at 0, the middle one gets no piece.
    for (std::size_t k = 0; k < probes.size(); ++k) {
        const Given &top = given[uppermost_at(given, probes[k])];
        // The crossing just passed lies between other lines below the top one, so the current
        // piece goes on.
        if (!envelope.empty() && envelope.back().id == top.id) {
            continue;
        }
        // Probe k lies just right of crossing k - 1, which is therefore where its line takes over.
        const double boundary = k == 0 ? -MAX
                                       : static_cast<double>(crossings[k - 1].num) /
                                             static_cast<double>(crossings[k - 1].den);
        if (!envelope.empty()) {
            envelope.back().end = boundary;
        }
        // The end stays open at MAX until a later piece closes it, so the last piece keeps it.
        envelope.push_back({top.id, boundary, MAX});
    }
    return envelope;
}
