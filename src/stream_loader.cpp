#include "stream_loader.h"
#include "envelope_solver.h"
#include "loader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr double open_start = -std::numeric_limits<double>::max();
constexpr double open_end = std::numeric_limits<double>::max();

// Reads the next block of the stream into buffer; empty at the end of the stream or when it
// cannot be read further.
std::string_view next_block(std::FILE *input, std::vector<char> &buffer) {
    return {buffer.data(), std::fread(buffer.data(), 1, buffer.size(), input)};
}

// Skips the header line; gives the rest of the block that ends it, or nothing when no line feed
// ends it: then the stream holds no values.
std::optional<std::string_view> skip_header(std::FILE *input, std::vector<char> &buffer) {
    for (std::string_view block = next_block(input, buffer); !block.empty();
         block = next_block(input, buffer)) {
        const std::size_t header_end = block.find('\n');
        if (header_end != std::string_view::npos) {
            return block.substr(header_end + 1);
        }
    }
    return std::nullopt;
}

// Adds the read lines to the envelope in chunks of the right size, and keeps the rest.
void add_whole_chunks(std::vector<Line> &read, std::size_t chunk_lines, RunningEnvelope &envelope) {
    std::size_t first = 0;
    for (std::size_t size = std::max(chunk_lines, envelope.kept()); read.size() - first >= size;
         size = std::max(chunk_lines, envelope.kept())) {
        const auto start = read.begin() + static_cast<std::ptrdiff_t>(first);
        envelope.add(std::vector<Line>(start, start + static_cast<std::ptrdiff_t>(size)));
        first += size;
    }
    read.erase(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(first));
}

} // namespace

void RunningEnvelope::add(std::vector<Line> chunk) {
    for (const Line &line : current) {
        if (line.get_vis_start() != line.get_vis_end()) {
            chunk.push_back(line);
        }
    }
    std::vector<Line> lines = unique_by_slope(std::move(chunk));
    for (Line &line : lines) {
        line.set_vis_start(open_start);
        line.set_vis_end(open_end);
    }
    current = solve_envelope(lines);
}

std::vector<Line> read_solution(std::FILE *input, std::size_t chunk_lines,
                                std::size_t block_bytes) {
    std::vector<char> buffer(std::max<std::size_t>(block_bytes, 1));
    const std::optional<std::string_view> after_header = skip_header(input, buffer);
    if (!after_header) {
        return {};
    }
    BodyReader body;
    RunningEnvelope envelope;
    std::vector<Line> read;
    chunk_lines = std::max<std::size_t>(chunk_lines, 1);
    std::string_view block = *after_header;
    do {
        body.read(block);
        std::vector<Line> lines = body.take_lines();
        read.insert(read.end(), lines.begin(), lines.end());
        add_whole_chunks(read, chunk_lines, envelope);
        block = next_block(input, buffer);
    } while (!block.empty());
    body.finish();
    std::vector<Line> lines = body.take_lines();
    read.insert(read.end(), lines.begin(), lines.end());
    envelope.add(std::move(read));
    return envelope.solution();
}
