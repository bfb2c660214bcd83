// The routes from an input to its envelope: whole, in chunks, in parts of the file.
#include "read/input_envelope.h"
#include "base/worker_pool.h"
#include "join.h"
#include "parallel.h"
#include "read/file_parts.h"
#include "read/parallel_reader.h"
#include "read/running_envelope.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The whole problem in memory, its lines kept.
InputEnvelope read_whole(const InputSource &source, Side side, unsigned threads,
                         const ReadingRules &rules, ReadingWarnings *warnings) {
    InputStream input(source);
    std::vector<Line> pairs = read_pairs(input, rules, warnings, threads);
    const auto odd =
        std::find_if(pairs.begin(), pairs.end(), [](const Line &l) { return !finite(l); });
    if (odd != pairs.end()) {
        throw not_finite(odd->get_id());
    }
    InputEnvelope result;
    result.lines = pairs.size();
    result.problem = unique_by_slope(std::move(pairs), side);
    RunningEnvelope envelope(side, threads);
    envelope.add(result.problem);
    result.pieces = envelope.take_pieces();
    return result;
}

constexpr std::size_t read_ahead_from = hidden_lines::detail::worth_a_thread::read_ahead_bytes;

// Blocks read ahead of the one in use, so that reading goes on while the caller works on
// earlier blocks, say while it solves a chunk: the input's own pace, a pipe's included.
constexpr std::size_t blocks_ahead = 8;

// Reads the input block by block, each block filled but at the end of the input, so that a
// pipe's small reads make blocks large enough for all threads. A thread of its own reads up to
// blocks_ahead blocks ahead of the one in use, but on one thread or for small blocks, where
// the caller reads each block when it asks for it.
class BlockReader {
public:
    BlockReader(InputStream &input, std::size_t block_bytes, unsigned threads)
        : input_(input), read_ahead_(threads != 1 && block_bytes >= read_ahead_from),
          block_bytes_(block_bytes), buffers_(read_ahead_ ? blocks_ahead : 1),
          sizes_(buffers_.size()) {
        // Left unwritten, so that only the pages that blocks fill are ever touched.
        for (std::unique_ptr<char[]> &buffer : buffers_) {
            buffer.reset(new char[block_bytes]);
        }
        input_.widen_pipe(block_bytes);
        if (read_ahead_) {
            ahead_.start([this] { read_ahead(); });
        }
    }

    ~BlockReader() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    // The next block, empty at the end; the one before it is no longer to be read. Throws what
    // reading the input threw.
    std::string_view next() {
        if (!read_ahead_) {
            return {buffers_[0].get(), fill(buffers_[0].get())};
        }
        std::unique_lock<std::mutex> lock(mutex_);
        in_use_ = given_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return filled_ > in_use_ || ended_; });
        if (filled_ <= in_use_) {
            if (failure_) {
                std::rethrow_exception(std::exchange(failure_, nullptr));
            }
            return {};
        }
        ++given_;
        const std::size_t slot = in_use_ % buffers_.size();
        return {buffers_[slot].get(), sizes_[slot]};
    }

private:
    std::size_t fill(char *buffer) {
        std::size_t size = 0;
        for (std::size_t got = 1; got != 0 && size < block_bytes_; size += got) {
            got = input_.read(buffer + size, block_bytes_ - size);
        }
        return size;
    }

    // Fills block after block while a buffer is free, until the end of the input, a failure to
    // read, or the reader goes.
    void read_ahead() {
        for (std::size_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || k < in_use_ + buffers_.size(); });
                if (stopping_) {
                    return;
                }
            }
            std::size_t size = 0;
            std::exception_ptr failure;
            try {
                size = fill(buffers_[k % buffers_.size()].get());
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            sizes_[k % buffers_.size()] = size;
            filled_ = failure ? k : k + 1;
            failure_ = failure;
            ended_ = size == 0 || failure;
            changed_.notify_all();
            if (ended_) {
                return;
            }
        }
    }

    InputStream &input_;
    bool read_ahead_;
    std::size_t block_bytes_;
    std::vector<std::unique_ptr<char[]>> buffers_; // block k in buffers_[k % size]
    std::vector<std::size_t> sizes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0; // blocks read
    std::size_t given_ = 0;  // blocks handed out by next
    std::size_t in_use_ = 0; // the block handed out last: it and those after it are kept
    bool ended_ = false;     // no block is read after the last one filled
    bool stopping_ = false;
    std::exception_ptr failure_;
    Background ahead_; // last, so that it ends before the buffers go
};

// Skips the header line, the first block given, and notes it when it looks like data; gives the
// rest of the block that ends it, or nothing when no line feed ends it: then the stream holds no
// values. Of the header no more is kept than a piece may hold.
std::optional<std::string_view> skip_header(BlockReader &blocks, const ReadingRules &rules,
                                            ReadingWarnings &warnings, std::string_view block,
                                            Columns &columns) {
    HeaderLine header;
    for (; !block.empty(); block = blocks.next()) {
        const std::size_t end = header_end(block);
        header.add(block.substr(0, end));
        if (end != std::string_view::npos) {
            check_header(header.text(), warnings);
            columns = picked_columns(rules, header.text());
            std::string_view rest = block.substr(end + 1);
            // A carriage return that ends the block may be the first half of a CR LF.
            if (block[end] == '\r' && rest.empty()) {
                rest = blocks.next();
                if (!rest.empty() && rest.front() == '\n') {
                    rest.remove_prefix(1);
                }
            }
            return rest;
        }
    }
    check_header(header.text(), warnings);
    columns = picked_columns(rules, header.text());
    return std::nullopt;
}

// What takes the lines read, a batch at a time in file order.
using LineTaker = std::function<void(std::vector<Line>)>;

// Reads the body from the block given on, from its line first_line, into the taker; the
// reader's doubts join the ones given, also when it throws, and are then the warnings. Without
// a block there is no body.
void read_blocks(BlockReader &blocks, std::optional<std::string_view> block, FilePlace start,
                 unsigned threads, const LineTaker &taker, ReadingWarnings &doubts,
                 ReadingWarnings *warnings) {
    ParallelBodyReader reader(threads, start.line, max_piece_length, 0, start.columns);
    const auto take_lines = [&] {
        for (std::vector<Line> &batch : reader.take_batches()) {
            taker(std::move(batch));
        }
    };
    try {
        // The rest of the header's block may be empty with more blocks to come.
        if (block) {
            do {
                reader.read(*block);
                take_lines();
                block = blocks.next();
            } while (!block->empty());
        }
        reader.finish();
    } catch (const CsvError &) {
        doubts.merge(reader.warnings());
        if (warnings != nullptr) {
            *warnings = doubts;
        }
        throw;
    }
    take_lines();
    doubts.merge(reader.warnings());
}

// Reads a regular file with room for two parts in parts, and the rest after a part that did not
// end settled in blocks into the chunker; the doubts as read_blocks notes them. Gives nothing,
// and reads nothing, for any other input.
std::optional<PartsRead> read_file_in_parts(InputStream &input, Side side, const ChunkSizes &sizes,
                                            unsigned threads, const ReadingRules &rules,
                                            Chunker &chunker, ReadingWarnings &doubts,
                                            ReadingWarnings *warnings) {
    const std::optional<std::uint64_t> size = input.regular_size();
    const unsigned parts =
        size ? hidden_lines::detail::parts_for(threads, *size, sizes.part_bytes) : 1;
    const std::optional<FilePlace> body =
        parts > 1 ? body_of_file(input, rules, doubts) : std::nullopt;
    if (!body) {
        return std::nullopt;
    }
    PartsRead read = read_in_parts(input, *body, *size, side, sizes, parts);
    doubts.merge(read.doubts);
    if (read.rest) {
        input.seek(read.rest->offset);
        BlockReader blocks(input, std::max<std::size_t>(sizes.block_bytes, 1), threads);
        read_blocks(
            blocks, blocks.next(), *read.rest, threads,
            [&](std::vector<Line> lines) { chunker.take(std::move(lines)); }, doubts, warnings);
    }
    return read;
}

// Reads the input from its start in blocks into the taker, its header by the rules; the
// doubts as read_blocks notes them. True when the input is empty.
bool read_in_blocks(InputStream &input, const ChunkSizes &sizes, unsigned threads,
                    const ReadingRules &rules, const LineTaker &taker, ReadingWarnings &doubts,
                    ReadingWarnings *warnings) {
    BlockReader blocks(input, std::max<std::size_t>(sizes.block_bytes, 1), threads);
    std::optional<std::string_view> first = blocks.next();
    const bool empty = first->empty();
    check_encoding(first->substr(0, 4));
    FilePlace start{0, rules.header ? 2u : 1u, {}};
    if (!rules.header) {
        start.columns = picked_columns(rules, "");
    } else {
        first = empty ? std::nullopt : skip_header(blocks, rules, doubts, *first, start.columns);
    }
    read_blocks(blocks, first, start, threads, taker, doubts, warnings);
    return empty;
}

// The envelope of the lines of the parts and of those read after them together.
std::vector<hidden_lines::Piece> joined(std::vector<hidden_lines::Piece> parts,
                                        std::vector<hidden_lines::Piece> rest, Side side) {
    if (rest.empty()) {
        return parts;
    }
    if (parts.empty()) {
        return rest;
    }
    return hidden_lines::detail::join_envelopes(parts, rest, side);
}

} // namespace

// The doubts join the header's also when reading throws, as in parse_pairs.
std::vector<Line> read_pairs(InputStream &input, const ReadingRules &rules,
                             ReadingWarnings *warnings, unsigned threads) {
    ReadingWarnings doubts;
    doubts.not_finite_counts = rules.not_finite_is_doubt;
    const ChunkSizes sizes;
    const std::optional<std::uint64_t> size = input.regular_size();
    std::vector<Line> pairs;
    const bool empty = read_in_blocks(
        input, sizes, threads, rules,
        [&](std::vector<Line> lines) {
            if (pairs.empty() && size) {
                // A regular file likely holds as many lines in each block as in the first.
                const std::uint64_t blocks = *size / sizes.block_bytes + 1;
                pairs.reserve(static_cast<std::size_t>(lines.size() * blocks * 17 / 16));
            }
            pairs.insert(pairs.end(), lines.begin(), lines.end());
        },
        doubts, warnings);
    if (pairs.empty()) {
        note_no_numbers(doubts, empty, rules.header);
    }
    if (warnings != nullptr) {
        *warnings = doubts;
    }
    if (rules.strict) {
        doubts.throw_first();
    }
    return pairs;
}

InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem,
                            unsigned threads, const ReadingRules &rules,
                            ReadingWarnings *warnings) {
    return keep_problem ? read_whole(source, side, threads, rules, warnings)
                        : read_envelope_in_chunks(source, side, {}, threads, rules, warnings);
}

// The reader's doubts join the header's also when it throws, as in parse_pairs; a line that is
// not finite is told only once the whole input has been read.
InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side, const ChunkSizes &sizes,
                                      unsigned threads, const ReadingRules &rules,
                                      ReadingWarnings *warnings) {
    InputStream input(source);
    ReadingWarnings doubts;
    Chunker chunker(side, sizes.chunk_lines, threads);
    std::optional<PartsRead> parts =
        read_file_in_parts(input, side, sizes, threads, rules, chunker, doubts, warnings);
    bool empty = false;
    if (!parts) {
        empty = read_in_blocks(
            input, sizes, threads, rules,
            [&](std::vector<Line> lines) { chunker.take(std::move(lines)); }, doubts, warnings);
        parts.emplace();
    }
    if (parts->lines + chunker.taken() == 0) {
        note_no_numbers(doubts, empty, rules.header);
    }
    if (warnings != nullptr) {
        *warnings = doubts;
    }
    if (rules.strict) {
        doubts.throw_first();
    }
    if (parts->first_not_finite != 0) {
        throw not_finite(parts->first_not_finite);
    }
    InputEnvelope result;
    result.lines = parts->lines + chunker.taken();
    result.pieces = joined(std::move(parts->pieces), chunker.finish(), side);
    return result;
}
