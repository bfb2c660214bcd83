#include "parallel_reader.h"
#include "line_memory.h"
#include "parts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Bytes a thread reads at least: fewer cost more to hand over than to read.
constexpr std::size_t bytes_per_thread = std::size_t{1} << 17;

// A piece of whole lines and what its BodyReader made of it.
struct PieceRead {
    // The reader is made here, with room for the pairs expected, so that the thread that reads
    // the piece most likely allocates nothing.
    PieceRead(std::string_view piece, std::size_t expected_pairs)
        : piece(piece), reader(2, false, expected_pairs) {}

    std::string_view piece;
    BodyReader reader;
    std::vector<Line> lines;
    std::size_t line_ends = 0;
    bool settled = false;
};

// The text of whole lines cut into about equal pieces at line ends.
std::vector<std::string_view> pieces_of(std::string_view text, unsigned parts) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (unsigned k = 1; k <= parts && from < text.size(); ++k) {
        std::size_t to = text.size();
        if (k < parts) {
            const std::size_t at =
                std::max(from, hidden_lines::detail::part_start(text.size(), parts, k));
            to = std::min(text.size(), text.find('\n', at) + 1);
        }
        pieces.push_back(text.substr(from, to - from));
        from = to;
    }
    return pieces;
}

// Reads a piece of whole lines with its BodyReader, its lines unnumbered; a piece that is no
// number leaves it unsettled. The lines of the file that the reader tells are of no account,
// since an unsettled piece is read again, but no number of a line is 0.
void read_piece(PieceRead &read) {
    read.line_ends =
        static_cast<std::size_t>(std::count(read.piece.begin(), read.piece.end(), '\n'));
    try {
        read.reader.read(read.piece);
        read.settled = read.reader.settled();
        read.lines = read.reader.take_lines();
    } catch (const CsvError &) {
        read.settled = false;
    }
}

} // namespace

void ParallelBodyReader::read(std::string_view block) {
    if (!alone) {
        const std::size_t last_end = block.rfind('\n');
        if (last_end != std::string_view::npos) {
            std::string_view whole = block.substr(0, last_end + 1);
            if (!cut.empty()) {
                const std::size_t first_end = block.find('\n');
                cut.append(block.substr(0, first_end + 1));
                read_whole_lines(cut);
                cut.clear();
                whole = block.substr(first_end + 1, last_end - first_end);
            }
            if (alone) {
                alone->read(whole);
            } else {
                read_whole_lines(whole);
            }
            block = block.substr(last_end + 1);
        }
    }
    if (alone) {
        alone->read(block);
    } else {
        cut.append(block);
    }
}

// Reads text that ends at a line end in pieces at once, their lines numbered in file order when
// every piece ended settled and the ids suffice; else reads it alone.
void ParallelBodyReader::read_whole_lines(std::string_view text) {
    if (text.empty()) {
        return;
    }
    const unsigned wanted = hidden_lines::detail::parts_for(threads, text.size(), bytes_per_thread);
    const unsigned parts = wanted > 1 ? std::min(wanted, workers().size()) : 1;
    std::vector<PieceRead> reads;
    for (const std::string_view piece : pieces_of(text, parts)) {
        reads.emplace_back(piece, expected_pairs(piece.size()));
    }
    in_parallel(static_cast<unsigned>(reads.size()), [&](unsigned k) { read_piece(reads[k]); });
    std::size_t count = 0;
    std::size_t line_ends = 0;
    bool settled = true;
    for (const PieceRead &read : reads) {
        count += read.lines.size();
        line_ends += read.line_ends;
        settled = settled && read.settled;
    }
    const auto ids_left =
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - Line::current_id);
    if (!settled || count > ids_left) {
        read_alone(text);
        return;
    }
    std::vector<std::int32_t> first_ids;
    for (const PieceRead &read : reads) {
        first_ids.push_back(Line::current_id);
        Line::current_id += static_cast<std::int32_t>(read.lines.size());
    }
    in_parallel(static_cast<unsigned>(reads.size()), [&](unsigned k) {
        std::int32_t id = first_ids[k];
        for (Line &piece_line : reads[k].lines) {
            piece_line.set_id(id++);
        }
    });
    for (PieceRead &read : reads) {
        batches.push_back(std::move(read.lines));
    }
    line += line_ends;
    bytes_read += text.size();
    pairs_read += count;
}

// The threads that read pieces, started when first needed: a body of a line or two needs none.
WorkerPool &ParallelBodyReader::workers() {
    if (!pool) {
        pool.emplace(threads);
    }
    return *pool;
}

// Runs part(k) for each k below parts: here alone for one part, else on the workers.
void ParallelBodyReader::in_parallel(unsigned parts, const std::function<void(unsigned)> &part) {
    if (parts == 1) {
        part(0);
    } else {
        workers().run(parts, part);
    }
}

// The pairs that a piece of whole lines most likely holds, as the text read so far tells, with
// some to spare; a first guess of a pair in 16 bytes before any.
std::size_t ParallelBodyReader::expected_pairs(std::size_t bytes) const {
    const double per_byte = bytes_read == 0 ? 1.0 / 16 : double(pairs_read) / double(bytes_read);
    return static_cast<std::size_t>(per_byte * 1.05 * double(bytes)) + 16;
}

// Goes on with one BodyReader from the start of the text to the end of the body.
void ParallelBodyReader::read_alone(std::string_view text) {
    alone.emplace(line, true);
    alone->read(text);
}

std::vector<std::vector<Line>> ParallelBodyReader::take_batches() {
    std::vector<std::vector<Line>> taken = std::move(batches);
    batches.clear();
    if (alone) {
        taken.push_back(alone->take_lines());
    }
    return taken;
}

void ParallelBodyReader::finish() {
    if (!alone) {
        read_alone(cut);
        cut.clear();
    }
    alone->finish();
}

std::vector<Line> parse_pairs_in_parallel(std::string_view text, unsigned threads) {
    const std::size_t header_end = text.find('\n');
    if (header_end == std::string_view::npos) {
        return {};
    }
    ParallelBodyReader body(threads);
    body.read(text.substr(header_end + 1));
    body.finish();
    std::vector<std::vector<Line>> batches = body.take_batches();
    if (batches.size() == 1) {
        return std::move(batches.front());
    }
    std::size_t count = 0;
    for (const std::vector<Line> &batch : batches) {
        count += batch.size();
    }
    // Each batch goes as soon as it is copied, so that the lines are held about once.
    std::vector<Line> lines;
    reserve_lines(lines, count);
    for (std::vector<Line> &batch : batches) {
        lines.insert(lines.end(), batch.begin(), batch.end());
        std::vector<Line>().swap(batch);
    }
    return lines;
}
