// A regular file cut at line ends into parts, each read into its envelope, and their joining.
#include "read/file_parts.h"
#include "join.h"
#include "parallel.h"
#include "read/running_envelope.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using hidden_lines::Piece;

// Bytes read at a time in looking for a line end.
constexpr std::size_t search_bytes = std::size_t{1} << 16;
// Bytes that a part reads at a time, at most: with a block per thread, more would hold more
// memory and read no faster.
constexpr std::size_t part_block_bytes = std::size_t{1} << 18;

// One part of a body and what reading it gave.
struct Part {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::size_t first_line = 0; // 0 while the parts before it are unread
    bool at_start = false;      // no number comes before it, in a file read from line 1
    Columns columns;
    bool last = false; // it ends the body
    bool settled = false;
    std::size_t line_ends = 0;
    std::size_t lines = 0;
    ReadingWarnings doubts;
    std::vector<Piece> pieces;         // the index of a piece: its line in the part, from 0
    std::int32_t first_not_finite = 0; // the id in the part, from 1, or 0
};

// The offset just after the first line end at or after `from`, or the size when none follows.
std::uint64_t after_line_end(const InputStream &input, std::uint64_t from, std::uint64_t size) {
    std::string buffer(search_bytes, '\0');
    while (from < size) {
        const std::size_t got = input.read_at(buffer.data(), buffer.size(), from);
        if (got == 0) {
            break;
        }
        const std::size_t end = std::string_view(buffer.data(), got).find('\n');
        if (end != std::string_view::npos) {
            return from + end + 1;
        }
        from += got;
    }
    return size;
}

// The body cut at line ends into up to `count` parts of about equal size.
std::vector<Part> parts_of(const InputStream &input, FilePlace body, std::uint64_t size,
                           unsigned count) {
    std::vector<Part> parts;
    std::uint64_t from = body.offset;
    for (unsigned k = 1; k <= count && from < size; ++k) {
        std::uint64_t to = size;
        if (k < count) {
            const std::uint64_t bytes = size - body.offset;
            const std::uint64_t at = body.offset + bytes / count * k + bytes % count * k / count;
            to = after_line_end(input, std::max(from, at), size);
        }
        parts.push_back({});
        parts.back().from = from;
        parts.back().to = to;
        from = to;
    }
    for (Part &part : parts) {
        part.columns = body.columns;
    }
    parts.front().first_line = body.line;
    parts.front().at_start = body.line == 1;
    parts.back().last = true;
    return parts;
}

// Parts a thread reads, about: of a few each, those that read faster make up for the others.
constexpr unsigned parts_per_thread = 4;

// Hands the lines the reader completed to the chunker, numbered in the part from 1 on. The ids
// are 32-bit: a part of more lines is refused before an id could overflow.
void hand_on(BodyReader &reader, Chunker &chunker) {
    std::vector<Line> lines = reader.take_lines();
    if (lines.size() >
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - chunker.taken()) {
        throw too_many_lines();
    }
    auto id = static_cast<std::int32_t>(chunker.taken());
    for (Line &line : lines) {
        line.set_id(++id);
    }
    chunker.take(std::move(lines));
}

// Reads a part with a BodyReader of its own, from its first line when that is known, and reduces
// its lines to their envelope on this thread. An error leaves it unsettled.
void read_part(const InputStream &input, Part &part, Side side, const ChunkSizes &sizes) {
    const std::size_t first_line = std::max<std::size_t>(part.first_line, 1);
    BodyReader reader(BodyPart{first_line, part.at_start, false, max_piece_length, part.columns},
                      0);
    Chunker chunker(side, sizes.chunk_lines, 1);
    std::string buffer(
        std::min<std::uint64_t>(std::min(sizes.block_bytes, part_block_bytes), part.to - part.from),
        '\0');
    try {
        for (std::uint64_t at = part.from; at < part.to;) {
            const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), part.to - at);
            const std::size_t got = input.read_at(buffer.data(), wanted, at);
            if (got == 0) {
                break;
            }
            reader.read(std::string_view(buffer.data(), got));
            hand_on(reader, chunker);
            at += got;
        }
        if (part.last) {
            reader.finish();
            hand_on(reader, chunker);
        }
        part.settled = reader.settled();
    } catch (const CsvError &) {
        part.settled = false;
    }
    if (!part.settled) {
        return;
    }
    part.line_ends = reader.current_line() - first_line;
    part.lines = chunker.taken();
    part.doubts = reader.warnings();
    part.first_not_finite = chunker.first_not_finite();
    if (part.first_not_finite == 0) {
        part.pieces = chunker.finish();
    }
}

// True when the part's doubts name lines of the file.
bool names_lines(const ReadingWarnings &doubts) {
    return doubts.text_after_number.line != 0 || doubts.not_a_pair.line != 0;
}

// Gives each settled part at the front, and the first part after them, its first line, and
// reads again, on up to `threads` threads, those whose doubts named lines before their first
// line was known. Returns the parts settled.
std::size_t number_lines(const InputStream &input, std::vector<Part> &parts, Side side,
                         const ChunkSizes &sizes, unsigned threads) {
    std::size_t settled = 0;
    std::size_t line = parts.front().first_line;
    std::vector<std::size_t> again;
    for (; settled < parts.size() && parts[settled].settled; ++settled) {
        Part &part = parts[settled];
        if (part.first_line == 0 && names_lines(part.doubts)) {
            again.push_back(settled);
        }
        part.first_line = line;
        line += part.line_ends;
    }
    if (settled < parts.size()) {
        parts[settled].first_line = line;
    }
    hidden_lines::detail::run_each(again.size(), threads, [&](std::size_t k) {
        read_part(input, parts[again[k]], side, sizes);
    });
    return settled;
}

// The parts settled at the front as one reading, their lines numbered in file order from
// Line::current_id on.
PartsRead gather(std::vector<Part> &parts, std::size_t settled, Side side, unsigned threads) {
    PartsRead read;
    std::vector<std::vector<Piece>> envelopes;
    const auto first_index = static_cast<std::size_t>(Line::current_id) - 1;
    for (std::size_t k = 0; k < settled; ++k) {
        Part &part = parts[k];
        if (part.first_not_finite != 0 && read.first_not_finite == 0) {
            read.first_not_finite =
                static_cast<std::int32_t>(first_index + read.lines) + part.first_not_finite;
        }
        for (Piece &piece : part.pieces) {
            piece.index += first_index + read.lines;
        }
        envelopes.push_back(std::move(part.pieces));
        read.lines += part.lines;
        read.doubts.merge(part.doubts);
    }
    const auto ids_left =
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - Line::current_id);
    if (read.lines > ids_left) {
        throw too_many_lines();
    }
    Line::take_ids(read.lines);
    read.pieces =
        envelopes.size() == 1
            ? std::move(envelopes.front())
            : hidden_lines::detail::envelope_of_envelopes(std::move(envelopes), side, threads);
    return read;
}

} // namespace

std::optional<FilePlace> body_of_file(const InputStream &input, const ReadingRules &rules,
                                      ReadingWarnings &warnings) {
    std::string buffer(search_bytes, '\0');
    check_encoding(std::string_view(buffer.data(), input.read_at(buffer.data(), 4, 0)));
    if (!rules.header) {
        return FilePlace{0, 1, picked_columns(rules, "")};
    }
    HeaderLine line;
    for (std::uint64_t at = 0;;) {
        const std::size_t got = input.read_at(buffer.data(), buffer.size(), at);
        if (got == 0) {
            return std::nullopt;
        }
        const std::string_view block(buffer.data(), got);
        const std::size_t end = header_end(block);
        line.add(block.substr(0, end));
        if (end != std::string_view::npos) {
            check_header(line.text(), warnings);
            // A carriage return that ends the buffer may be the first half of a CR LF.
            char next = '\0';
            const bool feed_follows = block[end] == '\r' && end + 1 == got &&
                                      input.read_at(&next, 1, at + got) == 1 && next == '\n';
            return FilePlace{at + end + 1 + (feed_follows ? 1 : 0), 2,
                             picked_columns(rules, line.text())};
        }
        at += got;
    }
}

PartsRead read_in_parts(const InputStream &input, FilePlace body, std::uint64_t size, Side side,
                        const ChunkSizes &sizes, unsigned threads) {
    if (body.offset >= size) {
        return {};
    }
    std::vector<Part> cut = parts_of(input, body, size, threads * parts_per_thread);
    // The parts read at once share the memory of one reading in chunks.
    ChunkSizes each = sizes;
    each.chunk_lines = std::max<std::size_t>(sizes.chunk_lines / threads, 1);
    hidden_lines::detail::run_each(cut.size(), threads,
                                   [&](std::size_t k) { read_part(input, cut[k], side, each); });
    std::size_t settled = number_lines(input, cut, side, each, threads);
    // A byte order mark may start the first piece of a file read from line 1 that holds a
    // number, which only the reader that met no number before it knows to drop.
    if (body.line == 1 && settled > 0 && cut.front().doubts.lines_with_numbers == 0) {
        settled = 0;
    }
    PartsRead read = gather(cut, settled, side, threads);
    if (settled < cut.size()) {
        read.rest = FilePlace{cut[settled].from, cut[settled].first_line, body.columns};
    }
    return read;
}
