#include "running_envelope.h"
#include "join.h"

namespace {

// Chunks of fewer lines cost more to hand to another thread than to solve.
constexpr std::size_t hand_over_from = std::size_t{1} << 12;

// The envelope of the side of a chunk's lines, on up to `threads` threads; the index of a piece
// is that of its line.
std::vector<hidden_lines::Piece> envelope_of(const std::vector<Line> &chunk, Side side,
                                             unsigned threads) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    slopes.reserve(chunk.size());
    intercepts.reserve(chunk.size());
    for (const Line &line : chunk) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    std::vector<hidden_lines::Piece> pieces =
        side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts, threads)
                            : hidden_lines::lower_envelope(slopes, intercepts, threads);
    for (hidden_lines::Piece &piece : pieces) {
        piece.index = index_of(chunk[piece.index]);
    }
    return pieces;
}

} // namespace

void RunningEnvelope::add(std::vector<Line> chunk) {
    settle();
    solving_chunk = std::move(chunk);
    const auto solve = [this] {
        current = hidden_lines::detail::join_envelopes(
            current, envelope_of(solving_chunk, side, threads), side == Side::upper ? 1.0 : -1.0);
        solving_chunk = std::vector<Line>();
        known = current.size();
    };
    if (threads == 1 || solving_chunk.size() < hand_over_from) {
        solve();
        return;
    }
    solver.start(solve);
}

const std::vector<hidden_lines::Piece> &RunningEnvelope::pieces() {
    settle();
    return current;
}

std::vector<hidden_lines::Piece> RunningEnvelope::take_pieces() {
    settle();
    return std::move(current);
}

void RunningEnvelope::settle() {
    solver.wait();
}
