// The gnuplot scripts and data of each view of the answer.
#include "report/views.h"
#include "gnuplot_interface.h"
#include "report/density.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using hidden_lines::Piece;

constexpr double largest = std::numeric_limits<double>::max();

// Colours that stay apart for colour-blind eyes and read on white (Okabe and Ito's, without
// their yellow); past them the dash type changes.
constexpr const char *palette[] = {"#0072B2", "#D55E00", "#009E73",
                                   "#CC79A7", "#E69F00", "#56B4E9"};
constexpr unsigned palette_rgb[] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9};
constexpr std::size_t colours = sizeof palette / sizeof palette[0];

constexpr const char *envelope_colour = "#000000";
constexpr const char *muted_colour = "#A8A8A8";

// The most pieces drawn one by one; past it the envelope is drawn through samples of it.
constexpr std::size_t most_drawn_pieces = 4000;
constexpr std::size_t envelope_samples = 2000;
// The most breakpoints marked, and the fewest labels that fit across a panel.
constexpr std::size_t most_marked_breakpoints = 400;
constexpr std::size_t most_large_marks = 40;
constexpr double labels_across = 40;
// The width of a label's character, as a share of a panel's width (a 9 point character
// is about 7.5 pixels of a plot 530 pixels wide).
constexpr double character_width = 0.015;
// The width of a panel's plot in pixels, and the fewest pixels a piece should have.
constexpr double plot_pixels = 530;
constexpr double least_piece_pixels = 4;
// The stretches of a symmetric log axis's width that a straight stretch is bent into.
constexpr double bends_across = 400;
// The least spacing of ticks, as a share of a symmetric log axis's width.
constexpr double least_tick_share = 0.11;

// The cells of the density image.
constexpr unsigned density_columns = 480;
constexpr unsigned density_rows = 320;

// One straight stretch of a drawing, and the line whose colour it takes.
struct Segment {
    double x0, y0, x1, y1;
    std::size_t index;
};

// A point of a drawing with a text beside it.
struct Mark {
    double x, y;
    std::string text;
};

// Appends an integer in plain decimal.
void append_count(std::string &out, std::size_t value) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends a number for a reader: at most six significant digits.
void append_rounded(std::string &out, double value) {
    char text[32];
    out.append(text,
               std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}

// "Upper" or "Lower", for the titles.
const char *side_name(Side side) {
    return side == Side::upper ? "Upper" : "Lower";
}

// A tenth of the span beyond each end of [low, high], or a sensible span around one value;
// at least one double beyond each, where a tenth of the span is less, and the ends finite.
AxisRange with_margin(double low, double high) {
    double margin = (high / 2 - low / 2) / 5;
    if (!(margin > 0)) {
        margin = std::max(1.0, std::abs(low) / 10);
    }
    const double from = std::min(low - margin, std::nextafter(low, -largest));
    const double to = std::max(high + margin, std::nextafter(high, largest));
    return {std::max(-largest, from), std::min(largest, to)};
}

// The y of a piece's line at x, kept within the doubles.
double y_of(const Piece &piece, double x) {
    return std::clamp(piece.slope * x + piece.intercept, -largest, largest);
}

// The x axis over the inner breakpoints and the samples' x.
AxisRange fit_x(const std::vector<Piece> &pieces, const std::vector<Sample> &samples) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&](double x) {
        if (std::isfinite(x)) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
    };
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        take(pieces[i].from);
    }
    for (const Sample &sample : samples) {
        take(sample.x);
    }
    if (low > high) {
        return {-10, 10};
    }
    return with_margin(low, high);
}

// The y axis over the envelope on the x axis: its ends and its breakpoints within it.
AxisRange fit_y(const std::vector<Piece> &pieces, const AxisRange &x) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&](double y) {
        if (!std::isnan(y)) {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    };
    for (const Piece &piece : pieces) {
        const double from = std::max(piece.from, x.from);
        const double to = std::min(piece.to, x.to);
        if (from <= to) {
            take(y_of(piece, from));
            take(y_of(piece, to));
        }
    }
    if (low > high) {
        return {-10, 10};
    }
    return with_margin(low, high);
}

// The part of the stretch from (x0, y0) to (x1, y1), x0 <= x1, within the y axis; false when
// none is.
bool clip_to_y(Segment &segment, const AxisRange &y) {
    const double dy = segment.y1 - segment.y0;
    double enter = 0;
    double leave = 1;
    for (const double bound : {y.from, y.to}) {
        if (dy == 0) {
            continue;
        }
        const double t = (bound - segment.y0) / dy;
        if ((bound == y.from) == (dy > 0)) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    const bool inside = dy != 0 || (segment.y0 >= y.from && segment.y0 <= y.to);
    if (!inside || !(enter <= leave)) {
        return false;
    }
    const double dx = segment.x1 - segment.x0;
    const double x0 = segment.x0 + enter * dx;
    const double x1 = segment.x0 + leave * dx;
    const double y0 = std::clamp(segment.y0 + enter * dy, y.from, y.to);
    const double y1 = std::clamp(segment.y0 + leave * dy, y.from, y.to);
    segment = {x0, y0, x1, y1, segment.index};
    return std::isfinite(x0) && std::isfinite(x1);
}

// The part of a line, or of a piece of it, within the axes; false when none is.
bool clip_line(double slope, double intercept, double from, double to, const Axes &axes,
               std::size_t index, Segment &segment) {
    from = std::max(from, axes.x.from);
    to = std::min(to, axes.x.to);
    if (!(from <= to) || !std::isfinite(slope) || !std::isfinite(intercept)) {
        return false;
    }
    if (slope == 0 || std::abs(slope) * (to - from) < std::abs(axes.y.to - axes.y.from) * 1e-12) {
        segment = {from, intercept, to, intercept, index};
        return intercept >= axes.y.from && intercept <= axes.y.to;
    }
    // Narrowed to the y axis first, where the line's ends would be far beyond the doubles.
    if (!narrow_to_y(slope, intercept, axes.y, from, to)) {
        return false;
    }
    segment = {from, std::clamp(slope * from + intercept, axes.y.from, axes.y.to), to,
               std::clamp(slope * to + intercept, axes.y.from, axes.y.to), index};
    return true;
}

// The pieces that reach into the x axis, as a run of the envelope's pieces.
struct PieceRun {
    const Piece *first;
    const Piece *last; // one past the run's end

    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

// The run of the pieces that reach into the x axis.
PieceRun pieces_in_view(const std::vector<Piece> &pieces, const AxisRange &x) {
    const Piece *const begin = pieces.data();
    const Piece *const end = begin + pieces.size();
    const Piece *const first =
        std::upper_bound(begin, end, x.from, [](double at, const Piece &p) { return at < p.to; });
    const Piece *const last =
        std::lower_bound(first, end, x.to, [](const Piece &p, double at) { return p.from < at; });
    return {first, last};
}

// A symmetric log scale of x: asinh(x / s) on the axis, nearly linear within s of 0 and
// logarithmic beyond.
struct SymLog {
    double s;

    double of(double x) const { return std::asinh(x / s); }
    double at(double t) const { return s * std::sinh(t); }
    AxisRange of(const AxisRange &x) const { return {of(x.from), of(x.to)}; }
};

// How many of the inner pieces of the run are at least least_piece_pixels wide on an axis
// over x that puts x at place(x).
template <class Place>
std::size_t wide_pieces(const PieceRun &run, const AxisRange &x, const Place &place) {
    const double pixels = plot_pixels / (place(x.to) - place(x.from));
    std::size_t wide = 0;
    for (const Piece *piece = run.first; piece != run.last; ++piece) {
        const double from = std::max(piece->from, x.from);
        const double to = std::min(piece->to, x.to);
        wide += (place(to) - place(from)) * pixels >= least_piece_pixels ? 1 : 0;
    }
    return wide;
}

// The stretches on the scale, each bent into straight stretches of at most 1/bends_across of
// the axis, so that a line shows as it runs on the scale.
std::vector<Segment> bent_to(const std::vector<Segment> &segments, const SymLog &scale,
                             const AxisRange &axis) {
    const double longest = (axis.to - axis.from) / bends_across;
    std::vector<Segment> bent;
    for (const Segment &segment : segments) {
        const double t0 = scale.of(segment.x0);
        const double t1 = scale.of(segment.x1);
        const double parts = std::clamp(std::ceil((t1 - t0) / longest), 1.0, bends_across);
        const double slope =
            segment.x1 > segment.x0 ? (segment.y1 - segment.y0) / (segment.x1 - segment.x0) : 0;
        const auto y_at = [&](double t) { return segment.y0 + slope * (scale.at(t) - segment.x0); };
        for (double i = 0; i < parts; ++i) {
            const double from = t0 + (t1 - t0) * i / parts;
            const bool last = i + 1 == parts;
            const double to = last ? t1 : t0 + (t1 - t0) * (i + 1) / parts;
            bent.push_back({from, i == 0 ? segment.y0 : y_at(from), to,
                            last ? segment.y1 : y_at(to), segment.index});
        }
    }
    return bent;
}

// The middle stretch of each run of bent stretches of one line, where its label goes.
std::vector<Segment> middles_of(const std::vector<Segment> &bent) {
    std::vector<Segment> middles;
    for (std::size_t first = 0; first < bent.size();) {
        std::size_t last = first;
        while (last + 1 < bent.size() && bent[last + 1].index == bent[first].index &&
               bent[last + 1].x0 == bent[last].x1) {
            ++last;
        }
        middles.push_back(bent[first + (last - first) / 2]);
        first = last + 1;
    }
    return middles;
}

// The marks with their x on the scale.
std::vector<Mark> marks_on(std::vector<Mark> marks, const SymLog &scale) {
    for (Mark &mark : marks) {
        mark.x = scale.of(mark.x);
    }
    return marks;
}

// The ticks of a symmetric log axis over x: 0 and the powers of ten of either sign within it,
// every so many decades that they stay least_tick_share of the axis apart, as
// "set xtics ("0" 0, "-100" -5.3, ...)" at their places on the scale.
std::string symlog_ticks(const SymLog &scale, const AxisRange &x) {
    const AxisRange axis = scale.of(x);
    const double widest = std::max(std::abs(x.from), std::abs(x.to));
    const double least = (axis.to - axis.from) * least_tick_share;
    double first = std::ceil(std::log10(scale.s));
    while (scale.of(std::pow(10.0, first)) < least && first < 308) {
        ++first;
    }
    double stride = 1;
    while (scale.of(std::pow(10.0, first + stride)) - scale.of(std::pow(10.0, first)) < least &&
           stride < 64) {
        ++stride;
    }
    std::string command = "set xtics (\"0\" 0";
    for (double power = first; std::pow(10.0, power) <= widest; power += stride) {
        const double value = std::pow(10.0, power);
        for (const double tick : {-value, value}) {
            if (tick >= x.from && tick <= x.to) {
                command += ", \"";
                append_rounded(command, tick);
                command += "\" ";
                append_gnuplot_number(command, scale.of(tick));
            }
        }
    }
    return command + ")";
}

// The y of the envelope at an inner breakpoint: the mean of its two pieces' y there, which
// rounding can set a few units of the last place apart. `right` is a piece of an envelope's
// vector that has one before it.
double breakpoint_y(const Piece &right) {
    const Piece &left = (&right)[-1];
    return y_of(left, right.from) / 2 + y_of(right, right.from) / 2;
}

// The envelope within the axes, piece by piece, neighbours meeting at their breakpoint; past
// most_drawn_pieces, as stretches between evenly spaced samples, each in the colour of the
// piece at its middle.
std::vector<Segment> envelope_segments(const PieceRun &run, const Axes &axes) {
    std::vector<Segment> segments;
    Segment segment{};
    if (run.size() <= most_drawn_pieces) {
        for (const Piece *piece = run.first; piece != run.last; ++piece) {
            if (!clip_line(piece->slope, piece->intercept, piece->from, piece->to, axes,
                           piece->index, segment)) {
                continue;
            }
            if (!segments.empty() && segments.back().x1 == piece->from &&
                segment.x0 == piece->from) {
                const double y = std::clamp(breakpoint_y(*piece), axes.y.from, axes.y.to);
                segments.back().y1 = y;
                segment.y0 = y;
            }
            segments.push_back(segment);
        }
        return segments;
    }
    const Piece *piece = run.first;
    // The piece at x, found from the one before, as the x grow.
    const auto piece_at = [&piece, &run](double x) {
        while (piece + 1 != run.last && piece->to <= x) {
            ++piece;
        }
        return piece;
    };
    const double step = (axes.x.to / 2 - axes.x.from / 2) / (envelope_samples / 2);
    for (std::size_t i = 0; i < envelope_samples; ++i) {
        const double x0 = axes.x.from + step * static_cast<double>(i);
        const double x1 = i + 1 == envelope_samples ? axes.x.to : x0 + step;
        const double y0 = y_of(*piece_at(x0), x0);
        const std::size_t middle = piece_at(x0 / 2 + x1 / 2)->index;
        segment = {x0, y0, x1, y_of(*piece_at(x1), x1), middle};
        if (clip_to_y(segment, axes.y)) {
            segments.push_back(segment);
        }
    }
    return segments;
}

// The inner breakpoints within the axes; none when there are more than can be marked.
std::vector<Mark> breakpoints_in_view(const PieceRun &run, const Axes &axes) {
    std::vector<Mark> marks;
    if (run.size() > most_marked_breakpoints + 1) {
        return marks;
    }
    for (const Piece *piece = run.first; piece != run.last; ++piece) {
        const double x = piece->from;
        if (!(x >= axes.x.from && x <= axes.x.to)) {
            continue;
        }
        const double y = breakpoint_y(*piece);
        if (y >= axes.y.from && y <= axes.y.to) {
            marks.push_back({x, y, ""});
        }
    }
    return marks;
}

// Where on a stretch its label goes: at its middle, moved along it as far as needed for a
// label of the given half width to stay within the x axis.
Mark label_place(const Segment &segment, double half_label, const AxisRange &x_axis) {
    const double middle = segment.x0 / 2 + segment.x1 / 2;
    const double x = std::max(x_axis.from + half_label, std::min(x_axis.to - half_label, middle));
    if (x == middle || !(segment.x1 > segment.x0)) {
        return {x, segment.y0 / 2 + segment.y1 / 2, ""};
    }
    const double t = std::clamp((x - segment.x0) / (segment.x1 - segment.x0), 0.0, 1.0);
    return {x, segment.y0 + t * (segment.y1 - segment.y0), ""};
}

// A label with its line's id on every piece drawn, within the panel, skipping those that
// would come closer to the one before than 1/labels_across of the panel's width or than half
// their two widths and a space.
std::vector<Mark> piece_labels(const std::vector<Segment> &segments, const Axes &axes) {
    const double half_width = axes.x.to / 2 - axes.x.from / 2;
    const double least_gap = half_width / (labels_across / 2);
    std::vector<Mark> labels;
    for (const Segment &segment : segments) {
        std::string id;
        append_count(id, segment.index + 1);
        const double half_label =
            half_width * (2 * character_width) * (static_cast<double>(id.size()) / 2.0 + 0.5);
        Mark label = label_place(segment, half_label, axes.x);
        const double x = label.x;
        if (!labels.empty()) {
            const double characters =
                static_cast<double>(labels.back().text.size() + id.size()) / 2.0 + 1;
            const double gap = std::max(least_gap, half_width * (2 * character_width * characters));
            if (x - labels.back().x < gap) {
                continue;
            }
        }
        label.text = std::move(id);
        labels.push_back(std::move(label));
    }
    return labels;
}

// The stretches with the palette's colours in turn, one piece after another, so that
// neighbouring pieces differ: for a problem too large for a key, whose lines' colours say
// nothing.
std::vector<Segment> coloured_in_turn(std::vector<Segment> segments) {
    std::size_t turn = 0;
    std::size_t line = segments.empty() ? 0 : segments.front().index;
    for (Segment &segment : segments) {
        if (segment.index != line) {
            ++turn;
            line = segment.index;
        }
        segment.index = turn;
    }
    return segments;
}

// The stretches of the envelope in the colours that tell its pieces apart: the lines' own
// when the problem panel has a key, else the palette's in turn; one colour when there are too
// many pieces to draw one by one.
std::vector<Segment> coloured_for_problem(std::vector<Segment> segments, const EnvelopeScene &scene,
                                          const PieceRun &in_view) {
    if (in_view.size() > most_drawn_pieces) {
        for (Segment &segment : segments) {
            segment.index = 0;
        }
        return segments;
    }
    return scene.problem.size() <= most_keyed_lines ? segments : coloured_in_turn(segments);
}

// What the envelope's colours say, for its key entry.
const char *colours_meaning(const EnvelopeScene &scene, const PieceRun &in_view) {
    if (in_view.size() > most_drawn_pieces) {
        return "";
    }
    return scene.problem.size() <= most_keyed_lines ? ", each piece in its line's colour"
                                                    : ", neighbouring pieces apart";
}

// The samples within the axes, each with its y for a reader.
std::vector<Mark> sample_marks(const std::vector<Sample> &samples, const Axes &axes) {
    std::vector<Mark> marks;
    for (const Sample &sample : samples) {
        if (sample.piece != nullptr && sample.x >= axes.x.from && sample.x <= axes.x.to &&
            sample.y >= axes.y.from && sample.y <= axes.y.to) {
            std::string text = "y=";
            append_rounded(text, sample.y);
            marks.push_back({sample.x, sample.y, text});
        }
    }
    return marks;
}

// How gnuplot is given the numbers of an axis: as they are; in units of 10^300 for an axis
// that reaches past 10^306, whose span gnuplot could not compute with; or, for an axis whose
// span is too narrow for its ends' digits to tell ticks apart, less an origin in the axis and
// in units of a power of ten below the span. The axis then says so in its label.
struct Scale {
    double origin;
    double unit;

    // The number as gnuplot is given it; x - origin is exact, x being within a factor of two
    // of the origin.
    double of(double x) const { return origin == 0 ? x / unit : (x - origin) / unit; }
};

// The scales of both axes.
struct Units {
    Scale x;
    Scale y;
};

constexpr double largest_plain_end = 1e306;
constexpr double large_unit = 1e300;
// The narrowest span, as a share of an axis's widest end, that is drawn without an origin.
constexpr double narrowest_plain_span = 1e-9;

// The scale of an axis.
Scale scale_of(const AxisRange &range) {
    const double widest = std::max(std::abs(range.from), std::abs(range.to));
    if (widest > largest_plain_end) {
        return {0, large_unit};
    }
    const double span = range.to - range.from;
    if (!(span < widest * narrowest_plain_span)) {
        return {0, 1};
    }
    const double power = std::floor(std::log10(span));
    const double unit = std::pow(10.0, power);
    if (!(unit > 0)) {
        return {0, 1}; // a span of a few of the smallest doubles, below any power of ten
    }
    const double middle = range.from / 2 + range.to / 2;
    // The middle rounded to a multiple of the power of ten above the span, by a division by an
    // exact power of ten where there is one, so that 0.7 stays 0.7.
    const double origin =
        power + 1 < 0 && power + 1 >= -22
            ? std::round(middle * std::pow(10.0, -(power + 1))) / std::pow(10.0, -(power + 1))
            : std::round(middle / std::pow(10.0, power + 1)) * std::pow(10.0, power + 1);
    return {origin, unit};
}

// The scales of both axes.
Units units_of(const Axes &axes) {
    return {scale_of(axes.x), scale_of(axes.y)};
}

// Builds one gnuplot data block command, "$name << EOD", its lines and "EOD", in one text.
class DataBlock {
public:
    DataBlock(const char *name, Units units) : units_(units), text_("$") {
        text_.append(name).append(" << EOD\n");
    }

    DataBlock &point(double x, double y) {
        append_gnuplot_number(text_, units_.x.of(x));
        text_ += ' ';
        append_gnuplot_number(text_, units_.y.of(y));
        text_ += ' ';
        return *this;
    }
    DataBlock &quoted(const std::string &text) {
        text_.append("\"").append(text).append("\" ");
        return *this;
    }
    DataBlock &colour(std::size_t index) {
        append_count(text_, palette_rgb[index % colours]);
        text_ += ' ';
        return *this;
    }
    DataBlock &end_row() {
        text_.back() = '\n';
        return *this;
    }
    DataBlock &blank() {
        text_ += '\n';
        return *this;
    }
    std::string text() const { return text_ + "EOD"; }

private:
    Units units_;
    std::string text_;
};

// The stretches as a data block, each two rows "x y colour" and a blank line.
std::string segments_block(const char *name, const std::vector<Segment> &segments, Units units) {
    DataBlock block(name, units);
    for (const Segment &s : segments) {
        block.point(s.x0, s.y0).colour(s.index).end_row();
        block.point(s.x1, s.y1).colour(s.index).end_row().blank();
    }
    return block.text();
}

// The marks as a data block of rows "x y text".
std::string marks_block(const char *name, const std::vector<Mark> &marks, Units units) {
    DataBlock block(name, units);
    for (const Mark &mark : marks) {
        block.point(mark.x, mark.y).quoted(mark.text.empty() ? "-" : mark.text).end_row();
    }
    return block.text();
}

// About five ticks over the range, at a step of 1, 2 or 5 times a power of ten, labelled with
// six digits or the more that tell the ticks apart: "set xtics STEP", "set format x "%.Ng"".
void set_ticks(Gnuplot &gnuplot, const char *axis, const AxisRange &range) {
    const double raw = (range.to / 2 - range.from / 2) / 2.5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double ratio = raw / power;
    const double step = power * (ratio < 1.5 ? 1 : ratio < 3 ? 2 : ratio < 7 ? 5 : 10);
    if (!std::isfinite(step) || !(step > 0)) {
        return;
    }
    const double widest = std::max(std::abs(range.from), std::abs(range.to));
    const double digits = std::floor(std::log10(widest)) - std::floor(std::log10(step)) + 1;
    std::string command = std::string("set ") + axis + "tics ";
    append_gnuplot_number(command, step);
    gnuplot.cmd(command);
    command = std::string("set format ") + axis + " \"%.";
    append_count(command, static_cast<std::size_t>(std::clamp(digits, 6.0, 15.0)));
    gnuplot.cmd(command + "g\"");
}

// "set xrange [A:B]", the ends as gnuplot reads them back exactly, and its ticks.
void set_axis(Gnuplot &gnuplot, const char *name, const AxisRange &range, const Scale &scale) {
    const AxisRange scaled{scale.of(range.from), scale.of(range.to)};
    std::string command = "set ";
    command.append(name).append("range [");
    append_gnuplot_number(command, scaled.from);
    command += ':';
    append_gnuplot_number(command, scaled.to);
    gnuplot.cmd(command + "]");
    set_ticks(gnuplot, name, scaled);
}

// What an axis's numbers are, "x - 0.7, in units of 1e-16", when its scale has an origin or
// a unit; else empty.
std::string scale_note(const char *name, const Scale &scale) {
    if (scale.origin == 0 && scale.unit == 1) {
        return "";
    }
    std::string note = name;
    if (scale.origin != 0) {
        note += " - ";
        append_gnuplot_number(note, scale.origin);
        note += ',';
    }
    note += " in units of ";
    append_rounded(note, scale.unit);
    return note;
}

// The settings both panels share: the title, the axes, their labels and the key below the
// plot, where it covers nothing. The x axis's scale is told on a second line of the title, as
// a longer label under the axis would run into the key.
void start_panel(Gnuplot &gnuplot, const std::string &title, const Axes &axes, bool key) {
    const Units units = units_of(axes);
    const std::string x_note = scale_note("x", units.x);
    gnuplot.cmd("set title \"" + title + (x_note.empty() ? "" : "\\n" + x_note) + "\"");
    set_axis(gnuplot, "x", axes.x, units.x);
    set_axis(gnuplot, "y", axes.y, units.y);
    const std::string y_note = scale_note("y", units.y);
    gnuplot.cmd("set xlabel \"x\"");
    gnuplot.cmd("set ylabel \"" + (y_note.empty() ? "y" : y_note) + "\"");
    gnuplot.cmd("set grid lt 1 lw 1 dt solid lc rgb \"#E0E0E0\"");
    gnuplot.cmd("set clip two");
    gnuplot.cmd(key ? "set key outside below horizontal" : "unset key");
}

// " lc rgb "#RRGGBB" dt N": the colour and dash type of a line's id.
std::string line_look(std::size_t index) {
    std::string look = " lc rgb \"";
    look.append(palette[index % colours]).append("\" dt ");
    append_count(look, 1 + index / colours % 4);
    return look;
}

// The elements of one plot command, sent as "plot" and the elements; with none, a plot of
// nothing, which still draws the frame and the title.
class Plot {
public:
    void add(std::string element) { elements_.push_back(std::move(element)); }

    void send(Gnuplot &gnuplot) const {
        std::string command = "plot ";
        for (const std::string &element : elements_) {
            command.append(element).append(", ");
        }
        if (elements_.empty()) {
            command += "NaN notitle";
        } else {
            command.resize(command.size() - 2);
        }
        gnuplot.cmd(command);
    }

private:
    std::vector<std::string> elements_;
};

// Sends the stretches as a data block of the name and adds them to the plot with the rest of
// the element; nothing when there are none.
void add_segments(Gnuplot &gnuplot, const char *name, const std::vector<Segment> &segments,
                  Units units, const std::string &rest, Plot &plot) {
    if (segments.empty()) {
        return;
    }
    gnuplot.cmd(segments_block(name, segments, units));
    plot.add(std::string("$") + name + " " + rest);
}

// Sends the marks as a data block of the name and adds each of the elements over it to the
// plot; nothing when there are none.
void add_marks(Gnuplot &gnuplot, const char *name, const std::vector<Mark> &marks, Units units,
               std::initializer_list<const char *> elements, Plot &plot) {
    if (marks.empty()) {
        return;
    }
    gnuplot.cmd(marks_block(name, marks, units));
    for (const char *element : elements) {
        plot.add(std::string("$") + name + " " + element);
    }
}

// Each line of a small problem in its own colour with its key entry; one out of view keeps
// its entry.
void add_keyed_lines(Gnuplot &gnuplot, const EnvelopeScene &scene, Plot &plot) {
    if (scene.problem.empty()) {
        return;
    }
    DataBlock block("lines", units_of(scene.axes));
    Segment segment{};
    const double infinity = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < scene.problem.size(); ++i) {
        const Line &line = scene.problem[i];
        const std::size_t index = static_cast<std::size_t>(line.get_id()) - 1;
        std::string title = "Line ";
        append_count(title, index + 1);
        if (clip_line(line.get_slope(), line.get_ycept(), -infinity, infinity, scene.axes, index,
                      segment)) {
            block.point(segment.x0, segment.y0).end_row();
            block.point(segment.x1, segment.y1).end_row();
        } else {
            block.point(NAN, NAN).end_row();
            title += " (out of view)";
        }
        block.blank().blank();
        std::string element = "$lines index ";
        append_count(element, i);
        plot.add(element + " using 1:2 with lines lw 1.5" + line_look(index) + " title \"" + title +
                 "\"");
    }
    gnuplot.cmd(block.text());
}

// Every line of a larger problem thin in one muted colour, without key entries.
void add_muted_lines(Gnuplot &gnuplot, const EnvelopeScene &scene, Plot &plot) {
    std::vector<Segment> segments;
    Segment segment{};
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Line &line : scene.problem) {
        if (clip_line(line.get_slope(), line.get_ycept(), -infinity, infinity, scene.axes, 0,
                      segment)) {
            segments.push_back(segment);
        }
    }
    if (segments.empty()) {
        return;
    }
    gnuplot.cmd(segments_block("lines", segments, units_of(scene.axes)));
    plot.add(std::string("$lines using 1:2 with lines lw 0.7 lc rgb \"") + muted_colour +
             "\" notitle");
}

// The fewest shades between two labelled ticks of the density's colour box.
constexpr long least_tick_gap = 20;

// The shade of a cell of the density image: 0 for no line, else 1 for the fewest lines any
// cell has to 255 for the most, on a logarithmic scale.
class Shades {
public:
    explicit Shades(const DensityGrid &grid) {
        for (const std::uint32_t count : grid.counts) {
            if (count != 0) {
                fewest_ = std::min(fewest_, count);
                most_ = std::max(most_, count);
            }
        }
        const double span = std::log(double(most_)) - std::log(double(fewest_));
        scale_ = span > 0 ? 254 / span : 0;
    }

    // "set cbtics ("1" 1, "10" 64, ...)": the fewest lines of a cell, the most, and every
    // power of ten between whose shade is far enough from theirs to be read, at their shades,
    // for the colour box.
    std::string ticks() const {
        std::string command = "set cbtics (";
        const auto add = [&](std::uint32_t count) {
            command += '"';
            append_count(command, count);
            command += "\" ";
            append_count(command, static_cast<std::size_t>(of(count)));
            command += ", ";
        };
        add(fewest_);
        for (std::uint64_t power = 1; power < most_; power *= 10) {
            const auto count = static_cast<std::uint32_t>(power);
            if (of(count) >= of(fewest_) + least_tick_gap &&
                of(count) + least_tick_gap <= of(most_)) {
                add(count);
            }
        }
        if (most_ > fewest_) {
            add(most_);
        }
        command.resize(command.size() - 2);
        return command + ")";
    }

    bool any() const { return most_ != 0; }

    long of(std::uint32_t count) const {
        if (count == 0) {
            return 0;
        }
        return 1 + std::lround((std::log(double(count)) - std::log(double(fewest_))) * scale_);
    }

private:
    std::uint32_t fewest_ = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t most_ = 0;
    double scale_ = 0;
};

// The lines of a large problem as an image of how many lines cross each cell, on a
// logarithmic grey scale: 0 white, 1 the lightest grey, the most the darkest.
void add_density_image(Gnuplot &gnuplot, const EnvelopeScene &scene, Plot &plot) {
    const DensityGrid grid =
        count_crossings(scene.problem, scene.axes, density_columns, density_rows, scene.threads);
    const Shades shades(grid);
    std::string block = "$density << EOD\n";
    block.reserve(block.size() + grid.counts.size() * 4);
    for (unsigned row = 0; row < grid.rows; ++row) {
        for (unsigned column = 0; column < grid.columns; ++column) {
            append_count(block, shades.of(grid.count(column, row)));
            block += column + 1 < grid.columns ? ' ' : '\n';
        }
    }
    gnuplot.cmd(block + "EOD");
    gnuplot.cmd("set palette defined (0 \"#FFFFFF\", 1 \"#E4E4E4\", 255 \"#303030\")");
    gnuplot.cmd("set cbrange [0:255]");
    if (shades.any()) {
        gnuplot.cmd(shades.ticks());
        gnuplot.cmd("set cblabel \"lines per cell\"");
        gnuplot.cmd("set colorbox");
    } else {
        gnuplot.cmd("unset colorbox");
    }
    // The image on the second axes, which count cells: gnuplot takes each cell's column and
    // row as they are, where working out its place on the first axes would cost it more than
    // the rest of the picture.
    std::string command = "set x2range [-0.5:";
    append_gnuplot_number(command, grid.columns - 0.5);
    gnuplot.cmd(command + "]");
    command = "set y2range [-0.5:";
    append_gnuplot_number(command, grid.rows - 0.5);
    gnuplot.cmd(command + "]");
    plot.add("$density matrix using 1:2:3 axes x2y2 with image notitle");
}

// The count of the envelope's pieces as a title says it.
std::string count_of(std::size_t count, const char *one, const char *many) {
    std::string text;
    append_count(text, count);
    return text + " " + (count == 1 ? one : many);
}

} // namespace

void append_gnuplot_number(std::string &out, double value) {
    char text[32];
    char *end = std::to_chars(text, text + sizeof text, value).ptr;
    // An integer of more digits than gnuplot's integers hold would be read as one, and "-0" as
    // the integer 0.
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'n'; }) == end &&
        (end - text > 15 || (value == 0 && std::signbit(value)))) {
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    }
    out.append(text, end);
}

bool narrow_to_y(double slope, double intercept, const AxisRange &y, double &from, double &to) {
    double enter = (y.from - intercept) / slope;
    double leave = (y.to - intercept) / slope;
    if (slope < 0) {
        std::swap(enter, leave);
    }
    from = std::max(from, enter);
    to = std::min(to, leave);
    return from <= to;
}

Axes fit_axes(const std::vector<Piece> &pieces, const std::vector<Sample> &samples,
              const std::optional<AxisRange> &xrange, const std::optional<AxisRange> &yrange) {
    Axes axes;
    axes.x = xrange ? *xrange : fit_x(pieces, samples);
    axes.y = yrange ? *yrange : fit_y(pieces, axes.x);
    return axes;
}

double symlog_scale(const std::vector<Piece> &pieces, const AxisRange &x) {
    const PieceRun run = pieces_in_view(pieces, x);
    if (run.size() < 4 || run.size() > most_drawn_pieces || !(x.from < 0 && x.to > 0)) {
        return 0;
    }
    const PieceRun inner{run.first + 1, run.last - 1};
    const std::size_t linear = wide_pieces(inner, x, [](double at) { return at; });
    if (2 * linear >= inner.size()) {
        return 0;
    }
    double narrowest = std::numeric_limits<double>::infinity();
    for (const Piece *piece = inner.first; piece != inner.last; ++piece) {
        narrowest = std::min(narrowest, piece->to - piece->from);
    }
    const double widest = std::max(-x.from, x.to);
    double best = 0;
    std::size_t most_wide = linear;
    for (double power = std::floor(std::log10(narrowest)); power <= std::log10(widest); ++power) {
        const SymLog scale{std::pow(10.0, power)};
        const std::size_t wide =
            wide_pieces(inner, x, [&scale](double at) { return scale.of(at); });
        if (wide > most_wide) {
            best = scale.s;
            most_wide = wide;
        }
    }
    return best;
}

void draw_problem_panel(Gnuplot &gnuplot, const EnvelopeScene &scene) {
    const std::size_t count = scene.problem.size();
    const bool key = count <= most_keyed_lines;
    std::string title = "Original Lines: " + count_of(scene.pairs_read, "pair read", "pairs read") +
                        ", " + count_of(count, "distinct slope", "distinct slopes") + ", ";
    append_count(title, scene.pieces.size());
    title += " visible";
    if (count > density_threshold) {
        title += "\\ngrey: lines per cell, log scale";
    }
    start_panel(gnuplot, title, scene.axes, key);
    Plot plot;
    if (key) {
        add_keyed_lines(gnuplot, scene, plot);
    } else if (count > density_threshold) {
        add_density_image(gnuplot, scene, plot);
    } else {
        add_muted_lines(gnuplot, scene, plot);
    }
    add_segments(gnuplot, "envelope",
                 envelope_segments(pieces_in_view(scene.pieces, scene.axes.x), scene.axes),
                 units_of(scene.axes),
                 std::string("using 1:2 with lines lw 3 lc rgb \"") + envelope_colour +
                     "\" title \"" + side_name(scene.side) + " envelope\"",
                 plot);
    plot.send(gnuplot);
}

void draw_solution_panel(Gnuplot &gnuplot, const EnvelopeScene &scene) {
    const PieceRun in_view = pieces_in_view(scene.pieces, scene.axes.x);
    std::vector<Segment> segments = envelope_segments(in_view, scene.axes);
    std::vector<Mark> breakpoints = breakpoints_in_view(in_view, scene.axes);
    std::vector<Mark> samples = sample_marks(scene.samples, scene.axes);
    const bool plain =
        scene.x_given || units_of(scene.axes).x.unit != 1 || units_of(scene.axes).x.origin != 0;
    const SymLog scale{plain ? 0 : symlog_scale(scene.pieces, scene.axes.x)};
    Axes axes = scene.axes;
    std::vector<Segment> labelled = segments;
    if (scale.s > 0) {
        axes.x = scale.of(scene.axes.x);
        segments = bent_to(segments, scale, axes.x);
        labelled = middles_of(segments);
        breakpoints = marks_on(std::move(breakpoints), scale);
        samples = marks_on(std::move(samples), scale);
    }
    std::string title = std::string(side_name(scene.side)) +
                        " envelope: " + count_of(scene.pieces.size(), "piece", "pieces");
    if (scale.s > 0) {
        // Told under the title, as a longer label under the axis would run into the key.
        title += "\\nx on a symmetric log scale: asinh(x / ";
        append_rounded(title, scale.s);
        title += ")";
    }
    start_panel(gnuplot, title, axes, true);
    if (scale.s > 0) {
        gnuplot.cmd(symlog_ticks(scale, scene.axes.x));
    }
    Plot plot;
    const Units units = units_of(axes);
    // The breakpoints first, under the pieces and their labels, which they never cover; many
    // are marked smaller, so that they leave the envelope visible.
    add_marks(gnuplot, "breakpoints", breakpoints, units,
              {breakpoints.size() <= most_large_marks
                   ? "using 1:2 with points pt 7 ps 0.9 lc rgb \"#000000\" title \"Breakpoints\""
                   : "using 1:2 with points pt 7 ps 0.4 lc rgb \"#000000\" title \"Breakpoints\""},
              plot);
    add_segments(gnuplot, "pieces", coloured_for_problem(segments, scene, in_view), units,
                 std::string("using 1:2:3 with lines lw 3 lc rgb variable title \"") +
                     side_name(scene.side) + " envelope" + colours_meaning(scene, in_view) + "\"",
                 plot);
    if (in_view.size() <= most_drawn_pieces) {
        add_marks(gnuplot, "labels", piece_labels(labelled, axes), units,
                  {"using 1:2:3 with labels offset 0,0.8 font \",9\" notitle"}, plot);
    }
    add_marks(gnuplot, "at", samples, units,
              {"using 1:2 with points pt 6 ps 1.6 lw 2 lc rgb \"#000000\" title \"At the x "
               "asked for\"",
               "using 1:2:3 with labels offset 0,-1.2 font \",9\" notitle"},
              plot);
    plot.send(gnuplot);
}
