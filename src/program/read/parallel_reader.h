// Reading the body of an input in blocks, each block on all threads.
#ifndef HIDDEN_LINES_PARALLEL_READER_H
#define HIDDEN_LINES_PARALLEL_READER_H

#include "base/Line.h"
#include "base/worker_pool.h"
#include "read/loader.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the body of an input file as one BodyReader does, with the same lines, ids, doubts and
// errors, on up to `threads` threads (0: one per core). The whole lines of each block are cut at
// line ends into pieces that BodyReaders read at once, each from its line of the file, and
// their lines are numbered in file order. Should a piece not end settled (a pair that goes on in
// the next piece, a NaN slope, an error), one BodyReader reads that block again from its start,
// and the rest of the body after it: so the first error in file order is the one reported, and
// a pair across line ends is read as ever. A line longer than held_piece_limit sends that one
// reader to its start too, so that no more of it is held. On one thread that reader reads the
// whole body.
class ParallelBodyReader {
public:
    // Reads a body that starts on line first_line of its file, holding no more of a piece that
    // a block cuts than held_piece_limit characters; on one thread with room for the number of
    // pairs given.
    ParallelBodyReader(unsigned threads, std::size_t first_line,
                       std::size_t held_piece_limit = max_piece_length,
                       std::size_t expected_pairs = 0, Columns columns = {});

    // Reads the next block, which may end anywhere. Throws CsvError as BodyReader does.
    void read(std::string_view block);

    // The lines completed since the last call, in batches in file order.
    std::vector<std::vector<Line>> take_batches();

    // The same in one vector.
    std::vector<Line> take_lines();

    // Ends the body as BodyReader::finish does.
    void finish();

    // The doubts met so far, in file order; whole once finish has returned.
    ReadingWarnings warnings() const;

private:
    void read_whole_lines(std::string_view text);
    void read_alone(std::string_view text, std::size_t expected_pairs = 0);
    bool at_start_of_file() const;
    std::size_t expected_pairs(std::size_t bytes) const;
    WorkerPool &workers();
    void run_parts(unsigned parts, const std::function<void(unsigned)> &part);

    unsigned threads_;
    std::size_t first_line_; // of the body
    std::size_t line_;       // the line of the file where the text not yet read starts
    std::size_t held_piece_limit_;
    Columns columns_;
    std::string cut_;            // the start of a line that the end of the last block cut
    std::size_t bytes_read_ = 0; // of whole lines read at once, and the pairs they held
    std::size_t pairs_read_ = 0;
    ReadingWarnings doubts_; // of the whole lines read at once
    std::vector<std::vector<Line>> batches_;
    std::optional<BodyReader> alone_; // reads the rest once a block did not end settled
    std::optional<WorkerPool> pool_;
};

#endif
