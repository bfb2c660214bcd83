#include "yardsticks.h"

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
