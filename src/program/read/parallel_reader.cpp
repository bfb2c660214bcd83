// The body reader that cuts each block at line ends and reads its parts on all threads.
#include "read/parallel_reader.h"
#include "parallel.h"
#include "read/line_memory.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t bytes_per_thread = hidden_lines::detail::worth_a_thread::read_bytes;

// A piece of whole lines and what its BodyReader made of it.
struct PieceRead {
    std::string_view piece;
    std::size_t line_ends = 0;
    std::optional<BodyReader> reader;
    std::vector<Line> lines;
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
// number leaves it unsettled.
void read_piece(PieceRead &read) {
    try {
        read.reader->read(read.piece);
        read.settled = read.reader->settled();
        read.lines = read.reader->take_lines();
    } catch (const CsvError &) {
        read.settled = false;
    }
}

} // namespace

ParallelBodyReader::ParallelBodyReader(unsigned threads, std::size_t first_line,
                                       std::size_t held_piece_limit, std::size_t expected_pairs,
                                       Columns columns)
    : threads_(threads), first_line_(first_line), line_(first_line),
      held_piece_limit_(held_piece_limit), columns_(columns) {
    if (threads == 1) {
        read_alone({}, expected_pairs);
    }
}

void ParallelBodyReader::read(std::string_view block) {
    if (!alone_) {
        const std::size_t last_end = block.rfind('\n');
        if (last_end != std::string_view::npos) {
            std::string_view whole = block.substr(0, last_end + 1);
            if (!cut_.empty()) {
                const std::size_t first_end = block.find('\n');
                cut_.append(block.substr(0, first_end + 1));
                read_whole_lines(cut_);
                cut_.clear();
                whole = block.substr(first_end + 1, last_end - first_end);
            }
            if (alone_) {
                alone_->read(whole);
            } else {
                read_whole_lines(whole);
            }
            block = block.substr(last_end + 1);
        }
    }
    if (!alone_ && cut_.size() + block.size() > held_piece_limit_) {
        // A line this long is read alone, so that no more of it is held than of a piece.
        read_alone(cut_);
        cut_.clear();
    }
    if (alone_) {
        alone_->read(block);
    } else {
        cut_.append(block);
    }
}

// Reads text that ends at a line end in pieces at once, each from its line of the file, their
// lines numbered in file order when every piece ended settled and the ids suffice; else reads
// it alone.
void ParallelBodyReader::read_whole_lines(std::string_view text) {
    if (text.empty()) {
        return;
    }
    const unsigned wanted =
        hidden_lines::detail::parts_for(threads_, text.size(), bytes_per_thread);
    const unsigned parts = wanted > 1 ? std::min(wanted, workers().size()) : 1;
    std::vector<PieceRead> reads;
    for (const std::string_view piece : pieces_of(text, parts)) {
        reads.emplace_back();
        reads.back().piece = piece;
    }
    const auto count_parts = static_cast<unsigned>(reads.size());
    run_parts(count_parts, [&](unsigned k) { reads[k].line_ends = line_ends_in(reads[k].piece); });
    std::size_t piece_line = line_;
    for (PieceRead &read : reads) {
        const bool start = &read == &reads.front() && at_start_of_file();
        read.reader.emplace(BodyPart{piece_line, start, false, held_piece_limit_, columns_},
                            expected_pairs(read.piece.size()));
        piece_line += read.line_ends;
    }
    run_parts(count_parts, [&](unsigned k) { read_piece(reads[k]); });
    std::size_t count = 0;
    bool settled = true;
    for (const PieceRead &read : reads) {
        count += read.lines.size();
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
        first_ids.push_back(Line::take_ids(read.lines.size()));
    }
    run_parts(count_parts, [&](unsigned k) {
        std::int32_t id = first_ids[k];
        for (Line &read_line : reads[k].lines) {
            read_line.set_id(id++);
        }
    });
    for (PieceRead &read : reads) {
        doubts_.merge(read.reader->warnings());
        batches_.push_back(std::move(read.lines));
    }
    line_ = piece_line;
    bytes_read_ += text.size();
    pairs_read_ += count;
}

// True while no number has been read of a body read from the first line of its file: a byte
// order mark may still start it.
bool ParallelBodyReader::at_start_of_file() const {
    return first_line_ == 1 && pairs_read_ == 0 && doubts_.lines_with_numbers == 0;
}

// The threads that read pieces, started when first needed: a body of a line or two needs none.
WorkerPool &ParallelBodyReader::workers() {
    if (!pool_) {
        pool_.emplace(threads_);
    }
    return *pool_;
}

// Runs part(k) for each k below parts: here alone for one part, else on the workers.
void ParallelBodyReader::run_parts(unsigned parts, const std::function<void(unsigned)> &part) {
    if (parts == 1) {
        part(0);
    } else {
        workers().run(parts, part);
    }
}

// The pairs that a piece of whole lines most likely holds, as the text read so far tells, with
// some to spare; a first guess of a pair in 16 bytes before any.
std::size_t ParallelBodyReader::expected_pairs(std::size_t bytes) const {
    const double per_byte = bytes_read_ == 0 ? 1.0 / 16 : double(pairs_read_) / double(bytes_read_);
    return static_cast<std::size_t>(per_byte * 1.05 * double(bytes)) + 16;
}

// Goes on with one BodyReader from the start of the text to the end of the body.
void ParallelBodyReader::read_alone(std::string_view text, std::size_t expected_pairs) {
    alone_.emplace(BodyPart{line_, at_start_of_file(), true, held_piece_limit_, columns_},
                   expected_pairs);
    alone_->read(text);
}

std::vector<std::vector<Line>> ParallelBodyReader::take_batches() {
    std::vector<std::vector<Line>> taken = std::move(batches_);
    batches_.clear();
    if (alone_) {
        taken.push_back(alone_->take_lines());
    }
    return taken;
}

// Each batch goes as soon as it is copied, so that the lines are held about once.
std::vector<Line> ParallelBodyReader::take_lines() {
    std::vector<std::vector<Line>> taken = take_batches();
    if (taken.size() == 1) {
        return std::move(taken.front());
    }
    std::size_t count = 0;
    for (const std::vector<Line> &batch : taken) {
        count += batch.size();
    }
    std::vector<Line> lines;
    reserve_lines(lines, count);
    for (std::vector<Line> &batch : taken) {
        lines.insert(lines.end(), batch.begin(), batch.end());
        std::vector<Line>().swap(batch);
    }
    return lines;
}

void ParallelBodyReader::finish() {
    if (!alone_) {
        read_alone(cut_);
        cut_.clear();
    }
    alone_->finish();
}

ReadingWarnings ParallelBodyReader::warnings() const {
    ReadingWarnings all = doubts_;
    if (alone_) {
        all.merge(alone_->warnings());
    }
    return all;
}
