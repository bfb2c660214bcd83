#ifndef HIDDEN_LINES_INPUT_ENVELOPE_H
#define HIDDEN_LINES_INPUT_ENVELOPE_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"
#include "running_envelope.h"

#include <cstddef>
#include <vector>

// The envelope of an input, as the machine formats write it.
struct InputEnvelope {
    std::size_t lines = 0;                   // the lines read: the pairs of the input
    std::vector<hidden_lines::Piece> pieces; // index: the line's pair in the input, from 0
    std::vector<Line> problem;               // the distinct lines by slope, when asked for
};

// Reads the input by the rules and gives the envelope of its side, the doubts of the reading
// noted in the warnings as parse_pairs notes them. Keeps the problem's lines when asked to, for
// pictures, and then holds the whole input in memory; else reads it in chunks. Throws CsvError
// for a malformed input and for a value that is not finite, std::runtime_error when a named
// input cannot be read.
InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem,
                            const ReadingRules &rules = {}, ReadingWarnings *warnings = nullptr);

// Reads the input in chunks of chunk_lines lines and blocks of block_bytes bytes (see
// read_in_chunks) and gives the envelope of its side as read_envelope does, the problem left
// out: the same pieces, bit for bit, with the same errors.
InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side,
                                      std::size_t chunk_lines = default_chunk_lines,
                                      std::size_t block_bytes = default_block_bytes,
                                      const ReadingRules &rules = {},
                                      ReadingWarnings *warnings = nullptr);

#endif
