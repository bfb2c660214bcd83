// The envelope of an input: read whole, in chunks or in parts of the file.
#ifndef HIDDEN_LINES_INPUT_ENVELOPE_H
#define HIDDEN_LINES_INPUT_ENVELOPE_H

#include "base/Line.h"
#include "hidden_lines/envelope.h"
#include "read/chunk_sizes.h"
#include "read/loader.h"

#include <cstddef>
#include <vector>

// The envelope of an input, as the machine formats write it.
struct InputEnvelope {
    std::size_t lines = 0;                   // the lines read: the pairs of the input
    std::vector<hidden_lines::Piece> pieces; // index: the line's pair in the input, from 0
    std::vector<Line> problem;               // the distinct lines by slope, when asked for
};

// Reads the pairs of the input by the rules, in blocks, as parse_pairs reads them from its
// text: the same lines, doubts and errors, while holding no more than the lines, two blocks
// and max_piece_length of a piece. Throws CsvError, and std::runtime_error when a named input
// cannot be read further.
std::vector<Line> read_pairs(InputStream &input, const ReadingRules &rules = {},
                             ReadingWarnings *warnings = nullptr, unsigned threads = 0);

// Reads the input by the rules and gives the envelope of its side, solved on up to `threads`
// threads (0: one per core), the doubts of the reading noted in the warnings as parse_pairs
// notes them. Keeps the problem's lines when asked to, for pictures, and then holds them all
// in memory; else reads it in chunks. Throws CsvError for a malformed input and for a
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
