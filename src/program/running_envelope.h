#ifndef HIDDEN_LINES_RUNNING_ENVELOPE_H
#define HIDDEN_LINES_RUNNING_ENVELOPE_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"
#include "worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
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
    explicit RunningEnvelope(Side side, unsigned threads = 0) : side(side), threads(threads) {}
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
    std::size_t pieces_known() const { return known; }

private:
    // A thread that solves chunks, and the chunk it solves.
    struct Solver {
        Chunk chunk;
        Background thread;
    };

    void join(std::size_t order, std::vector<hidden_lines::Piece> solved);

    // Waits for the chunks being solved.
    void settle();

    Side side;
    unsigned threads;
    std::vector<hidden_lines::Piece> current;
    std::atomic<std::size_t> known{0};
    std::size_t added = 0; // the chunks added
    std::mutex joining;    // held for joining, in turn
    std::condition_variable turn;
    std::size_t joined = 0; // the chunks joined
    bool failed = false;    // solving a chunk threw
    Solver solvers[2];      // last, so that they end before what they work on goes
};

#endif
