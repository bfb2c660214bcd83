#ifndef HIDDEN_LINES_INPUT_ENVELOPE_H
#define HIDDEN_LINES_INPUT_ENVELOPE_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"

#include <cstddef>
#include <vector>

// The envelope of an input, as the machine formats write it.
struct InputEnvelope {
    std::size_t lines = 0;                   // the distinct lines read: one per slope
    std::vector<hidden_lines::Piece> pieces; // index: the line's pair in the input, from 0
    std::vector<Line> problem;               // the distinct lines by slope, when asked for
};

// Reads the input and gives the envelope of its side; keeps the problem's lines when asked
// to, for pictures. Throws CsvError for a malformed input and for a value that is not finite,
// std::runtime_error when a named input cannot be read.
InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem);

#endif
