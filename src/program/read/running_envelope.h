// The envelope of the lines read so far, kept while the input is read in chunks.
#ifndef HIDDEN_LINES_RUNNING_ENVELOPE_H
#define HIDDEN_LINES_RUNNING_ENVELOPE_H

#include "base/Line.h"
#include "base/side.h"
#include "base/worker_pool.h"
#include "hidden_lines/envelope.h"
#include "join.h"
#include "read/csv_error.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Lines in batches, in file order.
using Chunk = std::vector<std::vector<Line>>;

// The envelope of one side of lines added chunk by chunk in file order, as the envelope API
// gives it for all of them at once. The envelope of two sets of lines is the envelope of their
// two envelopes together, so each chunk's envelope is joined with the one of the chunks before,
// in time linear in their pieces: a line hidden, or uppermost at one point only, stays so
// whatever lines come. Of equal lines the earliest counts, as the join keeps the smaller index.
// Each chunk is solved on one of two threads kept for it while the caller goes on, and joined
// there in file order, but on one thread or for small chunks.
class RunningEnvelope {
public:
    // Solves on up to `threads` threads (0: one per core).
    explicit RunningEnvelope(Side side, unsigned threads = 0) : side_(side), threads_(threads) {}
    RunningEnvelope(const RunningEnvelope &) = delete;
    RunningEnvelope &operator=(const RunningEnvelope &) = delete;

    // Adds finite lines numbered after every line added before. Throws what solving the chunk
    // before it threw.
    void add(std::vector<Line> lines);

    // The same for lines in batches, in file order.
    void add(Chunk chunk);

    // The envelope of all lines added; the index of a piece is that of its line.
    const std::vector<hidden_lines::Piece> &pieces();

    // The envelope of all lines added, which this one gives up: no line may be added after.
    std::vector<hidden_lines::Piece> take_pieces();

    // The pieces of the envelope as of the last chunk solved, without waiting for the one
    // being solved.
    std::size_t pieces_known() const { return known_; }

private:
    // A thread that solves chunks, and the chunk it solves.
    struct Solver {
        Chunk chunk;
        Background thread;
    };

    void join(std::size_t order, std::vector<hidden_lines::Piece> solved);

    // Waits for the chunks being solved.
    void settle();

    Side side_;
    unsigned threads_;
    std::vector<hidden_lines::Piece> current_;
    std::atomic<std::size_t> known_{0};
    std::size_t added_ = 0; // the chunks added
    std::mutex joining_;    // held for joining, in turn
    std::condition_variable turn_;
    std::size_t joined_ = 0; // the chunks joined
    bool failed_ = false;    // solving a chunk threw
    Solver solvers_[2];      // last, so that they end before what they work on goes
};

// True when the line's slope and intercept are both finite.
bool finite(const Line &line);

// The error for a line whose slope or intercept is not finite: no envelope holds it, and json
// cannot write it.
CsvError not_finite(std::int32_t id);

// Collects the batches of lines read into chunks for a running envelope, and notes the first
// line with a value that is not finite, which no envelope holds: from there on nothing is
// solved, but the input can still be read to its end, so that a malformed piece after it is the
// error told. On one thread, while the envelope is small, a line that it hides is left out at
// once: most lines of a large input are, and the test costs less than solving them.
class Chunker {
public:
    // Chunks of chunk_lines lines, or of as many as the envelope had pieces when the chunk began
    // once it has more, so that joining them costs no more than the chunk does.
    Chunker(Side side, std::size_t chunk_lines, unsigned threads)
        : envelope_(side, threads), side_(side), sieving_(threads == 1),
          chunk_lines_(std::max<std::size_t>(chunk_lines, 1)) {}

    // Takes a batch of lines in file order; hands the chunk to the envelope once it holds
    // enough lines.
    void take(std::vector<Line> lines);

    // The lines taken so far.
    std::size_t taken() const { return read_; }

    // The id of the first line taken that is not finite; 0 while there is none.
    std::int32_t first_not_finite() const { return not_finite_id_; }

    // The envelope of everything taken; throws for a line that is not finite.
    std::vector<hidden_lines::Piece> finish();

private:
    void hand_over();

    RunningEnvelope envelope_;
    Side side_;
    bool sieving_;
    hidden_lines::detail::EnvelopeSieve sieve_; // of the envelope as of the last chunk
    std::size_t chunk_lines_;
    std::size_t limit_ = chunk_lines_;
    Chunk chunk_;
    std::size_t held_ = 0; // the lines of the chunk
    std::size_t read_ = 0;
    std::int32_t not_finite_id_ = 0;
};

#endif
