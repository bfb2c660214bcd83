#ifndef HIDDEN_LINES_ENVELOPE_EVALUATE_H
#define HIDDEN_LINES_ENVELOPE_EVALUATE_H

#include "hidden_lines/envelope.h"

#include <cstddef>

namespace hidden_lines::detail {

// The position of the piece that holds x, not NaN, among count >= 1 pieces: the first whose
// end lies beyond x, or the last.
std::size_t holder(const Piece *pieces, std::size_t count, double x);

// slope * x + intercept of the piece's line, rounded once; at an infinite x, the limit.
double value_at(const Piece &piece, double x);

} // namespace hidden_lines::detail

#endif
