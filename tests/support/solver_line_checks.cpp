// The solver's checks on the program's lines, the exact one through solver_checks.cpp.
#include "solver_line_checks.h"

std::vector<Line> make_lines(const std::vector<Given> &given) {
    std::vector<Line> lines;
    for (const Given &g : given) {
        // The id reaches the line through the static Line::current_id, which is put back after
        // each line, so the caller's own numbering goes on undisturbed.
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

std::string solution_fault(const std::vector<Line> &input, const std::vector<Line> &solution) {
    if (input.empty()) {
        return solution.empty() ? "" : "lines out of no lines";
    }
    // The position only moves forward, and a matched line is passed at once, so order and repeats
    // are checked in one walk: with input ids 1, 2, 3 and solution ids 1, 3, 2, matching 3 leaves
    // next at 3, the end, and 2 is reported.
    std::size_t next = 0;
    for (const Line &line : solution) {
        while (next < input.size() && input[next].get_id() != line.get_id()) {
            ++next;
        }
        if (next == input.size()) {
            return "line " + std::to_string(line.get_id()) +
                   " is out of order or not an input line";
        }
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
    // Starting at 1 pairs each line with the one before it; a solution of one line has no boundary
    // to share.
    for (std::size_t i = 1; i < solution.size(); ++i) {
        if (!identical(solution[i - 1].get_vis_end(), solution[i].get_vis_start())) {
            return "lines " + std::to_string(solution[i - 1].get_id()) + " and " +
                   std::to_string(solution[i].get_id()) + " do not share their boundary";
        }
    }
    return "";
}

// Only the ids and intervals of the solution are handed on, so a changed slope or intercept goes
// unnoticed here and is solution_fault's to find. The argument types pick the overload of
// solver_checks.h.
std::string exact_fault(const std::vector<Line> &input, const std::vector<Line> &solution) {
    std::vector<Given> sorted;
    for (const Line &line : input) {
        sorted.push_back({line.get_id(), line.get_slope(), line.get_ycept()});
    }
    return exact_fault(sorted, intervals_of(solution));
}
