#ifndef HIDDEN_LINES_STREAM_LOADER_H
#define HIDDEN_LINES_STREAM_LOADER_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The envelope of one side of lines added chunk by chunk in file order, as the envelope API
// gives it for all of them at once. The envelope of two sets of lines is the envelope of their
// two envelopes together, so between chunks only the lines of its pieces are kept: a line
// hidden, or uppermost at one point only, stays so whatever lines come. The kept lines go to
// the API before the new ones, so that of equal lines the earliest still counts.
class RunningEnvelope {
public:
    explicit RunningEnvelope(Side side) : side(side) {}

    // Adds finite lines numbered after every line added before.
    void add(const std::vector<Line> &chunk);

    // The envelope of all lines added; the index of a piece is the id of its line - 1.
    const std::vector<hidden_lines::Piece> &pieces() const { return current; }

private:
    Side side;
    std::vector<hidden_lines::Piece> current;
};

// The envelope of an input read in chunks, and what it held.
struct StreamedEnvelope {
    std::vector<hidden_lines::Piece> pieces; // index: the id of the piece's line - 1
    std::size_t lines = 0;                   // the pairs read
    std::int32_t first_not_finite = 0;       // the id of the first line with a value that is not
                                             // finite, which the envelope leaves out; 0 for none
};

constexpr std::size_t default_chunk_lines = std::size_t{1} << 17;
constexpr std::size_t default_block_bytes = std::size_t{1} << 20;

// Reads the input in blocks of block_bytes and solves it chunk_lines lines at a time, or as many
// as the envelope has pieces once it has more, so that solving them again costs no more than
// the chunk does. Holds no more than a block, a chunk, a piece and the envelope. Reads by the
// rules and notes the doubts in the warnings as parse_pairs does; throws CsvError as
// parse_pairs does, and std::runtime_error as InputStream does.
StreamedEnvelope read_in_chunks(const InputSource &source, Side side,
                                std::size_t chunk_lines = default_chunk_lines,
                                std::size_t block_bytes = default_block_bytes,
                                const ReadingRules &rules = {},
                                ReadingWarnings *warnings = nullptr);

#endif
