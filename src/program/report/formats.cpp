// Writing the envelope and its samples as csv and json, formatted on several threads.
#include "report/formats.h"
#include "base/Line.h"
#include "base/progress.h"
#include "base/worker_pool.h"
#include "parallel.h"
#include "report/interruption.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using hidden_lines::Piece;

constexpr std::size_t block_size = 1 << 16;

// Collects the output and hands it to standard output in large blocks.
class Output {
public:
    Output() { text.reserve(block_size + 1024); }

    std::string text;

    // Writes out what has been collected once it fills a block.
    void row_done() {
        if (text.size() >= block_size) {
            write_out();
        }
    }

    // Writes out the rest and flushes; standard output that takes no more is an error.
    void finish() {
        write_out();
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fail();
        }
    }

    // Writes out what has been collected, then the text given.
    void write_out(const std::string &more) {
        write_out();
        write(more);
    }

private:
    void write_out() {
        write(text);
        text.clear();
    }

    static void write(const std::string &out) {
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
            fail();
        }
    }

    [[noreturn]] static void fail() { standard_output_failed(); }
};

// Appends the id of a piece's line.
void append_id(std::string &out, const Piece &piece) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, id_of(piece)).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// Appends an end of a piece as json: null when it is unbounded.
void append_json_end(std::string &out, double value) {
    if (std::isinf(value)) {
        out.append("null");
        return;
    }
    append_shortest(out, value);
}

// True when the sample has a line whose y there is beyond the range of a double: the line is
// known, its y cannot be written.
bool y_beyond_range(const Sample &sample) {
    return sample.piece != nullptr && !std::isfinite(sample.y);
}

// Appends the row of a sample to the csv: at,X,id,y, the last two empty for an empty envelope,
// y empty where it is beyond the range of a double.
void append_csv_sample(std::string &out, const Sample &sample) {
    out.append("at,");
    append_shortest(out, sample.x);
    out.push_back(',');
    if (sample.piece != nullptr) {
        append_id(out, *sample.piece);
        out.push_back(',');
        if (!y_beyond_range(sample)) {
            append_shortest(out, sample.y);
        }
    } else {
        out.push_back(',');
    }
    out.push_back('\n');
}

// Appends a sample to the json's "at": {"x": X, "id": ID, "y": Y}, null for an empty envelope
// and for a y beyond the range of a double.
void append_json_sample(std::string &out, const Sample &sample) {
    out.append("{\"x\": ");
    append_shortest(out, sample.x);
    if (sample.piece != nullptr) {
        out.append(", \"id\": ");
        append_id(out, *sample.piece);
        out.append(", \"y\": ");
        if (y_beyond_range(sample)) {
            out.append("null");
        } else {
            append_shortest(out, sample.y);
        }
    } else {
        out.append(", \"id\": null, \"y\": null");
    }
    out.push_back('}');
}

// Rows a thread formats at a time: enough that handing them over costs little, few enough that
// the texts of all threads stay small.
constexpr std::size_t rows_per_part = hidden_lines::detail::worth_a_thread::written_rows;

// Writes row(text, piece, i) of every piece in order. A large envelope is formatted on up to
// `threads` threads (0: one per core), kept for all its rounds, a part of rows each, while this
// thread writes out the parts formatted before.
template <class Row>
void write_rows(Output &out, const std::vector<Piece> &pieces, unsigned threads, const Row &row) {
    const unsigned wanted = hidden_lines::detail::parts_for(threads, pieces.size(), rows_per_part);
    std::optional<WorkerPool> workers;
    if (wanted > 1) {
        workers.emplace(wanted + 1);
    }
    const unsigned parts = workers ? workers->size() - 1 : 0;
    if (parts <= 1) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            row(out.text, pieces[i], i);
            out.row_done();
        }
        return;
    }
    std::vector<std::string> formatted(parts);
    std::vector<std::string> formatting(parts);
    const std::size_t round = rows_per_part * parts;
    for (std::size_t first = 0; first < pieces.size() + round; first += round) {
        workers->run(parts + 1, [&](unsigned k) {
            if (k == 0) {
                for (const std::string &text : formatted) {
                    out.write_out(text);
                }
                return;
            }
            // Formatted into a string of this thread's own, its room kept: the strings of the
            // vector lie side by side, and each append to one would move the others' cache line.
            std::string text = std::move(formatting[k - 1]);
            text.clear();
            const std::size_t from = std::min(pieces.size(), first + (k - 1) * rows_per_part);
            const std::size_t to = std::min(pieces.size(), from + rows_per_part);
            for (std::size_t i = from; i < to; ++i) {
                row(text, pieces[i], i);
            }
            formatting[k - 1] = std::move(text);
        });
        formatted.swap(formatting);
    }
}

// Appends the csv row of a piece.
void append_csv_row(std::string &out, const Piece &piece, std::size_t) {
    append_id(out, piece);
    for (const double value : {piece.slope, piece.intercept, piece.from, piece.to}) {
        out.push_back(',');
        append_shortest(out, value);
    }
    out.push_back('\n');
}

// Appends the json object of a piece, after a separator but for the first.
void append_json_piece(std::string &out, const Piece &piece, std::size_t i) {
    out.append(i == 0 ? "" : ", ");
    out.append("{\"id\": ");
    append_id(out, piece);
    out.append(", \"slope\": ");
    append_shortest(out, piece.slope);
    out.append(", \"intercept\": ");
    append_shortest(out, piece.intercept);
    out.append(", \"from\": ");
    append_json_end(out, piece.from);
    out.append(", \"to\": ");
    append_json_end(out, piece.to);
    out.push_back('}');
}

} // namespace

void append_shortest(std::string &out, double value) {
    char text[32];
    // Appended by length: appending by a range of pointers costs about as much as the
    // formatting does.
    const char *end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

void warn_of_samples_beyond_range(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        if (y_beyond_range(sample)) {
            std::string message = "Warning: the y at x=";
            append_shortest(message, sample.x);
            message += " is beyond the range of a double; it is left out\n";
            const progress::Quiet quiet;
            std::fwrite(message.data(), 1, message.size(), stderr);
        }
    }
}

void write_csv(const std::vector<Piece> &envelope, const NextSamples &next_samples,
               unsigned threads) {
    Output out;
    out.text.append("id,slope,intercept,from,to\n");
    write_rows(out, envelope, threads, append_csv_row);
    for (const std::vector<Sample> *samples = &next_samples(); !samples->empty();
         samples = &next_samples()) {
        for (const Sample &sample : *samples) {
            append_csv_sample(out.text, sample);
            out.row_done();
        }
    }
    out.finish();
}

void write_json(std::size_t lines, const std::vector<Piece> &envelope,
                const NextSamples &next_samples, unsigned threads) {
    const std::vector<Sample> *samples = &next_samples();
    Output out;
    out.text.append("{\"lines\": ");
    char digits[24];
    out.text.append(digits, std::to_chars(digits, digits + sizeof digits, lines).ptr);
    out.text.append(", \"envelope\": [");
    write_rows(out, envelope, threads, append_json_piece);
    out.text.push_back(']');
    if (!samples->empty()) {
        out.text.append(", \"at\": [");
        const char *separator = "";
        for (; !samples->empty(); samples = &next_samples()) {
            for (const Sample &sample : *samples) {
                out.text.append(separator);
                append_json_sample(out.text, sample);
                out.row_done();
                separator = ", ";
            }
        }
        out.text.push_back(']');
    }
    out.text.append("}\n");
    out.finish();
}
