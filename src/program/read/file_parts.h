// Reading a regular file in parts at once, each on a thread of its own.
#ifndef HIDDEN_LINES_FILE_PARTS_H
#define HIDDEN_LINES_FILE_PARTS_H

#include "hidden_lines/envelope.h"
#include "read/chunk_sizes.h"
#include "read/loader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A place in a file: its byte offset and the line it lies on, the first line being 1.
struct FilePlace {
    std::uint64_t offset = 0;
    std::size_t line = 1;
    Columns columns; // the columns picked in the header, for the body from there
};

// Where the body of a regular file starts: after its header line, which is noted in the
// warnings when it looks like data, or at its start without one. Nothing, and no warning, when
// no line feed ends the header: then the file holds no values.
std::optional<FilePlace> body_of_file(const InputStream &input, const ReadingRules &rules,
                                      ReadingWarnings &warnings);

// What reading a body in parts gave.
struct PartsRead {
    std::size_t lines = 0;                   // the pairs read in the parts that ended settled
    std::vector<hidden_lines::Piece> pieces; // their envelope; index: the pair in the file
    std::int32_t first_not_finite = 0;       // the id of the first line not finite, or 0
    ReadingWarnings doubts;                  // of those parts, in file order
    std::optional<FilePlace> rest;           // where one reader is to go on from, if anywhere
};

// Reads the body of a regular file of `size` bytes from `body` on, cut at line ends into parts
// of about equal size, a few for each of `threads` threads, each part read on one thread by a
// BodyReader from its line of the file and reduced to its envelope in chunks, as
// read_envelope_in_chunks reads.
// Their lines are numbered from Line::current_id on, which then names the line after them,
// and their envelopes joined on all threads. Should a part not end settled (a pair that goes on
// in the next part, a NaN slope, an error), the parts end before it and `rest` is its start,
// so that one reader reads from there as ever: the first error in file order is the one told.
// Throws std::runtime_error when the file cannot be read, and std::length_error for more lines
// than the ids can number (too_many_lines).
PartsRead read_in_parts(const InputStream &input, FilePlace body, std::uint64_t size, Side side,
                        const ChunkSizes &sizes, unsigned threads);

#endif
