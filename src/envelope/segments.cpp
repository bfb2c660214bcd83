// The API of the envelope of segments and polylines: the checks of the input, the segments made
// from it, the envelope of two envelopes, and the questions asked of an envelope.
#include "hidden_lines/envelope.h"
#include "hull.h"
#include "memory.h"
#include "parallel.h"
#include "segment_envelope.h"
#include "segment_sieve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace hidden_lines {
namespace {

using detail::Mirror;
using detail::Segment;
using Segments = detail::UninitialisedVector<Segment>;

// "NaN", "+infinity" or "-infinity".
std::string not_finite_name(double value) {
    return std::isnan(value) ? "NaN" : value > 0 ? "+infinity" : "-infinity";
}

// Throws std::invalid_argument for the first value of the arrays, in order of index and then
// of array, that is not finite.
void check_finite(const char *function, const double *const *arrays, const char *const *names,
                  std::size_t arrays_count, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t a = 0; a < arrays_count; ++a) {
            if (!std::isfinite(arrays[a][i])) {
                throw std::invalid_argument(std::string(function) + ": " + names[a] + " at index " +
                                            std::to_string(i) + " is " +
                                            not_finite_name(arrays[a][i]));
            }
        }
    }
}

// Throws std::invalid_argument unless every array has the size of the first.
void check_sizes(const char *function, const std::vector<const std::vector<double> *> &arrays,
                 const std::vector<const char *> &names) {
    for (std::size_t a = 1; a < arrays.size(); ++a) {
        if (arrays[a]->size() != arrays[0]->size()) {
            throw std::invalid_argument(std::string(function) + ": " + names[0] + ".size() is " +
                                        std::to_string(arrays[0]->size()) + " but " + names[a] +
                                        ".size() is " + std::to_string(arrays[a]->size()));
        }
    }
}

// The segment from (x0, y0) to (x1, y1), heights as the upper side sees the side's, x0 < x1,
// every zero +0 (adding +0 makes it so); false for a vertical segment or a point.
bool make_segment(Segment &made, double x0, double y0, double x1, double y1, const Mirror &mirror,
                  std::size_t id) {
    if (x0 == x1) {
        return false;
    }
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    made = {x0 + 0.0, mirror(y0) + 0.0, x1 + 0.0, mirror(y1) + 0.0, id};
    return true;
}

// Appends the segment unless it is vertical or a point.
void add_segment(std::vector<Segment> &segments, double x0, double y0, double x1, double y1,
                 const Mirror &mirror, std::size_t id) {
    Segment made;
    if (make_segment(made, x0, y0, x1, y1, mirror, id)) {
        segments.push_back(made);
    }
}

// Segments from which on a sample sieves the rest, and the size of the sample.
constexpr std::size_t sieved_from = 16384;
constexpr std::size_t sample_size = 2048;

// The segments made by make(i, segment) for every i below count (false: none for that i), less
// those that the sieve of an even sample of them drops, on up to `threads` threads, each
// writing its own share. A value that is not finite gives the exception of check_finite.
template <class Make>
Segments sieved_segments(const char *function, const double *const *arrays,
                         const char *const *names, std::size_t arrays_count, std::size_t count,
                         unsigned threads, const Make &make) {
    const auto finite = [&](std::size_t i) {
        bool all = true;
        for (std::size_t a = 0; a < arrays_count; ++a) {
            all &= std::isfinite(arrays[a][i]);
        }
        return all;
    };
    std::vector<Segment> sample;
    for (std::size_t i = 0; count >= sieved_from && i < count; i += count / sample_size) {
        Segment s;
        if (finite(i) && make(i, s)) {
            sample.push_back(s);
        }
    }
    const detail::SegmentSieve sieve(sample);
    // Each share's segments are written from the start of its own stretch of the array, which
    // the segments dropped leave unwritten, and then moved down after those before.
    const unsigned parts =
        detail::parts_for(threads, count, detail::worth_a_thread::sieved_segments);
    Segments segments(count);
    std::vector<std::size_t> kept(parts, 0);
    std::vector<std::size_t> not_finite(parts, count);
    detail::run_parts(parts, [&](unsigned k) {
        const std::size_t first = detail::part_start(count, parts, k);
        const std::size_t end = detail::part_start(count, parts, k + 1);
        Segment *out = segments.data() + first;
        for (std::size_t i = first; i < end; ++i) {
            if (!finite(i)) {
                not_finite[k] = i;
                return;
            }
            out += make(i, *out) && !sieve.hidden(*out);
        }
        kept[k] = static_cast<std::size_t>(out - (segments.data() + first));
    });
    const std::size_t first_bad = *std::min_element(not_finite.begin(), not_finite.end());
    if (first_bad != count) {
        check_finite(function, arrays, names, arrays_count, first_bad + 1);
    }
    std::size_t size = kept[0];
    for (unsigned k = 1; k < parts; ++k) {
        const Segment *share = segments.data() + detail::part_start(count, parts, k);
        std::copy(share, share + kept[k], segments.data() + size);
        size += kept[k];
    }
    segments.resize(size);
    return segments;
}

Segments segments_of(const char *function, const double *x0, const double *y0, const double *x1,
                     const double *y1, std::size_t count, const Mirror &mirror, unsigned threads) {
    const double *const arrays[] = {x0, y0, x1, y1};
    const char *const names[] = {"x0", "y0", "x1", "y1"};
    return sieved_segments(function, arrays, names, 4, count, threads,
                           [&](std::size_t i, Segment &s) {
                               return make_segment(s, x0[i], y0[i], x1[i], y1[i], mirror, i);
                           });
}

std::vector<SegmentPiece> segment_envelope(const char *function, const double *x0, const double *y0,
                                           const double *x1, const double *y1, std::size_t count,
                                           Side side, unsigned threads) {
    Segments segments = segments_of(function, x0, y0, x1, y1, count, Mirror(side), threads);
    return detail::envelope_of_segments(segments.data(), segments.size(), side, threads);
}

std::vector<SegmentPiece> segment_envelope(const char *function, const std::vector<double> &x0,
                                           const std::vector<double> &y0,
                                           const std::vector<double> &x1,
                                           const std::vector<double> &y1, Side side,
                                           unsigned threads) {
    check_sizes(function, {&x0, &y0, &x1, &y1}, {"x0", "y0", "x1", "y1"});
    return segment_envelope(function, x0.data(), y0.data(), x1.data(), y1.data(), x0.size(), side,
                            threads);
}

// Throws std::invalid_argument unless starts begin at 0 and increase below count.
void check_starts(const char *function, std::size_t count, const std::size_t *starts,
                  std::size_t polylines) {
    if (polylines == 0 ? count != 0 : starts[0] != 0) {
        throw std::invalid_argument(std::string(function) +
                                    ": the starts of the polylines must begin at 0");
    }
    for (std::size_t k = 0; k < polylines; ++k) {
        if ((k > 0 && starts[k] <= starts[k - 1]) || starts[k] >= count) {
            throw std::invalid_argument(std::string(function) + ": starts[" + std::to_string(k) +
                                        "] is " + std::to_string(starts[k]) +
                                        ": the starts must increase below the " +
                                        std::to_string(count) + " points");
        }
    }
}

// The segments of the polylines, each with the position of its first point as id.
Segments polyline_segments(const char *function, const double *x, const double *y,
                           std::size_t count, const std::size_t *starts, std::size_t polylines,
                           const Mirror &mirror, unsigned threads) {
    check_starts(function, count, starts, polylines);
    const double *const arrays[] = {x, y};
    const char *const names[] = {"x", "y"};
    // Point i and the next make a segment unless the next starts a polyline; the last point of
    // all makes none.
    return sieved_segments(
        function, arrays, names, 2, count, threads, [&](std::size_t i, Segment &s) {
            return i + 1 < count && !std::binary_search(starts, starts + polylines, i + 1) &&
                   std::isfinite(x[i + 1]) && std::isfinite(y[i + 1]) &&
                   make_segment(s, x[i], y[i], x[i + 1], y[i + 1], mirror, i);
        });
}

// Names each piece's polyline in place of the first point of its segment.
std::vector<SegmentPiece> named_by_polyline(std::vector<SegmentPiece> pieces,
                                            const std::size_t *starts, std::size_t polylines) {
    for (SegmentPiece &piece : pieces) {
        piece.index = static_cast<std::size_t>(
            std::upper_bound(starts, starts + polylines, piece.index) - starts - 1);
    }
    return pieces;
}

std::vector<SegmentPiece> polyline_envelope(const char *function, const double *x, const double *y,
                                            std::size_t count, const std::size_t *starts,
                                            std::size_t polylines, Side side, unsigned threads) {
    Segments segments =
        polyline_segments(function, x, y, count, starts, polylines, Mirror(side), threads);
    return named_by_polyline(
        detail::envelope_of_segments(segments.data(), segments.size(), side, threads), starts,
        polylines);
}

std::vector<SegmentPiece> polyline_envelope(const char *function, const std::vector<double> &x,
                                            const std::vector<double> &y,
                                            const std::vector<std::size_t> &starts, Side side,
                                            unsigned threads) {
    check_sizes(function, {&x, &y}, {"x", "y"});
    return polyline_envelope(function, x.data(), y.data(), x.size(), starts.data(), starts.size(),
                             side, threads);
}

// The distinct indices that the pieces of two envelopes name, in increasing order; an index
// from `count` on gives std::invalid_argument.
std::vector<std::size_t> named(const char *function, const std::vector<SegmentPiece> &a,
                               const std::vector<SegmentPiece> &b, std::size_t count) {
    std::vector<std::size_t> indices;
    indices.reserve(a.size() + b.size());
    for (const std::vector<SegmentPiece> *pieces : {&a, &b}) {
        for (const SegmentPiece &piece : *pieces) {
            if (piece.index >= count) {
                throw std::invalid_argument(std::string(function) + ": a piece names index " +
                                            std::to_string(piece.index) + " of " +
                                            std::to_string(count));
            }
            indices.push_back(piece.index);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

} // namespace

std::vector<SegmentPiece> upper_envelope_of_segments(const std::vector<double> &x0,
                                                     const std::vector<double> &y0,
                                                     const std::vector<double> &x1,
                                                     const std::vector<double> &y1,
                                                     unsigned threads) {
    return segment_envelope("upper_envelope_of_segments", x0, y0, x1, y1, Side::upper, threads);
}

std::vector<SegmentPiece> lower_envelope_of_segments(const std::vector<double> &x0,
                                                     const std::vector<double> &y0,
                                                     const std::vector<double> &x1,
                                                     const std::vector<double> &y1,
                                                     unsigned threads) {
    return segment_envelope("lower_envelope_of_segments", x0, y0, x1, y1, Side::lower, threads);
}

std::vector<SegmentPiece> upper_envelope_of_segments(const double *x0, const double *y0,
                                                     const double *x1, const double *y1,
                                                     std::size_t count, unsigned threads) {
    return segment_envelope("upper_envelope_of_segments", x0, y0, x1, y1, count, Side::upper,
                            threads);
}

std::vector<SegmentPiece> lower_envelope_of_segments(const double *x0, const double *y0,
                                                     const double *x1, const double *y1,
                                                     std::size_t count, unsigned threads) {
    return segment_envelope("lower_envelope_of_segments", x0, y0, x1, y1, count, Side::lower,
                            threads);
}

std::vector<SegmentPiece> upper_envelope_of_polylines(const std::vector<double> &x,
                                                      const std::vector<double> &y,
                                                      const std::vector<std::size_t> &starts,
                                                      unsigned threads) {
    return polyline_envelope("upper_envelope_of_polylines", x, y, starts, Side::upper, threads);
}

std::vector<SegmentPiece> lower_envelope_of_polylines(const std::vector<double> &x,
                                                      const std::vector<double> &y,
                                                      const std::vector<std::size_t> &starts,
                                                      unsigned threads) {
    return polyline_envelope("lower_envelope_of_polylines", x, y, starts, Side::lower, threads);
}

std::vector<SegmentPiece> upper_envelope_of_polylines(const double *x, const double *y,
                                                      std::size_t count, const std::size_t *starts,
                                                      std::size_t polylines, unsigned threads) {
    return polyline_envelope("upper_envelope_of_polylines", x, y, count, starts, polylines,
                             Side::upper, threads);
}

std::vector<SegmentPiece> lower_envelope_of_polylines(const double *x, const double *y,
                                                      std::size_t count, const std::size_t *starts,
                                                      std::size_t polylines, unsigned threads) {
    return polyline_envelope("lower_envelope_of_polylines", x, y, count, starts, polylines,
                             Side::lower, threads);
}

// The segments named, each with its own index, make the envelope of all.
std::vector<SegmentPiece> join_segment_envelopes(const std::vector<SegmentPiece> &a,
                                                 const std::vector<SegmentPiece> &b,
                                                 const double *x0, const double *y0,
                                                 const double *x1, const double *y1,
                                                 std::size_t count, Side side, unsigned threads) {
    const char *function = "join_segment_envelopes";
    const Mirror mirror(side);
    std::vector<Segment> segments;
    for (const std::size_t i : named(function, a, b, count)) {
        const double values[] = {x0[i], y0[i], x1[i], y1[i]};
        const char *const names[] = {"x0", "y0", "x1", "y1"};
        for (std::size_t v = 0; v < 4; ++v) {
            if (!std::isfinite(values[v])) {
                throw std::invalid_argument(std::string(function) + ": " + names[v] + " at index " +
                                            std::to_string(i) + " is " +
                                            not_finite_name(values[v]));
            }
        }
        add_segment(segments, x0[i], y0[i], x1[i], y1[i], mirror, i);
    }
    return detail::envelope_of_segments(segments.data(), segments.size(), side, threads);
}

// The polylines named, each with its own index, make the envelope of all.
std::vector<SegmentPiece> join_polyline_envelopes(const std::vector<SegmentPiece> &a,
                                                  const std::vector<SegmentPiece> &b,
                                                  const double *x, const double *y,
                                                  std::size_t count, const std::size_t *starts,
                                                  std::size_t polylines, Side side,
                                                  unsigned threads) {
    const char *function = "join_polyline_envelopes";
    check_starts(function, count, starts, polylines);
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<std::size_t> named_starts;
    const std::vector<std::size_t> lines = named(function, a, b, polylines);
    for (const std::size_t k : lines) {
        named_starts.push_back(xs.size());
        const std::size_t end = k + 1 < polylines ? starts[k + 1] : count;
        xs.insert(xs.end(), x + starts[k], x + end);
        ys.insert(ys.end(), y + starts[k], y + end);
    }
    std::vector<SegmentPiece> pieces =
        polyline_envelope(function, xs.data(), ys.data(), xs.size(), named_starts.data(),
                          named_starts.size(), side, threads);
    for (SegmentPiece &piece : pieces) {
        piece.index = lines[piece.index];
    }
    return pieces;
}

const SegmentPiece *segment_piece_at(const SegmentPiece *envelope, std::size_t count, double x) {
    if (std::isnan(x)) {
        throw std::invalid_argument("segment_piece_at: x is NaN");
    }
    // The first piece that ends beyond x, or else the last that ends at x.
    const SegmentPiece *end = envelope + count;
    const SegmentPiece *after = std::upper_bound(
        envelope, end, x, [](double value, const SegmentPiece &p) { return value < p.to; });
    if (after != end && after->from <= x) {
        return after;
    }
    if (after != envelope && after[-1].to == x) {
        return after - 1;
    }
    return nullptr;
}

const SegmentPiece *segment_piece_at(const std::vector<SegmentPiece> &envelope, double x) {
    return segment_piece_at(envelope.data(), envelope.size(), x);
}

void evaluate_segments(const SegmentPiece *envelope, std::size_t count, const double *xs,
                       std::size_t size, std::size_t *index, double *y) {
    for (std::size_t i = 0; i < size; ++i) {
        if (std::isnan(xs[i])) {
            throw std::invalid_argument("evaluate_segments: x at index " + std::to_string(i) +
                                        " is NaN");
        }
        const SegmentPiece *piece = segment_piece_at(envelope, count, xs[i]);
        index[i] = piece ? piece->index : no_segment;
        y[i] = piece ? detail::rounded_height(
                           {piece->from, piece->y_from, piece->to, piece->y_to, 0}, xs[i])
                     : std::numeric_limits<double>::quiet_NaN();
    }
}

Evaluation evaluate_segments(const std::vector<SegmentPiece> &envelope,
                             const std::vector<double> &xs) {
    Evaluation answers{std::vector<std::size_t>(xs.size()), std::vector<double>(xs.size())};
    evaluate_segments(envelope.data(), envelope.size(), xs.data(), xs.size(), answers.index.data(),
                      answers.y.data());
    return answers;
}

} // namespace hidden_lines
