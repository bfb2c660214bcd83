#include "input_envelope.h"
#include "parallel_reader.h"
#include "running_envelope.h"
#include "worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The error for a line whose slope or intercept is not finite: no envelope holds it, and json
// cannot write it.
CsvError not_finite(std::int32_t id) {
    return CsvError("Error in CSV file: Line " + std::to_string(id) +
                    " has a slope or a y-intercept that is not finite; the csv and json formats "
                    "take finite numbers only. Please correct the CSV file and try again.");
}

bool finite(const Line &line) {
    return std::isfinite(line.get_slope()) && std::isfinite(line.get_ycept());
}

// The whole input in memory, its problem kept.
InputEnvelope read_whole(const InputSource &source, Side side, unsigned threads,
                         const ReadingRules &rules, ReadingWarnings *warnings) {
    std::vector<Line> pairs = parse_pairs(read_input(source), rules, warnings, threads);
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

// Blocks of fewer bytes cost more to hand to another thread than to read.
constexpr std::size_t read_ahead_from = std::size_t{1} << 16;

// Reads the input block by block, each block filled but at the end of the input, so that a
// pipe's small reads make blocks large enough for all threads. The next block is read on a
// thread of its own while the caller works on the one before, but on one thread or for small
// blocks.
class BlockReader {
public:
    BlockReader(InputStream &input, std::size_t block_bytes, unsigned threads)
        : input(input), read_ahead(threads != 1 && block_bytes >= read_ahead_from),
          buffers{std::vector<char>(block_bytes), std::vector<char>(block_bytes)} {}

    // The next block, empty at the end; the one before it is no longer to be read. Throws what
    // reading the input threw.
    std::string_view next() {
        std::vector<char> &buffer = buffers[current];
        if (ahead_started) {
            ahead_started = false;
            ahead.wait();
        } else {
            ahead_size = fill(buffer);
        }
        const std::size_t size = ahead_size;
        current ^= 1;
        if (size != 0 && read_ahead) {
            ahead_started = true;
            ahead.start([this, &other = buffers[current]] { ahead_size = fill(other); });
        }
        return {buffer.data(), size};
    }

private:
    std::size_t fill(std::vector<char> &buffer) {
        std::size_t size = 0;
        for (std::size_t got = 1; got != 0 && size < buffer.size(); size += got) {
            got = input.read(buffer.data() + size, buffer.size() - size);
        }
        return size;
    }

    InputStream &input;
    bool read_ahead;
    std::vector<char> buffers[2];
    int current = 0;
    std::size_t ahead_size = 0; // of the block read last
    bool ahead_started = false;
    Background ahead; // last, so that it ends before the buffers go
};

// Skips the header line, the first block given, and notes it when it looks like data; gives the
// rest of the block that ends it, or nothing when no line feed ends it: then the stream holds no
// values. Of the header no more is kept than a piece may hold.
std::optional<std::string_view> skip_header(BlockReader &blocks, ReadingWarnings &warnings,
                                            std::string_view block) {
    std::string header;
    for (; !block.empty(); block = blocks.next()) {
        const std::size_t header_end = block.find('\n');
        if (header.size() <= max_piece_length) {
            header.append(block.substr(0, std::min(header_end, max_piece_length + 1)));
        }
        if (header_end != std::string_view::npos) {
            check_header(header, warnings);
            return block.substr(header_end + 1);
        }
    }
    check_header(header, warnings);
    return std::nullopt;
}

// Collects the batches of lines read into chunks for the envelope, and notes the first line with
// a value that is not finite, which no envelope holds: from there on nothing is solved, but the
// whole input is still read, so that a malformed piece after it is the error told.
class Chunker {
public:
    Chunker(Side side, std::size_t chunk_lines, unsigned threads)
        : envelope(side, threads), chunk_lines(std::max<std::size_t>(chunk_lines, 1)) {}

    // Takes a batch of lines in file order; hands the chunk to the envelope once it holds
    // enough lines.
    void take(std::vector<Line> lines) {
        read += lines.size();
        const auto odd = std::find_if(lines.begin(), lines.end(),
                                      [](const Line &line) { return !finite(line); });
        if (odd != lines.end() && first_not_finite == 0) {
            first_not_finite = odd->get_id();
        }
        if (first_not_finite != 0 || lines.empty()) {
            return;
        }
        held += lines.size();
        chunk.push_back(std::move(lines));
        if (held >= limit) {
            hand_over();
        }
    }

    // The lines taken so far.
    std::size_t taken() const { return read; }

    // The envelope of everything taken; throws for a line that is not finite.
    InputEnvelope finish() {
        if (first_not_finite != 0) {
            throw not_finite(first_not_finite);
        }
        hand_over();
        InputEnvelope result;
        result.lines = read;
        result.pieces = envelope.take_pieces();
        return result;
    }

private:
    // Hands the chunk to the envelope and sizes the next one.
    void hand_over() {
        envelope.add(std::move(chunk));
        limit = std::max(chunk_lines, envelope.pieces_known());
        chunk = Chunk();
        held = 0;
    }

    RunningEnvelope envelope;
    std::size_t chunk_lines;
    std::size_t limit = chunk_lines;
    Chunk chunk;
    std::size_t held = 0; // the lines of the chunk
    std::size_t read = 0;
    std::int32_t first_not_finite = 0;
};

} // namespace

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
    BlockReader blocks(input, std::max<std::size_t>(sizes.block_bytes, 1), threads);
    ReadingWarnings doubts;
    std::optional<std::string_view> body = blocks.next();
    const bool empty = body->empty();
    if (rules.header) {
        body = empty ? std::nullopt : skip_header(blocks, doubts, *body);
    }
    Chunker chunker(side, sizes.chunk_lines, threads);
    ParallelBodyReader reader(threads, rules.header ? 2 : 1);
    const auto take_lines = [&] {
        for (std::vector<Line> &batch : reader.take_batches()) {
            chunker.take(std::move(batch));
        }
    };
    try {
        // The rest of the header's block may be empty with more blocks to come.
        if (body) {
            std::string_view block = *body;
            do {
                reader.read(block);
                take_lines();
                block = blocks.next();
            } while (!block.empty());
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
    if (chunker.taken() == 0) {
        note_no_numbers(doubts, empty, rules.header);
    }
    if (warnings != nullptr) {
        *warnings = doubts;
    }
    if (rules.strict) {
        doubts.throw_first();
    }
    return chunker.finish();
}
