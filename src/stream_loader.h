#ifndef HIDDEN_LINES_STREAM_LOADER_H
#define HIDDEN_LINES_STREAM_LOADER_H

#include "Line.h"

#include <cstddef>
#include <cstdio>
#include <vector>

// The upper envelope of lines added chunk by chunk in file order, as solve_envelope gives it for
// all of them at once. The envelope of two sets of lines is the envelope of their two envelopes
// together, so between chunks only the lines that show somewhere are kept: a line hidden, or
// uppermost at one point only, stays so whatever lines come. Of lines with one slope the one
// that parse_lines keeps is kept here too, also when they come in different chunks.
class RunningEnvelope {
public:
    // Adds lines numbered after every line added before.
    void add(std::vector<Line> chunk);

    // How many lines the envelope has.
    std::size_t kept() const { return current.size(); }

    // The envelope of all lines added: the lines with their intervals by increasing slope, as
    // solve_envelope gives them.
    const std::vector<Line> &solution() const { return current; }

private:
    std::vector<Line> current;
};

constexpr std::size_t default_chunk_lines = std::size_t{1} << 17;
constexpr std::size_t default_block_bytes = std::size_t{1} << 20;

// Reads an input file from a stream in blocks of block_bytes and solves it chunk_lines lines at a
// time, or as many as the envelope has lines once it has more, so that solving it again costs
// no more than the chunk does. Gives the same visible lines with the same intervals as
// solve_envelope on parse_lines of the whole text, holding no more than a block, a chunk and
// the envelope. A stream that cannot be read further ends the text, as with read_file. Throws
// CsvError as parse_lines does.
std::vector<Line> read_solution(std::FILE *input, std::size_t chunk_lines = default_chunk_lines,
                                std::size_t block_bytes = default_block_bytes);

#endif
