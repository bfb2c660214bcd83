// The piece that holds x and its line's value there, for evaluate and DynamicEnvelope.
#ifndef HIDDEN_LINES_ENVELOPE_EVALUATE_H
#define HIDDEN_LINES_ENVELOPE_EVALUATE_H

#include "hidden_lines/envelope.h"

#include <cmath>
#include <cstddef>

namespace hidden_lines::detail {

// The position of the piece that holds x, not NaN, among count >= 1 pieces: the first whose
// end lies beyond x, or the last.
std::size_t holder(const Piece *pieces, std::size_t count, double x);

// slope * x + intercept of the piece's line, rounded once; at an infinite x, the limit.
inline double value_at(const Piece &piece, double x) {
    if (std::isinf(x) && piece.slope == 0) {
        return piece.intercept;
    }
    return std::fma(piece.slope, x, piece.intercept);
}

} // namespace hidden_lines::detail

#endif
