/*
 * Loads a problem into parsed lines, hands out copies of them, solves for the upper or lower
 * envelope and reports the result. Both constructors go through load, which ends the process on
 * malformed input, so a constructed object holds parsed lines.
 */
#include "HiddenLines.h"
#include "line_memory.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr double open_start = -std::numeric_limits<double>::max();
constexpr double open_end = std::numeric_limits<double>::max();

} // namespace

HL::HL() : lines(construct_HWprob()) {}

// Members are initialised in declaration order and load reads side and rules, so both must be
// declared before lines.
HL::HL(std::string text, Side side, const ReadingRules &rules)
    : side(side), rules(rules), lines(load(std::move(text))) {}

std::vector<Line> HL::construct_HWprob() {
    return load(read_file(default_input_path));
}

std::vector<Line> HL::load(std::string text) const {
    std::vector<Line> sorted;
    ReadingWarnings warnings;
    try {
        sorted = parse_lines(text, side, rules, &warnings);
    } catch (const CsvError &error) {
        if (!rules.strict) {
            print_warnings(warnings);
        }
        print_line(error.message());
        std::exit(255);
    }
    print_warnings(warnings);
    // Frees the text's buffer before printing; clear() could keep its capacity.
    std::string().swap(text);
    print_sorted(sorted);
    for (Line &line : sorted) {
        line.set_vis_start(open_start);
        line.set_vis_end(open_end);
    }
    return sorted;
}

std::vector<Line> HL::get_lines() const {
    return copy_of(lines);
}

// The lower envelope is the upper one of the lines reflected in the x axis, whose slopes then
// run the other way; the input is given back as it came.
std::vector<Line> HL::gen_sol(std::vector<Line> &input) {
    if (side == Side::upper) {
        return solve_envelope(input);
    }
    reflect(input);
    // Reflection turns ascending slopes 1, 3 into -1, -3; reversing gives -3, -1, ascending again.
    std::reverse(input.begin(), input.end());
    std::vector<Line> solution = solve_envelope(input);
    std::reverse(input.begin(), input.end());
    reflect(input);
    reflect(solution);
    return solution;
}

void HL::print_sol(const std::vector<Line> &solution, const ReportSettings &settings) {
    show_solution(lines, solution, settings);
}
