#include "running_envelope.h"
#include "loader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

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
// that is not finite, which no envelope holds.
class Chunker {
public:
    Chunker(Side side, std::size_t chunk_lines)
        : envelope(side), chunk_lines(std::max<std::size_t>(chunk_lines, 1)) {}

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
            if (chunk.size() >= std::max(chunk_lines, envelope.pieces().size())) {
                envelope.add(chunk);
                chunk.clear();
            }
        }
    }

    // The envelope of everything taken.
    StreamedEnvelope finish() {
        envelope.add(chunk);
        chunk.clear();
        result.pieces = envelope.pieces();
        return result;
    }

private:
    RunningEnvelope envelope;
    std::size_t chunk_lines;
    std::vector<Line> chunk;
    StreamedEnvelope result;
};

} // namespace

void RunningEnvelope::add(const std::vector<Line> &chunk) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    std::vector<std::size_t> indices;
    slopes.reserve(current.size() + chunk.size());
    intercepts.reserve(current.size() + chunk.size());
    indices.reserve(current.size() + chunk.size());
    for (const hidden_lines::Piece &piece : current) {
        slopes.push_back(piece.slope);
        intercepts.push_back(piece.intercept);
        indices.push_back(piece.index);
    }
    for (const Line &line : chunk) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
        indices.push_back(static_cast<std::size_t>(line.get_id()) - 1);
    }
    current = side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts)
                                  : hidden_lines::lower_envelope(slopes, intercepts);
    for (hidden_lines::Piece &piece : current) {
        piece.index = indices[piece.index];
    }
}

// The reader's doubts join the header's also when it throws, as in parse_pairs.
StreamedEnvelope read_in_chunks(const InputSource &source, Side side, std::size_t chunk_lines,
                                std::size_t block_bytes, const ReadingRules &rules,
                                ReadingWarnings *warnings) {
    InputStream input(source);
    std::vector<char> buffer(std::max<std::size_t>(block_bytes, 1));
    ReadingWarnings doubts;
    std::optional<std::string_view> body = next_block(input, buffer);
    const bool empty = body->empty();
    if (rules.header) {
        body = empty ? std::nullopt : skip_header(input, buffer, doubts, *body);
    }
    Chunker chunker(side, chunk_lines);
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
    StreamedEnvelope result = chunker.finish();
    if (result.lines == 0) {
        note_no_numbers(doubts, empty, rules.header);
    }
    if (warnings != nullptr) {
        *warnings = doubts;
    }
    if (rules.strict) {
        doubts.throw_first();
    }
    return result;
}
