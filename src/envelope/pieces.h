// A solution made the pieces of an envelope, on several threads, by hull.h's piece rule.
#ifndef HIDDEN_LINES_ENVELOPE_PIECES_H
#define HIDDEN_LINES_ENVELOPE_PIECES_H

#include "hidden_lines/envelope.h"
#include "hull.h"
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

namespace hidden_lines::detail {

// Turns the lines of a solution into the pieces of an envelope, by increasing x: the lines
// whose interval is not empty, each with its interval, an open end infinite and a zero end +0.
// So a line uppermost at one point only, or whose neighbours meet beyond the largest double, is
// left out, and the neighbours of a line left out share their breakpoint bit for bit.
class PieceMaker {
public:
    // The piece of a line of the solution, on any thread.
    Piece operator()(Piece piece) const {
        if (!has_length(piece.from, piece.to)) {
            some_empty.store(true, std::memory_order_relaxed);
            return piece; // its ends stay equal, to be left out by envelope()
        }
        piece.from = piece_from(piece.from);
        piece.to = piece_to(piece.to);
        return piece;
    }

    // The envelope of the pieces made, once all are.
    std::vector<Piece> envelope(std::vector<Piece> pieces) const {
        if (some_empty) {
            pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                        [](const Piece &p) { return !has_length(p.from, p.to); }),
                         pieces.end());
        }
        return pieces;
    }

private:
    mutable std::atomic<bool> some_empty{false};
};

// The envelope of a solution given as a range of lines, made on up to `threads` threads:
// piece_of(line) is the line as a piece with the interval that the solver gave it.
template <class Solution, class PieceOf>
std::vector<Piece> pieces_of(const Solution &solution, unsigned threads, const PieceOf &piece_of) {
    const auto first = std::begin(solution);
    const auto count = static_cast<std::size_t>(std::end(solution) - first);
    const PieceMaker maker;
    return maker.envelope(
        made_in_parallel<Piece>(count, parts_for(threads, count, worth_a_thread::solved_lines),
                                [&](std::size_t i) { return maker(piece_of(first[i])); }));
}

} // namespace hidden_lines::detail

#endif
