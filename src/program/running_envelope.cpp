#include "running_envelope.h"
#include "join.h"

#include <memory>
#include <system_error>

namespace {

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

RunningEnvelope::~RunningEnvelope() {
    if (solving.valid()) {
        solving.wait();
    }
}

void RunningEnvelope::add(std::vector<Line> chunk) {
    settle();
    const auto solve = [this](const std::vector<Line> &lines) {
        current = hidden_lines::detail::join_envelopes(current, envelope_of(lines, side, threads),
                                                       side == Side::upper ? 1.0 : -1.0);
        known = current.size();
    };
    if (threads == 1) {
        solve(chunk);
        return;
    }
    const auto lines = std::make_shared<const std::vector<Line>>(std::move(chunk));
    try {
        solving = std::async(std::launch::async, [solve, lines] { solve(*lines); });
    } catch (const std::system_error &) {
        solve(*lines);
    }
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
    if (solving.valid()) {
        solving.get();
    }
}
