#ifndef HIDDEN_LINES_STREAM_LOADER_H
#define HIDDEN_LINES_STREAM_LOADER_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

// The envelope of one side of lines added chunk by chunk in file order, as the envelope API
// gives it for all of them at once. The envelope of two sets of lines is the envelope of their
// two envelopes together, so each chunk's envelope is joined with the one of the chunks before,
// in time linear in their pieces: a line hidden, or uppermost at one point only, stays so
// whatever lines come. Of equal lines the earliest counts, as the join keeps the smaller index.
// Each chunk is solved and joined on a thread of its own while the caller goes on.
class RunningEnvelope {
public:
    explicit RunningEnvelope(Side side) : side(side) {}
    RunningEnvelope(const RunningEnvelope &) = delete;
    RunningEnvelope &operator=(const RunningEnvelope &) = delete;
    ~RunningEnvelope();

    // Adds finite lines numbered after every line added before. Throws what solving the chunk
    // before it threw.
    void add(std::vector<Line> chunk);

    // The envelope of all lines added; the index of a piece is the id of its line - 1.
    const std::vector<hidden_lines::Piece> &pieces();

    // The pieces of the envelope as of the last chunk solved, without waiting for the one
    // being solved.
    std::size_t pieces_known() const { return known; }

private:
    // Waits for the chunk being solved.
    void settle();

    Side side;
    std::vector<hidden_lines::Piece> current;
    std::future<void> solving;
    std::atomic<std::size_t> known{0};
};

// The envelope of an input read in chunks, and what it held.
struct StreamedEnvelope {
    std::vector<hidden_lines::Piece> pieces; // index: the id of the piece's line - 1
    std::size_t lines = 0;                   // the pairs read
    std::int32_t first_not_finite = 0;       // the id of the first line with a value that is not
                                             // finite, which the envelope leaves out; 0 for none
};

constexpr std::size_t default_chunk_lines = std::size_t{1} << 17;
constexpr std::size_t default_block_bytes = std::size_t{1} << 21;

// Reads the input in blocks of block_bytes and solves it chunk_lines lines at a time, or as many
// as the envelope had pieces when the chunk began once it has more, so that joining them costs
// no more than the chunk does; each block is read on all threads. Holds no more than a block,
// its lines, two chunks and the envelope. Throws
// CsvError as parse_pairs does, and std::runtime_error as InputStream does.
StreamedEnvelope read_in_chunks(const InputSource &source, Side side,
                                std::size_t chunk_lines = default_chunk_lines,
                                std::size_t block_bytes = default_block_bytes);

#endif
