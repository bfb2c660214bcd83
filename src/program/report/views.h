// The views of the answer in gnuplot: their kinds, axes and scenes, drawn or written to a file.
#ifndef HIDDEN_LINES_VIEWS_H
#define HIDDEN_LINES_VIEWS_H

#include "base/Line.h"
#include "base/side.h"
#include "hidden_lines/envelope.h"
#include "report/formats.h"

#include <optional>
#include <string>
#include <vector>

class Gnuplot;

// How the problem and the solution are drawn: every line as it is, or the envelope, readable
// at any size.
enum class ViewKind { lines, envelope };

// The range of one axis, from < to.
struct AxisRange {
    double from;
    double to;
};

// The axes of both panels of a view.
struct Axes {
    AxisRange x;
    AxisRange y;
};

// Narrows [from, to] to the x where the line of nonzero slope is within the y range; false when
// it is nowhere there.
bool narrow_to_y(double slope, double intercept, const AxisRange &y, double &from, double &to);

// What the envelope view draws: the problem's lines, the envelope's pieces by increasing x
// (index: the line's id - 1), the samples at the x asked for, and the axes.
struct EnvelopeScene {
    const std::vector<Line> &problem;
    const std::vector<hidden_lines::Piece> &pieces;
    const std::vector<Sample> &samples;
    Side side;
    Axes axes;
    unsigned threads;       // the most threads to count the density image on, 0: one per core
    std::size_t pairs_read; // the pairs of the input, of which problem holds one per slope
    bool x_given;           // the x axis as asked for, never made a symmetric log scale
};

// The axes that show the envelope: x over every inner breakpoint and every sample's x with a
// tenth of their span on each side, y over the envelope there with a tenth of its span on each
// side; a range given replaces the one that would be fitted.
Axes fit_axes(const std::vector<hidden_lines::Piece> &pieces, const std::vector<Sample> &samples,
              const std::optional<AxisRange> &xrange, const std::optional<AxisRange> &yrange);

// The panel of the problem: every line thin, the envelope thick on top; past
// density_threshold lines a density image of the lines instead of the lines themselves.
void draw_problem_panel(Gnuplot &gnuplot, const EnvelopeScene &scene);

// The panel of the solution: the envelope's pieces in their lines' colours, its breakpoints
// and the samples marked, the pieces labelled with their lines' ids where the labels fit. Its
// x axis is a symmetric log scale where symlog_scale finds one.
void draw_solution_panel(Gnuplot &gnuplot, const EnvelopeScene &scene);

// The most lines that the problem panel draws one by one; past it, a density image.
constexpr std::size_t density_threshold = 2000;

// The most lines that get a key entry each.
constexpr std::size_t most_keyed_lines = 12;

// The most lines that a panel of the lines view draws one by one, each a function of its own;
// past it, the panel shows them as the envelope view does.
constexpr std::size_t most_lines_drawn = 5000;

// The s of a symmetric log x axis, asinh(x / s), for the pieces within the x axis: 0 (a
// linear axis) unless the linear axis leaves most inner pieces narrower than a few pixels;
// else the power of ten that gives the most inner pieces a few pixels, if it gives more than
// the linear axis does.
double symlog_scale(const std::vector<hidden_lines::Piece> &pieces, const AxisRange &x);

// Appends the shortest text that gnuplot reads back as the same double: plain or scientific
// notation, never an integer that gnuplot could not hold.
void append_gnuplot_number(std::string &out, double value);

#endif
