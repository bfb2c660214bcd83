/*
 * Sets a line's slope and intercept and numbers lines from a shared counter.
 */
#include "Line.h"

std::int32_t Line::current_id = 1;

Line::Line(double slope, double ycept) : slope(slope), ycept(ycept) {}

void Line::set_slope(const double &value) {
    slope = value;
}

void Line::set_ycept(const double &value) {
    ycept = value;
}

void Line::set_id() {
    id = current_id++;
}
