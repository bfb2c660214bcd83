// HL: reading the problem, solving it, and printing the solution.
#include "run/HiddenLines.h"
#include "read/input_envelope.h"
#include "read/line_memory.h"
#include "solver.h"

#include <cstdlib>

namespace {

using hidden_lines::detail::Dual;
using hidden_lines::detail::open_end;

// Only slope and intercept go into the geometric tests, so the visible interval a line carries
// never affects whether it is kept.
Dual dual(const Line &line) {
    return {line.get_slope(), line.get_ycept()};
}

// One infinite or NaN slope or intercept is enough to send the whole join down the path in
// doubles.
bool all_finite(const std::vector<Line> &lines) {
    for (const Line &line : lines) {
        if (!hidden_lines::detail::finite(dual(line))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The lower envelope is the upper one of the lines read mirrored, in place.
std::vector<Line> solve_envelope(std::vector<Line> &input, Side side, unsigned threads) {
    const hidden_lines::detail::Duals lines =
        side == Side::upper ? duals_of(input) : duals_of(input).mirrored();
    std::vector<Line> solution = hidden_lines::detail::solve_into<Line>(
        lines, threads, [&](const hidden_lines::detail::Kept &kept) {
            // A copy, so that writing the interval leaves the input alone; source turns the
            // position in the view, mirrored or not, back into an index of input.
            Line line = input[lines.source(kept.position)];
            line.set_vis_start(kept.from);
            line.set_vis_end(kept.to);
            return line;
        });
    // Relies on distinct slopes: two such lines each win on one side of their crossing, so the
    // solution has two entries. For the upper side, y = -x and y = x cross at 0, so the first ends
    // at 0 and the second starts there.
    if (input.size() == 2) {
        input[lines.source(0)].set_vis_end(solution[0].get_vis_end());
        input[lines.source(1)].set_vis_start(solution[1].get_vis_start());
    }
    return solution;
}

// Sets the boundary between the halves where the first upper line rises above the last lower
// one; a lower line that the upper line rises above earlier is dropped by remove_invis.
std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper) {
    // With one half empty there is no boundary to set, and the other half keeps its intervals.
    if (!lower.empty() && !upper.empty()) {
        Line &last = lower.back();
        Line &first = upper.front();
        if (all_finite(lower) && all_finite(upper)) {
            const double x = hidden_lines::detail::crossing(dual(last), dual(first), true);
            last.set_vis_end(x);
            first.set_vis_start(x);
        } else {
            const double x = hidden_lines::detail::crossing_in_doubles(dual(last), dual(first));
            // False also when x is NaN, which leaves both intervals as they were.
            if (last.get_vis_end() > x) {
                last.set_vis_end(x);
                first.set_vis_start(x);
            }
        }
    }
    std::vector<Line> working = std::move(lower);
    working.insert(working.end(), upper.begin(), upper.end());
    return remove_invis(working);
}

// The stack pass over the joined lines, exact when they are all finite: the boundary around
// each line it drops is set on both sides at once.
std::vector<Line> remove_invis(std::vector<Line> &working) {
    // Sized for the case where no line is dropped; the pass fills it from the front and returns
    // how many entries count.
    std::vector<Line> kept(working);
    std::size_t top = 0;
    if (all_finite(working)) {
        // True when t shows nowhere between its neighbours. With p: y = -x, t: y = -1 and q: y =
        // x, p and q meet at height 0, above t, so t goes, and p then ends and q starts at x = 0.
        const auto hidden = [](const Line &p, const Line &t, const Line &q) {
            return hidden_lines::detail::hidden_between(dual(p), dual(t), dual(q));
        };
        const auto dropped = [](Line &p, Line &q) {
            const double x = hidden_lines::detail::crossing(dual(p), dual(q), false);
            q.set_vis_start(x);
            p.set_vis_end(x);
        };
        top = hidden_lines::detail::stack_pass(working.data(), working.size(), kept.data(), 0,
                                               hidden, dropped);
    } else {
        const auto hidden = [](const Line &p, const Line &t, const Line &q) {
            return hidden_lines::detail::hidden_in_doubles(dual(p), dual(t), dual(q));
        };
        const auto dropped = [](Line &p, Line &q) {
            const double x = hidden_lines::detail::crossing_in_doubles(dual(q), dual(p));
            q.set_vis_start(x);
            p.set_vis_end(x);
        };
        top = hidden_lines::detail::stack_pass(working.data(), working.size(), kept.data(), 0,
                                               hidden, dropped);
    }
    // What lies past top is left over from the initial copy.
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(top), kept.end());
    // The min keeps the range valid when there are fewer than two lines. merge passes a local
    // vector, so its callers never see this loss.
    working.erase(working.begin(), working.begin() + std::min<std::ptrdiff_t>(2, working.size()));
    return kept;
}

// The loading runs inside the initializer of lines_ and uses the other members, so lines_ must
// stay declared last: placed earlier, it would read rules_ before it is set, and the count in
// pairs_read_ would be reset to 0 afterwards.
HL::HL() : lines_(construct_HWprob()) {}

HL::HL(std::string text, Side side, unsigned threads, const ReadingRules &rules)
    : side_(side), threads_(threads), rules_(rules), lines_(load(std::move(text))) {}

std::vector<Line> HL::construct_HWprob() {
    return load(read_file(default_input_path));
}

HL::HL(InputStream &input, Side side, unsigned threads, const ReadingRules &rules)
    : side_(side), threads_(threads), rules_(rules),
      lines_(loaded([&](const ReadingRules &reading, ReadingWarnings &warnings) {
          return read_pairs(input, reading, &warnings, threads);
      })) {}

std::vector<Line> HL::load(std::string text) {
    return loaded([&](const ReadingRules &reading, ReadingWarnings &warnings) {
        std::vector<Line> pairs = parse_pairs(text, reading, &warnings, threads_);
        // Swapping with an empty string gives the buffer back before the pairs are sorted; clear()
        // could keep its capacity.
        std::string().swap(text);
        return pairs;
    });
}

// Values that are not finite are solved in doubles, and told.
std::vector<Line>
HL::loaded(const std::function<std::vector<Line>(const ReadingRules &, ReadingWarnings &)> &read) {
    std::vector<Line> sorted;
    // Declared outside the try so that the warnings gathered before an error can still be printed.
    ReadingWarnings warnings;
    ReadingRules rules = rules_;
    rules.not_finite_is_doubt = true;
    try {
        std::vector<Line> pairs = read(rules, warnings);
        // Counted before lines sharing a slope are reduced to one: slopes 1, 1 and 2 count as 3
        // pairs but leave 2 lines.
        pairs_read_ = pairs.size();
        sorted = unique_by_slope(std::move(pairs), side_);
    } catch (const CsvError &error) {
        if (!rules_.strict) {
            print_warnings(warnings);
        }
        print_line(error.message());
        std::exit(255);
    }
    print_warnings(warnings);
    print_sorted(sorted);
    // solve_envelope needs fully open intervals, so they are set here for every line.
    for (Line &line : sorted) {
        line.set_vis_start(-open_end);
        line.set_vis_end(open_end);
    }
    return sorted;
}

// gen_sol may write intervals into a two-line argument; working on a copy keeps lines_ unchanged
// for print_sol.
std::vector<Line> HL::get_lines() const {
    return copy_of(lines_);
}

std::vector<Line> HL::gen_sol(std::vector<Line> &input) {
    return solve_envelope(input, side_, threads_);
}

void HL::print_sol(const std::vector<Line> &solution, const ReportSettings &settings) {
    ReportSettings shown = settings;
    // Replaces whatever count the caller's settings hold.
    shown.pairs_read = pairs_read_;
    show_solution(lines_, solution, shown);
}
