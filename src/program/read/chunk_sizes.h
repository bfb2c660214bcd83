// The sizes by which an input is read in chunks, blocks and parts.
#ifndef HIDDEN_LINES_CHUNK_SIZES_H
#define HIDDEN_LINES_CHUNK_SIZES_H

#include <cstddef>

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

#endif
