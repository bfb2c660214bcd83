// The density image's counts: each line once in every cell it passes through, whatever the
// number of threads.

#include "report/density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace {

const Axes unit_square{{0, 4}, {0, 4}};

// The count of every cell as rows from the top, for reading against a drawing.
std::vector<std::vector<std::uint32_t>> rows_from_top(const DensityGrid &grid) {
    std::vector<std::vector<std::uint32_t>> rows;
    for (unsigned row = grid.rows; row-- > 0;) {
        rows.emplace_back();
        for (unsigned column = 0; column < grid.columns; ++column) {
            rows.back().push_back(grid.count(column, row));
        }
    }
    return rows;
}

TEST(Density, CountsEachLineOnceInEveryCellItCrosses) {
    // y = 1.5, y = x + 0.5 (the diagonal, a row higher), y = 100 (never in view) and a line
    // that is not finite.
    const std::vector<Line> lines{Line(0, 1.5), Line(1, 0.5), Line(0, 100), Line(NAN, 0),
                                  Line(1, INFINITY)};
    const DensityGrid grid = count_crossings(lines, unit_square, 4, 4, 1);
    const std::vector<std::vector<std::uint32_t>> expected{
        {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}};
    std::vector<std::vector<std::uint32_t>> with_flat = expected;
    for (std::uint32_t &cell : with_flat[2]) {
        ++cell;
    }
    EXPECT_EQ(with_flat, rows_from_top(grid));
}

TEST(Density, SteepLineFillsTheColumnItCrosses) {
    const std::vector<Line> lines{Line(1000, -1500)}; // from y=0 to y=4 within x 1.5..1.504
    const DensityGrid grid = count_crossings(lines, unit_square, 4, 4, 1);
    for (unsigned row = 0; row < 4; ++row) {
        EXPECT_EQ(1u, grid.count(1, row)) << "row " << row;
        EXPECT_EQ(0u, grid.count(0, row) + grid.count(2, row) + grid.count(3, row));
    }
}

// The cells a line crosses, column by column as a reader counts them: in each column, the rows
// from the line's row at the column's left end to its row at the right end, within the part of
// the x axis where the line is within the y axis.
std::vector<std::uint32_t> counted_by_columns(const std::vector<Line> &lines, const Axes &axes,
                                              unsigned columns, unsigned rows) {
    std::vector<std::uint32_t> counts(std::size_t(columns) * rows);
    const double width = (axes.x.to - axes.x.from) / columns;
    const double height = (axes.y.to - axes.y.from) / rows;
    const auto row_of = [&](double y) {
        return static_cast<unsigned>(
            std::clamp(std::floor((y - axes.y.from) / height), 0.0, rows - 1.0));
    };
    for (const Line &line : lines) {
        const double m = line.get_slope();
        const double b = line.get_ycept();
        const double enter = m > 0 ? (axes.y.from - b) / m : (axes.y.to - b) / m;
        const double leave = m > 0 ? (axes.y.to - b) / m : (axes.y.from - b) / m;
        for (unsigned column = 0; column < columns; ++column) {
            const double left = std::max({axes.x.from + column * width, enter, axes.x.from});
            const double right = std::min({axes.x.from + (column + 1) * width, leave, axes.x.to});
            if (left > right) {
                continue;
            }
            const unsigned a = row_of(m * left + b);
            const unsigned z = row_of(m * right + b);
            for (unsigned row = std::min(a, z); row <= std::max(a, z); ++row) {
                ++counts[std::size_t(row) * columns + column];
            }
        }
    }
    return counts;
}

TEST(Density, FlatAndSteepLinesAsAReaderCountsThem) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> slope(-9, 9);
    std::uniform_real_distribution<double> intercept(-4, 4);
    std::vector<Line> lines;
    for (int i = 0; i < 3000; ++i) {
        lines.emplace_back(slope(random), intercept(random));
    }
    const Axes axes{{-2, 2},
                    {-3, 3}}; // a cell 0.1 wide and 0.3 high: lines flatter than 3 run along rows
    const DensityGrid grid = count_crossings(lines, axes, 40, 20, 3);
    EXPECT_EQ(counted_by_columns(lines, axes, 40, 20), grid.counts);
}

TEST(Density, SameCountsOnAnyNumberOfThreads) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-10, 10);
    std::vector<Line> lines;
    for (int i = 0; i < 200000; ++i) {
        lines.emplace_back(value(random), value(random));
    }
    const Axes axes{{-3, 5}, {-20, 30}};
    const DensityGrid one = count_crossings(lines, axes, 48, 32, 1);
    const DensityGrid four = count_crossings(lines, axes, 48, 32, 4);
    EXPECT_EQ(one.counts, four.counts);
    EXPECT_GT(std::accumulate(one.counts.begin(), one.counts.end(), 0ull), 200000ull);
}

} // namespace
