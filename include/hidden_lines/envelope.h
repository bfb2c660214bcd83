#ifndef HIDDEN_LINES_ENVELOPE_H
#define HIDDEN_LINES_ENVELOPE_H

#include <cstddef>
#include <vector>

// The envelope of straight lines in the plane, with no I/O and no global state: any number of
// threads may compute envelopes at once. A call solves on up to `threads` threads of its own,
// one per core when it is 0 or not given; the answer never depends on the number.
namespace hidden_lines {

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

// The piece that holds x (at a breakpoint, the piece to its right); nullptr for an empty
// envelope. A NaN x gives std::invalid_argument.
const Piece *piece_at(const std::vector<Piece> &envelope, double x);

} // namespace hidden_lines

#endif
