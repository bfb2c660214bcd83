#ifndef HIDDEN_LINES_INPUT_ENVELOPE_H
#define HIDDEN_LINES_INPUT_ENVELOPE_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"

#include <cstddef>
#include <vector>

// The envelope of an input, as the machine formats write it.
struct InputEnvelope {
    std::size_t lines = 0;                   // the lines read: the pairs of the input
    std::vector<hidden_lines::Piece> pieces; // index: the line's pair in the input, from 0
    std::vector<Line> problem;               // the distinct lines by slope, when asked for
};

// How an input is read in chunks: chunk_lines lines are solved at a time, or as many as the
// envelope had pieces when the chunk began once it has more, so that joining them costs no
// more than the chunk does; the input is read in blocks of block_bytes, each on all threads. A
// regular file with room for two parts of part_bytes or more is instead cut into parts, each
// read and solved chunk by chunk on a thread of its own.
struct ChunkSizes {
    std::size_t chunk_lines = std::size_t{1} << 17;
    std::size_t block_bytes = std::size_t{1} << 21;
    std::size_t part_bytes = std::size_t{1} << 22;
};

// Reads the input by the rules and gives the envelope of its side, solved on up to `threads`
// threads (0: one per core), the doubts of the reading noted in the warnings as parse_pairs
// notes them. Keeps the problem's lines when asked to, for pictures, and then holds the whole
// input in memory; else reads it in chunks. Throws CsvError for a malformed input and for a
// value that is not finite, std::runtime_error when a named input cannot be read.
InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem,
                            unsigned threads = 0, const ReadingRules &rules = {},
                            ReadingWarnings *warnings = nullptr);

// Reads the input in chunks and gives the envelope of its side as read_envelope does, the
// problem left out: the same pieces, bit for bit, with the same errors and warnings. Holds no
// more than two blocks, the lines of one, max_piece_length of a piece, two chunks and the
// envelope.
InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side,
                                      const ChunkSizes &sizes = {}, unsigned threads = 0,
                                      const ReadingRules &rules = {},
                                      ReadingWarnings *warnings = nullptr);

#endif
