// The members of Line and its lines seen by the solver as dual points.
#include "base/Line.h"

#include <cstddef>

std::int32_t Line::current_id = 1;

Line::Line(double slope, double ycept) : slope_(slope), ycept_(ycept) {}

void Line::set_slope(const double &value) {
    slope_ = value;
}

void Line::set_ycept(const double &value) {
    ycept_ = value;
}

std::int32_t Line::take_ids(std::size_t count) {
    // With current_id at 1, a count of 3 returns 1 and leaves 4, so the caller owns ids 1 to 3.
    // Nothing here locks the counter, so calls must not overlap.
    const std::int32_t first = current_id;
    current_id += static_cast<std::int32_t>(count);
    return first;
}

void Line::set_id() {
    id_ = take_ids(1);
}

hidden_lines::detail::Duals duals_of(const std::vector<Line> &lines) {
    static_assert(offsetof(Line, ycept_) == offsetof(Line, slope_) + sizeof(double),
                  "the solver reads a slope and its intercept as two doubles in a row");
    // The lines are read in place, so the vector must outlive the result and not reallocate
    // meanwhile.
    return hidden_lines::detail::Duals::of(lines.data(), lines.size(), offsetof(Line, slope_));
}
