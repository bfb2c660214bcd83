#ifndef HIDDEN_LINES_ENVELOPE_PIECES_H
#define HIDDEN_LINES_ENVELOPE_PIECES_H

#include "hidden_lines/envelope.h"
#include "solver.h"

#include <iterator>
#include <limits>
#include <vector>

namespace hidden_lines::detail {

// The pieces of a solution, by increasing x: piece_of(line) gives each line of the solution as
// a piece with the interval that the solver gave it, and the pieces of positive length are
// kept. A line whose neighbours meet beyond the largest double has an interval from or to it
// alone, and is left out. The outer ends become infinite, and a zero breakpoint +0, so that the
// neighbours of a line left out share their breakpoint bit for bit.
template <class Solution, class PieceOf>
std::vector<Piece> pieces_of(const Solution &solution, const PieceOf &piece_of) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::vector<Piece> envelope;
    envelope.reserve(static_cast<std::size_t>(std::end(solution) - std::begin(solution)));
    double end = -open_end;
    for (const auto &line : solution) {
        Piece piece = piece_of(line);
        piece.to = piece.to == 0 ? 0.0 : piece.to;
        if (piece.to > end) {
            piece.from = end;
            envelope.push_back(piece);
            end = piece.to;
        }
    }
    if (!envelope.empty()) {
        envelope.front().from = -infinity;
        envelope.back().to = infinity;
    }
    return envelope;
}

} // namespace hidden_lines::detail

#endif
