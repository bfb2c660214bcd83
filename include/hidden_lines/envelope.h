// The envelope library's API: upper and lower envelopes of lines, evaluate and DynamicEnvelope.
#ifndef HIDDEN_LINES_ENVELOPE_H
#define HIDDEN_LINES_ENVELOPE_H

#include <cstddef>
#include <memory>
#include <vector>

// The envelope of straight lines in the plane, with no I/O and no global state: any number of
// threads may compute envelopes at once. A call solves on up to `threads` threads of its own,
// one per core when it is 0 or not given; the answer never depends on the number.
namespace hidden_lines {

// Which envelope: the highest line at each x, or the lowest.
enum class Side { upper, lower };

// One piece of an envelope: the line at `index` of the input is the envelope on [from, to].
struct Piece {
    std::size_t index; // position of the line in the input
    double slope;
    double intercept;
    double from; // -infinity for the first piece
    double to;   // +infinity for the last piece
};

// The upper envelope of the lines y = slopes[i] * x + intercepts[i], given in any order:
// its pieces of positive length by increasing x.
// Of lines with equal slopes the one with the greatest intercept stays, the earliest of equal
// ones. Two neighbouring pieces share their breakpoint bit for bit. Sizes that differ, or a
// value that is NaN or infinite, give std::invalid_argument, whose message names the index.
std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts);
std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads);

// The same for the lowest line (of equal slopes the least intercept stays).
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts);
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts, unsigned threads);

// The same over the `count` lines y = slopes[i] * x + intercepts[i] of two arrays, such as
// arrays another language holds, read where they are.
std::vector<Piece> upper_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads = 0);
std::vector<Piece> lower_envelope(const double *slopes, const double *intercepts, std::size_t count,
                                  unsigned threads = 0);

// The piece that holds x (at a breakpoint, the piece to its right); nullptr for an empty
// envelope. A NaN x gives std::invalid_argument.
const Piece *piece_at(const std::vector<Piece> &envelope, double x);

// The same for the `count` pieces at `envelope`, such as an array another language holds.
const Piece *piece_at(const Piece *envelope, std::size_t count, double x);

// The envelope at many values of x, in any order.
struct Evaluation {
    std::vector<std::size_t> index; // index[i]: the Piece::index of the piece that holds xs[i]
    std::vector<double> y;          // y[i]: slope * xs[i] + intercept of that piece, rounded once
};

// For every x of xs: the piece that holds it, as piece_at finds it, and the value of its line
// there, correctly rounded. At x = -infinity and +infinity the outer pieces hold x and y is
// infinite as arithmetic says; a horizontal outer line gives its intercept there. A sorted run
// of xs walks the pieces once, an unsorted one searches them; a large batch is shared among
// `threads` threads (0: one per core). A NaN x, or an x with an empty envelope, gives
// std::invalid_argument, whose message names the first such index.
Evaluation evaluate(const std::vector<Piece> &envelope, const std::vector<double> &xs,
                    unsigned threads = 0);

// The same over arrays: the `count` pieces at `envelope` and `size` values at xs, the answers
// written to index[0, size) and y[0, size). After an exception their contents are unspecified.
void evaluate(const Piece *envelope, std::size_t count, const double *xs, std::size_t size,
              std::size_t *index, double *y, unsigned threads = 0);

// The envelope of segments and polylines. A segment from (x0, y0) to (x1, y1), endpoints in
// either order, is the graph of a linear function over [min(x0, x1), max(x0, x1)]; a vertical
// segment or a point covers no interval of positive length and is part of no piece. The upper
// envelope is, at each x, the highest of the segments whose interval holds x: its pieces are the
// maximal intervals of positive length on which one segment is uppermost, by increasing x. Where
// no segment covers an interval there is no piece, so two consecutive pieces share their
// breakpoint (to of one is from of the next) exactly when no gap lies between them. Of segments
// equal on an interval the one of the smaller index counts. Every decision is exact: a
// breakpoint is an endpoint's x or the crossing of two segments rounded to the nearest double,
// and a piece that this rounding leaves empty is left out (the pieces of one segment on either
// side of it become one).

// Piece::index of no segment: what a gap answers.
constexpr std::size_t no_segment = static_cast<std::size_t>(-1);

// One piece of the envelope of segments: the segment (or polyline) at `index` is the envelope
// on [from, to]; y_from and y_to are its heights there, each the exact value rounded once.
struct SegmentPiece {
    std::size_t index;
    double from;
    double to;
    double y_from;
    double y_to;
};

// The upper envelope of the segments from (x0[i], y0[i]) to (x1[i], y1[i]), solved on up to
// `threads` threads (0: one per core); the answer never depends on the number, and a
// permutation of the segments permutes the indices alone (ties aside, which the smaller index
// wins). Sizes that differ, or a value that is NaN or infinite, give std::invalid_argument,
// whose message names the array and the index.
std::vector<SegmentPiece> upper_envelope_of_segments(const std::vector<double> &x0,
                                                     const std::vector<double> &y0,
                                                     const std::vector<double> &x1,
                                                     const std::vector<double> &y1,
                                                     unsigned threads = 0);
std::vector<SegmentPiece> lower_envelope_of_segments(const std::vector<double> &x0,
                                                     const std::vector<double> &y0,
                                                     const std::vector<double> &x1,
                                                     const std::vector<double> &y1,
                                                     unsigned threads = 0);

// The same over `count` segments of four arrays, read where they are.
std::vector<SegmentPiece> upper_envelope_of_segments(const double *x0, const double *y0,
                                                     const double *x1, const double *y1,
                                                     std::size_t count, unsigned threads = 0);
std::vector<SegmentPiece> lower_envelope_of_segments(const double *x0, const double *y0,
                                                     const double *x1, const double *y1,
                                                     std::size_t count, unsigned threads = 0);

// The envelope of polylines: the points (x[i], y[i]), polyline k being the points from
// starts[k] up to starts[k + 1] (the last one up to the end), each pair of consecutive points
// one of its segments. It is the envelope of all these segments, each piece naming its polyline;
// a polyline that stays uppermost over several of its segments gives a piece for each, and two
// segments of one polyline that coincide count in their order along it. starts must begin at 0
// and increase, each below the number of points; else, or for a value not finite, or sizes
// that differ, std::invalid_argument.
std::vector<SegmentPiece> upper_envelope_of_polylines(const std::vector<double> &x,
                                                      const std::vector<double> &y,
                                                      const std::vector<std::size_t> &starts,
                                                      unsigned threads = 0);
std::vector<SegmentPiece> lower_envelope_of_polylines(const std::vector<double> &x,
                                                      const std::vector<double> &y,
                                                      const std::vector<std::size_t> &starts,
                                                      unsigned threads = 0);

// The same over `count` points of two arrays and `polylines` starts.
std::vector<SegmentPiece> upper_envelope_of_polylines(const double *x, const double *y,
                                                      std::size_t count, const std::size_t *starts,
                                                      std::size_t polylines, unsigned threads = 0);
std::vector<SegmentPiece> lower_envelope_of_polylines(const double *x, const double *y,
                                                      std::size_t count, const std::size_t *starts,
                                                      std::size_t polylines, unsigned threads = 0);

// The envelope of the segments of two envelopes of one set of segments (such as two chunks of
// one input, indices into the same arrays): the envelope of all segments either names, which is
// that of all segments of both chunks. Pieces alone do not define their segments, so the
// segments come too; an index beyond them gives std::invalid_argument, as a value does that the
// envelopes of segments refuse.
std::vector<SegmentPiece>
join_segment_envelopes(const std::vector<SegmentPiece> &a, const std::vector<SegmentPiece> &b,
                       const double *x0, const double *y0, const double *x1, const double *y1,
                       std::size_t count, Side side, unsigned threads = 0);

// The same for two envelopes of polylines of one set of polylines.
std::vector<SegmentPiece> join_polyline_envelopes(const std::vector<SegmentPiece> &a,
                                                  const std::vector<SegmentPiece> &b,
                                                  const double *x, const double *y,
                                                  std::size_t count, const std::size_t *starts,
                                                  std::size_t polylines, Side side,
                                                  unsigned threads = 0);

// The piece that holds x: the one with from <= x < to, or else the one that ends at x (the
// last before a gap or the end); nullptr in a gap. A NaN x gives std::invalid_argument.
const SegmentPiece *segment_piece_at(const std::vector<SegmentPiece> &envelope, double x);
const SegmentPiece *segment_piece_at(const SegmentPiece *envelope, std::size_t count, double x);

// For every x of xs: the index of the piece that segment_piece_at finds and the height there of the
// line through its two ends (from, y_from) and (to, y_to), exact and rounded once, so that y_from
// and y_to come back bit for bit; in a gap no_segment and NaN. A NaN x gives std::invalid_argument,
// whose message names the first such index.
Evaluation evaluate_segments(const std::vector<SegmentPiece> &envelope,
                             const std::vector<double> &xs);
void evaluate_segments(const SegmentPiece *envelope, std::size_t count, const double *xs,
                       std::size_t size, std::size_t *index, double *y);

// The upper (or lower) envelope of lines that come and go: each line inserted gets an id, the
// number of lines inserted before it, which it keeps until erased and which no other line takes
// after it. pieces() are always those that upper_envelope (lower_envelope) gives for the lines
// held, listed by increasing id, with each Piece::index the line's id in place of its position
// in that list; at(x) is the line of the piece that holds x and its value there, as evaluate
// gives it. Every decision is exact, so the answers do not depend on the order in which the
// lines came and went. Inserting and asking take O(log n) amortised time, an erase that brings
// back few lines O(log^2 n). The first erase that would bring back more builds, in O(n log n),
// a balanced tree of the lines by slope whose nodes keep the envelopes of their lines; from
// then on every insert and erase takes O(log^2 n) and asking O(log n), expected and amortised.
// Not safe for use from several threads at once, but for const members.
class DynamicEnvelope {
public:
    using Side = hidden_lines::Side;

    explicit DynamicEnvelope(Side side = Side::upper);
    ~DynamicEnvelope();
    DynamicEnvelope(DynamicEnvelope &&) noexcept;
    DynamicEnvelope &operator=(DynamicEnvelope &&) noexcept;
    DynamicEnvelope(const DynamicEnvelope &) = delete;
    DynamicEnvelope &operator=(const DynamicEnvelope &) = delete;

    // Adds the line y = slope * x + intercept and returns its id. A value that is NaN or
    // infinite gives std::invalid_argument, whose message names it.
    std::size_t insert(double slope, double intercept);

    // Takes the line of that id away; an id of no line held gives std::invalid_argument.
    void erase(std::size_t id);

    // The line of the envelope at one x and its value there.
    struct Value {
        std::size_t id;
        double y;
    };

    // The line of the piece that holds x and slope * x + intercept, rounded once, as evaluate
    // answers for pieces(). A NaN x gives std::invalid_argument, an envelope of no line
    // std::out_of_range.
    Value at(double x) const;

    // The pieces of the envelope of the lines held, by increasing x.
    std::vector<Piece> pieces() const;

    // The number of lines held.
    std::size_t size() const;

private:
    struct Lines;
    std::unique_ptr<Lines> lines;
};

} // namespace hidden_lines

#endif
