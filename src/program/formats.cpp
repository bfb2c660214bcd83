#include "formats.h"
#include "Line.h"
#include "interruption.h"
#include "progress.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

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

private:
    void write_out() {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            fail();
        }
        text.clear();
    }

    [[noreturn]] static void fail() { standard_output_failed(); }
};

// Appends the id of a piece's line.
void append_id(std::string &out, const Piece &piece) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, id_of(piece)).ptr);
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

} // namespace

std::vector<Sample> sample_envelope(const std::vector<Piece> &envelope,
                                    const std::vector<double> &xs) {
    std::vector<Sample> samples;
    samples.reserve(xs.size());
    for (const double x : xs) {
        const Piece *piece = hidden_lines::piece_at(envelope, x);
        samples.push_back({x, piece, piece == nullptr ? 0.0 : piece->slope * x + piece->intercept});
    }
    return samples;
}

void append_shortest(std::string &out, double value) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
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

void write_csv(const std::vector<Piece> &envelope, const NextSamples &next_samples) {
    Output out;
    out.text.append("id,slope,intercept,from,to\n");
    for (const Piece &piece : envelope) {
        append_id(out.text, piece);
        for (const double value : {piece.slope, piece.intercept, piece.from, piece.to}) {
            out.text.push_back(',');
            append_shortest(out.text, value);
        }
        out.text.push_back('\n');
        out.row_done();
    }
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
                const NextSamples &next_samples) {
    const std::vector<Sample> *samples = &next_samples();
    Output out;
    out.text.append("{\"lines\": ");
    char digits[24];
    out.text.append(digits, std::to_chars(digits, digits + sizeof digits, lines).ptr);
    out.text.append(", \"envelope\": [");
    const char *separator = "";
    for (const Piece &piece : envelope) {
        out.text.append(separator);
        out.text.append("{\"id\": ");
        append_id(out.text, piece);
        out.text.append(", \"slope\": ");
        append_shortest(out.text, piece.slope);
        out.text.append(", \"intercept\": ");
        append_shortest(out.text, piece.intercept);
        out.text.append(", \"from\": ");
        append_json_end(out.text, piece.from);
        out.text.append(", \"to\": ");
        append_json_end(out.text, piece.to);
        out.text.push_back('}');
        out.row_done();
        separator = ", ";
    }
    out.text.push_back(']');
    if (!samples->empty()) {
        out.text.append(", \"at\": [");
        separator = "";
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
