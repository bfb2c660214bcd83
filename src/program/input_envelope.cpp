#include "input_envelope.h"
#include "running_envelope.h"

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
    std::vector<Line> pairs = parse_pairs(read_input(source), rules, warnings);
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
    result.pieces = envelope.pieces();
    return result;
}

// Reads the next block of the input into buffer; empty at its end.
std::string_view next_block(InputStream &input, std::vector<char> &buffer) {
    return {buffer.data(), input.read(buffer.data(), buffer.size())};
}

// Skips the header line, the first block given, and notes it when it looks like data; gives the
// rest of the block that ends it, or nothing when no line feed ends it: then the stream holds no
// values. Of the header no more is kept than a piece may hold.
std::optional<std::string_view> skip_header(InputStream &input, std::vector<char> &buffer,
                                            ReadingWarnings &warnings, std::string_view block) {
    std::string header;
    for (; !block.empty(); block = next_block(input, buffer)) {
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

// Collects the lines read into chunks for the envelope, and notes the first line with a value
// that is not finite, which no envelope holds; the whole input is still read, so that a
// malformed piece after it is the error told.
class Chunker {
public:
    Chunker(Side side, std::size_t chunk_lines, unsigned threads)
        : envelope(side, threads), chunk_lines(std::max<std::size_t>(chunk_lines, 1)) {}

    // Takes lines in file order; hands every whole chunk to the envelope.
    void take(const std::vector<Line> &lines) {
        for (const Line &line : lines) {
            ++read;
            if (!finite(line)) {
                first_not_finite = first_not_finite == 0 ? line.get_id() : first_not_finite;
                continue;
            }
            chunk.push_back(line);
            if (chunk.size() >= std::max(chunk_lines, envelope.pieces().size())) {
                envelope.add(chunk);
                chunk.clear();
            }
        }
    }

    // The lines taken so far.
    std::size_t taken() const { return read; }

    // The envelope of everything taken; throws for a line that is not finite.
    InputEnvelope finish() {
        if (first_not_finite != 0) {
            throw not_finite(first_not_finite);
        }
        envelope.add(chunk);
        chunk.clear();
        InputEnvelope result;
        result.lines = read;
        result.pieces = envelope.pieces();
        return result;
    }

private:
    RunningEnvelope envelope;
    std::size_t chunk_lines;
    std::vector<Line> chunk;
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
    std::vector<char> buffer(std::max<std::size_t>(sizes.block_bytes, 1));
    ReadingWarnings doubts;
    std::optional<std::string_view> body = next_block(input, buffer);
    const bool empty = body->empty();
    if (rules.header) {
        body = empty ? std::nullopt : skip_header(input, buffer, doubts, *body);
    }
    Chunker chunker(side, sizes.chunk_lines, threads);
    BodyReader reader(0, rules.header ? 2 : 1);
    try {
        // The rest of the header's block may be empty with more blocks to come.
        if (body) {
            std::string_view block = *body;
            do {
                reader.read(block);
                chunker.take(reader.take_lines());
                block = next_block(input, buffer);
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
    chunker.take(reader.take_lines());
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
