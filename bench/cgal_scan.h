#ifndef HIDDEN_LINES_BENCH_CGAL_SCAN_H
#define HIDDEN_LINES_BENCH_CGAL_SCAN_H

#include "base/Line.h"

#include <cstddef>
#include <memory>
#include <vector>

// The yardstick of the solver: CGAL's Graham-Andrew scan, with the filtered exact predicates
// of its Exact_predicates_inexact_constructions_kernel, over the dual points (slope,
// intercept) of slope-sorted lines. The upper hull of these points is the upper envelope of
// the lines; the scan keeps no point that lies on a hull edge.
class CgalScan {
public:
    // Makes the dual points of the lines, once.
    explicit CgalScan(const std::vector<Line> &lines);
    ~CgalScan();

    // The points of the upper hull, into a new vector as a caller would take them; returns
    // how many there are.
    std::size_t run() const;

private:
    struct Points;
    std::unique_ptr<Points> points;
};

#endif
