#include "envelope_solver.h"
#include "line_memory.h"

#include <algorithm>
#include <cstddef>

namespace {

// Two lines alone: the first is uppermost left of their crossing, the second right of it.
void split_pair(Line &first, Line &second) {
    const double x = first.get_isec(second);
    first.set_vis_end(x);
    second.set_vis_start(x);
}

// Cuts the last line of a lower solution where the first line of the upper one rises above it,
// and starts the upper line there. An earlier lower line that the upper line rises above is
// hidden after the join; drop_hidden drops the lines after it and sets its end together with
// the start of the upper line. Cutting it here as well would leave a second end behind wherever
// rounding stops that pass before it (nearly concurrent lines), and the boundary would differ
// on its two sides.
void cut_lower(Line *lower, std::size_t count, Line &first_upper) {
    if (count == 0) {
        return;
    }
    Line &last = lower[count - 1];
    const double x = last.get_isec(first_upper);
    if (last.get_vis_end() > x) {
        last.set_vis_end(x);
        first_upper.set_vis_start(x);
    }
}

// One left-to-right pass over joined lines that keeps a stack of the visible ones at `out`:
// a line T on top goes when the next line Q rises above the line P below T before T does.
// `in` and `out` may be the same array, since the stack never outgrows the lines read. The
// first `top` lines may be given as kept already: out holds them, and the pass starts after.
std::size_t drop_hidden(Line *in, std::size_t count, Line *out, std::size_t top = 0) {
    for (std::size_t i = top; i < count; ++i) {
        Line &q = in[i];
        while (top >= 2) {
            Line &p = out[top - 2];
            const double x1 = out[top - 1].get_isec(p);
            const double x2 = q.get_isec(p);
            if (!(x1 > x2)) {
                break;
            }
            q.set_vis_start(x2);
            p.set_vis_end(x2);
            --top;
        }
        out[top++] = q;
    }
    return top;
}

// Solves lines[0, count) in place by divide and conquer: the solution ends up at the front,
// and its size is returned.
std::size_t solve(Line *lines, std::size_t count) {
    if (count < 2) {
        return count;
    }
    if (count == 2) {
        split_pair(lines[0], lines[1]);
        return 2;
    }
    const std::size_t half = count / 2;
    const std::size_t upper = solve(lines + half, count - half);
    const std::size_t lower = solve(lines, half);
    cut_lower(lines, lower, lines[half]);
    std::move(lines + half, lines + half + upper, lines + lower);
    // Every line of the lower solution stays: the pass that made it kept each against the two
    // lines before it, and that test depends on the three lines alone.
    return drop_hidden(lines, lower + upper, lines, lower);
}

} // namespace

std::vector<Line> solve_envelope(std::vector<Line> &input) {
    if (input.size() == 2) {
        split_pair(input[0], input[1]);
        return input;
    }
    std::vector<Line> solution = copy_of(input);
    const std::size_t kept = solve(solution.data(), solution.size());
    solution.erase(solution.begin() + static_cast<std::ptrdiff_t>(kept), solution.end());
    return solution;
}

std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper) {
    cut_lower(lower.data(), lower.size(), upper.front());
    std::vector<Line> working = std::move(lower);
    working.insert(working.end(), upper.begin(), upper.end());
    return remove_invis(working);
}

std::vector<Line> remove_invis(std::vector<Line> &working) {
    std::vector<Line> kept(working);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(
                                  drop_hidden(working.data(), working.size(), kept.data())),
               kept.end());
    working.erase(working.begin(), working.begin() + std::min<std::ptrdiff_t>(2, working.size()));
    return kept;
}
