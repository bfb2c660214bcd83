#include "density.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// The lines below this count are counted on one thread: starting threads would cost more.
constexpr std::size_t lines_per_thread = 1 << 15;

// The grid's geometry: the size of a cell in data units and the counting of one line into a
// difference array of (rows + 1) entries per column, in which a run of cells costs two writes.
class Counter {
public:
    Counter(const Axes &axes, unsigned columns, unsigned rows)
        : axes_(axes), columns_(columns), rows_(rows),
          cell_width_((axes.x.to - axes.x.from) / columns),
          cell_height_((axes.y.to - axes.y.from) / rows) {}

    // Adds the cells that the line crosses, column by column, over the x where it is in view.
    // Positions are taken in cells: column u of x is (x - left) / width, and the line's row
    // there is slope_in_cells * u + row_at_left.
    void add(const Line &line, std::vector<std::int32_t> &differences) const {
        const double slope = line.get_slope();
        const double intercept = line.get_ycept();
        double from = axes_.x.from;
        double to = axes_.x.to;
        if (!in_view(slope, intercept, from, to)) {
            return;
        }
        const double slope_in_cells = slope * cell_width_ / cell_height_;
        const double row_at_left = (slope * axes_.x.from + intercept - axes_.y.from) / cell_height_;
        const double first_u = (from - axes_.x.from) / cell_width_;
        const double last_u = (to - axes_.x.from) / cell_width_;
        const unsigned first = index_of(first_u, columns_);
        const unsigned last = index_of(last_u, columns_);
        unsigned row = index_of(slope_in_cells * first_u + row_at_left, rows_);
        std::int32_t *cells = differences.data() + std::size_t(first) * (rows_ + 1);
        for (unsigned column = first; column <= last; ++column, cells += rows_ + 1) {
            const double right = std::min(last_u, double(column + 1));
            const unsigned next = index_of(slope_in_cells * right + row_at_left, rows_);
            ++cells[std::min(row, next)];
            --cells[std::max(row, next) + 1];
            row = next;
        }
    }

    // The counts of the summed difference arrays, row-major from the bottom.
    std::vector<std::uint32_t> counts_of(const std::vector<std::int32_t> &differences) const {
        std::vector<std::uint32_t> counts(std::size_t(columns_) * rows_);
        for (unsigned column = 0; column < columns_; ++column) {
            std::int64_t running = 0;
            for (unsigned row = 0; row < rows_; ++row) {
                running += differences[std::size_t(column) * (rows_ + 1) + row];
                counts[std::size_t(row) * columns_ + column] = static_cast<std::uint32_t>(running);
            }
        }
        return counts;
    }

    std::size_t difference_size() const { return std::size_t(columns_) * (rows_ + 1); }

private:
    // Narrows [from, to] to the x where the line is within the y axis; false when it never is
    // there or is not finite.
    bool in_view(double slope, double intercept, double &from, double &to) const {
        if (!std::isfinite(slope) || !std::isfinite(intercept)) {
            return false;
        }
        if (slope == 0) {
            return intercept >= axes_.y.from && intercept <= axes_.y.to;
        }
        double enter = (axes_.y.from - intercept) / slope;
        double leave = (axes_.y.to - intercept) / slope;
        if (slope < 0) {
            std::swap(enter, leave);
        }
        from = std::max(from, enter);
        to = std::min(to, leave);
        return from <= to;
    }

    // The cell of a position in cells, clamped to the count, so that the right end of the
    // axis and a position rounded just outside stay in the grid.
    static unsigned index_of(double position, unsigned count) {
        if (!(position > 0)) {
            return 0;
        }
        return position < count ? static_cast<unsigned>(position) : count - 1;
    }

    Axes axes_;
    unsigned columns_;
    unsigned rows_;
    double cell_width_;
    double cell_height_;
};

// The number of threads to count with: as asked, else one per core, and no more than the
// lines fill.
unsigned threads_for(std::size_t lines, unsigned asked) {
    const unsigned cores = asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t fill = std::max<std::size_t>(1, lines / lines_per_thread);
    return static_cast<unsigned>(std::min<std::size_t>(cores, fill));
}

} // namespace

DensityGrid count_crossings(const std::vector<Line> &lines, const Axes &axes, unsigned columns,
                            unsigned rows, unsigned threads) {
    const Counter counter(axes, columns, rows);
    const unsigned workers = threads_for(lines.size(), threads);
    std::vector<std::vector<std::int32_t>> differences(
        workers, std::vector<std::int32_t>(counter.difference_size()));
    const auto count_share = [&](unsigned worker) {
        const std::size_t begin = lines.size() * worker / workers;
        const std::size_t end = lines.size() * (worker + 1) / workers;
        for (std::size_t i = begin; i < end; ++i) {
            counter.add(lines[i], differences[worker]);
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
    for (unsigned worker = 1; worker < workers; ++worker) {
        std::transform(differences[0].begin(), differences[0].end(), differences[worker].begin(),
                       differences[0].begin(), std::plus<>());
    }
    DensityGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.counts = counter.counts_of(differences[0]);
    return grid;
}
