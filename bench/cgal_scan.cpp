#include "cgal_scan.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/ch_graham_andrew.h>

#include <iterator>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

struct CgalScan::Points {
    std::vector<Kernel::Point_2> dual;
};

CgalScan::CgalScan(const std::vector<Line> &lines) : points(new Points) {
    points->dual.reserve(lines.size());
    for (const Line &line : lines) {
        points->dual.emplace_back(line.get_slope(), line.get_ycept());
    }
}

CgalScan::~CgalScan() = default;

// The scan reports the points that are not left of the line from its first point to its last
// one: walked from the greatest slope to the smallest, those above it, that is the upper hull
// from its right end, without its left end.
std::size_t CgalScan::run() const {
    std::vector<Kernel::Point_2> hull;
    CGAL::ch_graham_andrew_scan(points->dual.rbegin(), points->dual.rend(),
                                std::back_inserter(hull), Kernel());
    return hull.size() + 1;
}
