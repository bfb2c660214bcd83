/*
 * Solves the kept pieces and the new chunk together as one input, so a call handles only those
 * lines, not all lines added so far.
 */
#include "running_envelope.h"

void RunningEnvelope::add(const std::vector<Line> &chunk) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    std::vector<std::size_t> indices;
    slopes.reserve(current.size() + chunk.size());
    intercepts.reserve(current.size() + chunk.size());
    indices.reserve(current.size() + chunk.size());
    for (const hidden_lines::Piece &piece : current) {
        slopes.push_back(piece.slope);
        intercepts.push_back(piece.intercept);
        indices.push_back(piece.index);
    }
    for (const Line &line : chunk) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
        indices.push_back(index_of(line));
    }
    current = side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts, threads)
                                  : hidden_lines::lower_envelope(slopes, intercepts, threads);
    // The solver numbers pieces by position in the joined arrays, so each is mapped back to its
    // line's index: with 2 kept pieces, position 3 becomes the index of chunk[1].
    for (hidden_lines::Piece &piece : current) {
        piece.index = indices[piece.index];
    }
}
