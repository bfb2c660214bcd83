/*
 * Loads the problem once, at construction, then passes it to the solver and the report; a solution
 * travels through the caller and is never stored here.
 */
#include "HiddenLines.h"
#include "line_memory.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr const char *input_path = "../data/data.csv";
constexpr double open_start = -std::numeric_limits<double>::max();
constexpr double open_end = std::numeric_limits<double>::max();

} // namespace

// The call runs before lines is constructed, so construct_HWprob must not touch that member.
HL::HL() : lines(construct_HWprob()) {}

std::vector<Line> HL::construct_HWprob() {
    std::vector<Line> sorted;
    try {
        sorted = parse_lines(read_file(input_path));
    } catch (const CsvError &error) {
        print_line(error.message());
        std::exit(255);
    }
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

std::vector<Line> HL::gen_sol(std::vector<Line> &input) {
    return solve_envelope(input);
}

void HL::print_sol(const std::vector<Line> &solution) {
    // The member still has its open intervals, since gen_sol works on the caller's vector.
    show_solution(lines, solution);
}
