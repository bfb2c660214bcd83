#ifndef HIDDEN_LINES_ENVELOPE_H
#define HIDDEN_LINES_ENVELOPE_H

#include <cstddef>
#include <vector>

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
std::vector<Piece> upper_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts);

// The same for the lowest line.
std::vector<Piece> lower_envelope(const std::vector<double> &slopes,
                                  const std::vector<double> &intercepts);

// The piece that holds x (at a breakpoint, the piece to its right); nullptr for an empty
// envelope.
const Piece *piece_at(const std::vector<Piece> &envelope, double x);

} // namespace hidden_lines

#endif
