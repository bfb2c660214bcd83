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
InputEnvelope read_whole(const InputSource &source, Side side, unsigned threads) {
    std::vector<Line> pairs = parse_pairs(read_input(source));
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

// Skips the header line; gives the rest of the block that ends it, or nothing when no line feed
// ends it: then the stream holds no values.
std::optional<std::string_view> skip_header(InputStream &input, std::vector<char> &buffer) {
    for (std::string_view block = next_block(input, buffer); !block.empty();
         block = next_block(input, buffer)) {
        const std::size_t header_end = block.find('\n');
        if (header_end != std::string_view::npos) {
            return block.substr(header_end + 1);
        }
    }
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
                            unsigned threads) {
    return keep_problem ? read_whole(source, side, threads)
                        : read_envelope_in_chunks(source, side, {}, threads);
}

InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side, const ChunkSizes &sizes,
                                      unsigned threads) {
    InputStream input(source);
    std::vector<char> buffer(std::max<std::size_t>(sizes.block_bytes, 1));
    const std::optional<std::string_view> after_header = skip_header(input, buffer);
    Chunker chunker(side, sizes.chunk_lines, threads);
    if (!after_header) {
        return chunker.finish();
    }
    BodyReader body;
    std::string_view block = *after_header;
    do {
        body.read(block);
        chunker.take(body.take_lines());
        block = next_block(input, buffer);
    } while (!block.empty());
    body.finish();
    chunker.take(body.take_lines());
    return chunker.finish();
}
