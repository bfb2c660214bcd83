#include "yardsticks.h"

#include <algorithm>

std::size_t stack_pass(const Line *in, std::size_t count, Line *out) {
    std::size_t top = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Line q = in[i];
        if (top > 0) {
            // The top goes while q overtakes it before the top's own interval starts.
            double x = out[top - 1].get_isec(q);
            while (top >= 2 && x < out[top - 1].get_vis_start()) {
                --top;
                x = out[top - 1].get_isec(q);
            }
            out[top - 1].set_vis_end(x);
            q.set_vis_start(x);
        }
        out[top++] = q;
    }
    return top;
}

namespace {

// Joins the solved lower half lines[0, lower) with the solved upper half lines[half,
// half + upper) into lines[0, result) and returns the result's size.
std::size_t join(Line *lines, std::size_t lower, std::size_t half, std::size_t upper) {
    Line &first_upper = lines[half];
    for (std::size_t i = 0; i < lower; ++i) {
        const double x = lines[i].get_isec(first_upper);
        if (lines[i].get_vis_end() > x) {
            lines[i].set_vis_end(x);
            first_upper.set_vis_start(x);
        }
    }
    if (lower != half) {
        std::copy(lines + half, lines + half + upper, lines + lower);
    }
    // The pass starts with the lower half on the stack: each of its lines stays, since the test
    // below already kept it against the same two lines when the lower half was solved.
    std::size_t top = lower;
    for (std::size_t i = lower; i < lower + upper; ++i) {
        Line q = lines[i];
        while (top >= 2) {
            Line &p = lines[top - 2];
            const double x1 = lines[top - 1].get_isec(p);
            const double x2 = q.get_isec(p);
            if (!(x1 > x2)) {
                break;
            }
            q.set_vis_start(x2);
            p.set_vis_end(x2);
            --top;
        }
        lines[top++] = q;
    }
    return top;
}

} // namespace

std::size_t one_buffer_solve(Line *lines, std::size_t count) {
    if (count < 2) {
        return count;
    }
    if (count == 2) {
        const double x = lines[0].get_isec(lines[1]);
        lines[0].set_vis_end(x);
        lines[1].set_vis_start(x);
        return 2;
    }
    const std::size_t half = count / 2;
    const std::size_t upper = one_buffer_solve(lines + half, count - half);
    const std::size_t lower = one_buffer_solve(lines, half);
    return join(lines, lower, half, upper);
}
