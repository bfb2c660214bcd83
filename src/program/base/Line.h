// Line: one straight line of the input, with its id and the interval on which it is uppermost.
#ifndef HIDDEN_LINES_LINE_H
#define HIDDEN_LINES_LINE_H

#include "hidden_lines/envelope.h"
#include "solver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One straight line y = slope * x + ycept, with the id that names it in all output and the
// x-interval [vis_start, vis_end] on which it is uppermost.
class Line {
public:
    // The next id that set_id hands out; shared by all lines for the whole run.
    static std::int32_t current_id;

    // Hands out count ids in a row from current_id on and gives the first: the one place that
    // moves current_id on.
    static std::int32_t take_ids(std::size_t count);

    Line(double slope, double ycept);

    void set_slope(const double &slope);
    void set_ycept(const double &ycept);
    double get_slope() const { return slope_; }
    double get_ycept() const { return ycept_; }

    void set_vis_start(double x) { vis_start_ = x; }
    void set_vis_end(double x) { vis_end_ = x; }
    double get_vis_start() const { return vis_start_; }
    double get_vis_end() const { return vis_end_; }

    // Takes the next id from current_id.
    void set_id();
    // Takes the id given, for lines numbered on several threads at once; current_id stays.
    void set_id(std::int32_t given) { id_ = given; }
    std::int32_t get_id() const { return id_; }

    // Lines compare by slope alone.
    bool operator==(const Line &other) const { return slope_ == other.slope_; }
    bool operator<(const Line &other) const { return slope_ < other.slope_; }

    // The x where this line meets the other one, written so that the sign of a zero result
    // depends on the order of the two lines.
    double get_isec(const Line &other) const {
        return (other.ycept_ - ycept_) / (slope_ - other.slope_);
    }

    friend hidden_lines::detail::Duals duals_of(const std::vector<Line> &lines);

private:
    std::int32_t id_ = 1;
    double slope_;
    double ycept_;
    double vis_start_ = 0.0;
    double vis_end_ = 0.0;
};

// The lines' slopes and intercepts as the solver reads them, in place.
hidden_lines::detail::Duals duals_of(const std::vector<Line> &lines);

// Ids count from 1 in the input's order; the pieces of an envelope name their line by its
// position in the input, from 0.
inline std::size_t index_of(const Line &line) {
    return static_cast<std::size_t>(line.get_id()) - 1;
}
inline long long id_of(const hidden_lines::Piece &piece) {
    return static_cast<long long>(piece.index) + 1;
}

#endif
