#include "running_envelope.h"
#include "join.h"
#include "loader.h"
#include "parallel_reader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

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
// that is not finite, which no envelope holds.
class Chunker {
public:
    Chunker(Side side, std::size_t chunk_lines)
        : envelope(side), chunk_lines(std::max<std::size_t>(chunk_lines, 1)) {
        chunk.reserve(limit);
    }

    // Takes lines in file order; hands every whole chunk to the envelope.
    void take(const std::vector<Line> &lines) {
        for (const Line &line : lines) {
            ++result.lines;
            if (!std::isfinite(line.get_slope()) || !std::isfinite(line.get_ycept())) {
                if (result.first_not_finite == 0) {
                    result.first_not_finite = line.get_id();
                }
                continue;
            }
            chunk.push_back(line);
            if (chunk.size() >= limit) {
                hand_over();
            }
        }
    }

    // The envelope of everything taken.
    StreamedEnvelope finish() {
        hand_over();
        result.pieces = envelope.pieces();
        return result;
    }

private:
    // Hands the chunk to the envelope and sizes the next one.
    void hand_over() {
        envelope.add(std::move(chunk));
        limit = std::max(chunk_lines, envelope.pieces_known());
        chunk = std::vector<Line>();
        chunk.reserve(limit);
    }

    RunningEnvelope envelope;
    std::size_t chunk_lines;
    std::size_t limit = chunk_lines;
    std::vector<Line> chunk;
    StreamedEnvelope result;
};

// The envelope of the side of a chunk's lines; the index of a piece is the id of its line - 1.
std::vector<hidden_lines::Piece> envelope_of(const std::vector<Line> &chunk, Side side) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    slopes.reserve(chunk.size());
    intercepts.reserve(chunk.size());
    for (const Line &line : chunk) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    std::vector<hidden_lines::Piece> pieces =
        side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts)
                            : hidden_lines::lower_envelope(slopes, intercepts);
    for (hidden_lines::Piece &piece : pieces) {
        piece.index = static_cast<std::size_t>(chunk[piece.index].get_id()) - 1;
    }
    return pieces;
}

} // namespace

RunningEnvelope::~RunningEnvelope() {
    if (solving.valid()) {
        solving.wait();
    }
}

void RunningEnvelope::add(std::vector<Line> chunk) {
    settle();
    const auto solve = [this](const std::vector<Line> &lines) {
        current = hidden_lines::detail::join_envelopes(current, envelope_of(lines, side),
                                                       side == Side::upper ? 1.0 : -1.0);
        known = current.size();
    };
    const auto lines = std::make_shared<const std::vector<Line>>(std::move(chunk));
    try {
        solving = std::async(std::launch::async, [solve, lines] { solve(*lines); });
    } catch (const std::system_error &) {
        solve(*lines);
    }
}

const std::vector<hidden_lines::Piece> &RunningEnvelope::pieces() {
    settle();
    return current;
}

void RunningEnvelope::settle() {
    if (solving.valid()) {
        solving.get();
    }
}

StreamedEnvelope read_in_chunks(const InputSource &source, Side side, std::size_t chunk_lines,
                                std::size_t block_bytes) {
    InputStream input(source);
    std::vector<char> buffer(std::max<std::size_t>(block_bytes, 1));
    const std::optional<std::string_view> after_header = skip_header(input, buffer);
    Chunker chunker(side, chunk_lines);
    if (!after_header) {
        return chunker.finish();
    }
    ParallelBodyReader body(0);
    std::string_view block = *after_header;
    do {
        body.read(block);
        for (const std::vector<Line> &batch : body.take_batches()) {
            chunker.take(batch);
        }
        block = next_block(input, buffer);
    } while (!block.empty());
    body.finish();
    for (const std::vector<Line> &batch : body.take_batches()) {
        chunker.take(batch);
    }
    return chunker.finish();
}
