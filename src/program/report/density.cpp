// Counting the lines through each cell of the density view.
#include "report/density.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr std::size_t lines_per_thread = hidden_lines::detail::worth_a_thread::counted_lines;

// The difference arrays of the grid, in which a run of cells costs two writes: down each
// column, (rows + 1) entries a column, for runs of rows, and along each row, (columns + 1)
// entries a row, for runs of columns.
struct Differences {
    std::vector<std::int32_t> down;
    std::vector<std::int32_t> along;
};

// The grid's geometry, and the counting of lines into difference arrays. A steep line is
// counted as a run of rows in each column it crosses, a flat one as a run of columns in each
// row it crosses, so that no line costs more than the smaller of the two counts of runs.
class Counter {
public:
    Counter(const Axes &axes, unsigned columns, unsigned rows)
        : axes_(axes), columns_(columns), rows_(rows),
          cell_width_((axes.x.to - axes.x.from) / columns),
          cell_height_((axes.y.to - axes.y.from) / rows) {}

    // Empty difference arrays.
    Differences differences() const {
        return {std::vector<std::int32_t>(std::size_t(columns_) * (rows_ + 1)),
                std::vector<std::int32_t>(std::size_t(rows_) * (columns_ + 1))};
    }

    // Adds the cells that the line crosses, over the x where it is in view.
    // Positions are taken in cells: column u of x is (x - left) / width, and the line's row
    // there is slope_in_cells * u + row_at_left.
    void add(const Line &line, Differences &differences) const {
        const double slope = line.get_slope();
        const double intercept = line.get_ycept();
        double from = axes_.x.from;
        double to = axes_.x.to;
        if (!in_view(slope, intercept, from, to)) {
            return;
        }
        Run run;
        run.first_u = (from - axes_.x.from) / cell_width_;
        run.last_u = (to - axes_.x.from) / cell_width_;
        run.slope_in_cells = slope * cell_width_ / cell_height_;
        run.row_at_left = (slope * axes_.x.from + intercept - axes_.y.from) / cell_height_;
        run.first = index_of(run.first_u, 0, columns_ - 1);
        run.last = index_of(run.last_u, 0, columns_ - 1);
        if (std::abs(run.slope_in_cells) >= 1) {
            add_down_columns(run, differences.down);
        } else {
            add_along_rows(run, differences.along);
        }
    }

    // Adds the other difference arrays into the first one.
    static void sum(std::vector<Differences> &parts) {
        for (std::size_t part = 1; part < parts.size(); ++part) {
            std::transform(parts[0].down.begin(), parts[0].down.end(), parts[part].down.begin(),
                           parts[0].down.begin(), std::plus<>());
            std::transform(parts[0].along.begin(), parts[0].along.end(), parts[part].along.begin(),
                           parts[0].along.begin(), std::plus<>());
        }
    }

    // The counts of the difference arrays, row-major from the bottom.
    std::vector<std::uint32_t> counts_of(const Differences &differences) const {
        std::vector<std::uint32_t> counts(std::size_t(columns_) * rows_);
        for (unsigned row = 0; row < rows_; ++row) {
            const std::int32_t *const cells =
                differences.along.data() + std::size_t(row) * (columns_ + 1);
            std::int64_t running = 0;
            for (unsigned column = 0; column < columns_; ++column) {
                running += cells[column];
                counts[std::size_t(row) * columns_ + column] = static_cast<std::uint32_t>(running);
            }
        }
        for (unsigned column = 0; column < columns_; ++column) {
            const std::int32_t *const cells =
                differences.down.data() + std::size_t(column) * (rows_ + 1);
            std::int64_t running = 0;
            for (unsigned row = 0; row < rows_; ++row) {
                running += cells[row];
                counts[std::size_t(row) * columns_ + column] += static_cast<std::uint32_t>(running);
            }
        }
        return counts;
    }

private:
    // A line in view, in cells: from column position first_u (cell first) to
    // last_u (cell last).
    struct Run {
        double first_u, last_u;
        double slope_in_cells, row_at_left;
        unsigned first, last;
    };

    // The row position of the line at column position u.
    static double row_at(const Run &run, double u) {
        return run.slope_in_cells * u + run.row_at_left;
    }

    // Counts a steep line: in each column it crosses, the run of rows between its ends there.
    void add_down_columns(const Run &run, std::vector<std::int32_t> &down) const {
        unsigned row = index_of(row_at(run, run.first_u), 0, rows_ - 1);
        std::int32_t *cells = down.data() + std::size_t(run.first) * (rows_ + 1);
        for (unsigned column = run.first; column <= run.last; ++column, cells += rows_ + 1) {
            const double right = std::min(run.last_u, double(column + 1));
            const unsigned next = index_of(row_at(run, right), 0, rows_ - 1);
            ++cells[std::min(row, next)];
            --cells[std::max(row, next) + 1];
            row = next;
        }
    }

    // Counts a flat line: in each row it crosses, the run of columns between where it enters
    // and leaves the row; the rows at the ends of the line reach to its ends.
    void add_along_rows(const Run &run, std::vector<std::int32_t> &along) const {
        const unsigned start_row = index_of(row_at(run, run.first_u), 0, rows_ - 1);
        const unsigned end_row = index_of(row_at(run, run.last_u), 0, rows_ - 1);
        const int step = end_row >= start_row ? 1 : -1;
        // Where the line meets the bottom (rising) or the top (falling) of the next row.
        const double per_row = 1 / run.slope_in_cells;
        const auto boundary = [&](unsigned row) {
            return (row + (step > 0 ? 1.0 : 0.0) - run.row_at_left) * per_row;
        };
        double enter = run.first_u;
        for (unsigned row = start_row;; row += step) {
            const double leave = row == end_row ? run.last_u : std::min(run.last_u, boundary(row));
            const unsigned first = index_of(enter, run.first, run.last);
            const unsigned last = std::max(first, index_of(leave, run.first, run.last));
            std::int32_t *const cells = along.data() + std::size_t(row) * (columns_ + 1);
            ++cells[first];
            --cells[last + 1];
            if (row == end_row) {
                return;
            }
            enter = std::max(enter, leave);
        }
    }

    // Narrows [from, to] to the x where the line is within the y axis; false when it never is
    // there or is not finite.
    bool in_view(double slope, double intercept, double &from, double &to) const {
        if (!std::isfinite(slope) || !std::isfinite(intercept)) {
            return false;
        }
        if (slope == 0) {
            return intercept >= axes_.y.from && intercept <= axes_.y.to;
        }
        return narrow_to_y(slope, intercept, axes_.y, from, to);
    }

    // The cell of a position in cells, clamped to [low, high], so that the right end of the
    // axis and a position rounded just outside stay in the grid; low for NaN.
    static unsigned index_of(double position, unsigned low, unsigned high) {
        if (!(position >= low)) {
            return low;
        }
        return position < high ? static_cast<unsigned>(position) : high;
    }

    Axes axes_;
    unsigned columns_;
    unsigned rows_;
    double cell_width_;
    double cell_height_;
};

} // namespace

DensityGrid count_crossings(const std::vector<Line> &lines, const Axes &axes, unsigned columns,
                            unsigned rows, unsigned threads) {
    const Counter counter(axes, columns, rows);
    const unsigned workers =
        hidden_lines::detail::parts_for(threads, lines.size(), lines_per_thread);
    std::vector<Differences> parts(workers, counter.differences());
    const auto count_share = [&](unsigned worker) {
        const std::size_t begin = lines.size() * worker / workers;
        const std::size_t end = lines.size() * (worker + 1) / workers;
        for (std::size_t i = begin; i < end; ++i) {
            counter.add(lines[i], parts[worker]);
        }
    };
    std::vector<std::thread> running;
    for (unsigned worker = 1; worker < workers; ++worker) {
        running.emplace_back(count_share, worker);
    }
    count_share(0);
    for (std::thread &thread : running) {
        thread.join();
    }
    Counter::sum(parts);
    DensityGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.counts = counter.counts_of(parts[0]);
    return grid;
}
