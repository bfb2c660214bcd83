// The density view: the count of lines through each cell of a grid over the axes.
#ifndef HIDDEN_LINES_DENSITY_H
#define HIDDEN_LINES_DENSITY_H

#include "base/Line.h"
#include "report/views.h"

#include <cstdint>
#include <vector>

// How many lines cross each cell of a grid laid over the axes: columns by rows, row 0 at the
// bottom, count(column, row) = counts[row * columns + column].
struct DensityGrid {
    unsigned columns = 0;
    unsigned rows = 0;
    std::vector<std::uint32_t> counts;

    std::uint32_t count(unsigned column, unsigned row) const {
        return counts[static_cast<std::size_t>(row) * columns + column];
    }
};

// Counts, for every cell, the lines that pass through it, a line once per cell; lines that
// are not finite are left out. Runs on the given number of threads, 0: one per core.
DensityGrid count_crossings(const std::vector<Line> &lines, const Axes &axes, unsigned columns,
                            unsigned rows, unsigned threads = 0);

#endif
