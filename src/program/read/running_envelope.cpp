// The running envelope: its chunks solved and joined, and the lines it sieves out.
#include "read/running_envelope.h"
#include "join.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The pieces of an envelope beyond which testing lines against it costs more than it saves.
constexpr std::size_t sieve_pieces = std::size_t{1} << 12;

constexpr std::size_t hand_over_from = hidden_lines::detail::worth_a_thread::chunk_lines;

// The envelope of the side of a chunk's lines, held in batches, on up to `threads` threads; the
// index of a piece is that of its line.
std::vector<hidden_lines::Piece> envelope_of(const Chunk &chunk, Side side, unsigned threads) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    std::vector<std::size_t> batch_ends;
    for (const std::vector<Line> &batch : chunk) {
        batch_ends.push_back((batch_ends.empty() ? 0 : batch_ends.back()) + batch.size());
    }
    const std::size_t count = batch_ends.empty() ? 0 : batch_ends.back();
    slopes.reserve(count);
    intercepts.reserve(count);
    for (const std::vector<Line> &batch : chunk) {
        for (const Line &line : batch) {
            slopes.push_back(line.get_slope());
            intercepts.push_back(line.get_ycept());
        }
    }
    std::vector<hidden_lines::Piece> pieces =
        side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts, threads)
                            : hidden_lines::lower_envelope(slopes, intercepts, threads);
    for (hidden_lines::Piece &piece : pieces) {
        const auto batch = static_cast<std::size_t>(
            std::upper_bound(batch_ends.begin(), batch_ends.end(), piece.index) -
            batch_ends.begin());
        const std::size_t start = batch == 0 ? 0 : batch_ends[batch - 1];
        piece.index = index_of(chunk[batch][piece.index - start]);
    }
    return pieces;
}

} // namespace

void RunningEnvelope::add(std::vector<Line> lines) {
    Chunk chunk;
    chunk.push_back(std::move(lines));
    add(std::move(chunk));
}

void RunningEnvelope::add(Chunk chunk) {
    std::size_t count = 0;
    for (const std::vector<Line> &batch : chunk) {
        count += batch.size();
    }
    const std::size_t order = added_++;
    if (threads_ == 1 || count < hand_over_from) {
        settle();
        join(order, envelope_of(chunk, side_, threads_));
        return;
    }
    Solver &solver = solvers_[order % 2];
    solver.thread.wait();
    solver.chunk = std::move(chunk);
    solver.thread.start([this, &solver, order] {
        try {
            std::vector<hidden_lines::Piece> solved = envelope_of(solver.chunk, side_, threads_);
            solver.chunk = Chunk();
            join(order, std::move(solved));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(joining_);
            failed_ = true;
            turn_.notify_all();
            throw;
        }
    });
}

// Joins the envelope of the chunk added as number `order` with the one before, once every chunk
// before it has been joined; gives up when solving one of them failed, which that one tells.
void RunningEnvelope::join(std::size_t order, std::vector<hidden_lines::Piece> solved) {
    std::unique_lock<std::mutex> lock(joining_);
    turn_.wait(lock, [&] { return joined_ == order || failed_; });
    if (failed_) {
        return;
    }
    current_ = hidden_lines::detail::join_envelopes(current_, solved, side_);
    known_ = current_.size();
    ++joined_;
    turn_.notify_all();
}

const std::vector<hidden_lines::Piece> &RunningEnvelope::pieces() {
    settle();
    return current_;
}

std::vector<hidden_lines::Piece> RunningEnvelope::take_pieces() {
    settle();
    return std::move(current_);
}

void RunningEnvelope::settle() {
    for (Solver &solver : solvers_) {
        solver.thread.wait();
    }
}

bool finite(const Line &line) {
    return std::isfinite(line.get_slope()) && std::isfinite(line.get_ycept());
}

CsvError not_finite(std::int32_t id) {
    return CsvError("Error in CSV file: Line " + std::to_string(id) +
                    " has a slope or a y-intercept that is not finite; the csv and json formats "
                    "take finite numbers only. Please correct the CSV file and try again.");
}

void Chunker::take(std::vector<Line> lines) {
    read_ += lines.size();
    const auto odd =
        std::find_if(lines.begin(), lines.end(), [](const Line &line) { return !finite(line); });
    if (odd != lines.end() && not_finite_id_ == 0) {
        not_finite_id_ = odd->get_id();
    }
    if (not_finite_id_ != 0) {
        return;
    }
    if (sieving_) {
        const auto kept = std::remove_if(lines.begin(), lines.end(), [&](const Line &line) {
            return sieve_.hides(line.get_slope(), line.get_ycept());
        });
        if (kept != lines.end()) {
            lines.erase(kept, lines.end());
            // The chunk holds what is left, not the room the batch had.
            lines.shrink_to_fit();
        }
    }
    if (lines.empty()) {
        return;
    }
    held_ += lines.size();
    chunk_.push_back(std::move(lines));
    if (held_ >= limit_) {
        hand_over();
    }
}

std::vector<hidden_lines::Piece> Chunker::finish() {
    if (not_finite_id_ != 0) {
        throw not_finite(not_finite_id_);
    }
    hand_over();
    return envelope_.take_pieces();
}

// Hands the chunk to the envelope and sizes the next one; renews the sieve, which stops once
// the envelope is large: each test then costs about as much as solving the line.
void Chunker::hand_over() {
    envelope_.add(std::move(chunk_));
    limit_ = std::max(chunk_lines_, envelope_.pieces_known());
    chunk_ = Chunk();
    held_ = 0;
    if (sieving_) {
        const std::vector<hidden_lines::Piece> &pieces = envelope_.pieces();
        sieving_ = pieces.size() <= sieve_pieces;
        sieve_ = sieving_ ? hidden_lines::detail::EnvelopeSieve(pieces, side_)
                          : hidden_lines::detail::EnvelopeSieve();
    }
}
