// Bytes turned into lines, solved chunk by chunk as the machine formats read an input, and at
// once as they read it for a picture: both must give the same pieces, bit for bit, on either
// side. The envelope of lines is that of the envelopes of any split of them, and the solver's
// answer must depend on the lines alone, not on which of them it met together.
//
// The first byte chooses: its low three bits the chunk's size less one, the next bit the lower
// side, the next how the rest is read: pairs of bytes, a slope in [-8, 8] and an intercept in
// [-16, 15], so that lines repeat, coincide and meet in one point; or pairs of raw doubles,
// slope first, 16 bytes a line, of which those with a value that is not finite are skipped.
// The next bit hands the chunks over through a Chunker on one thread, which leaves out at once
// the lines that the envelope of the chunks before hides.

#include "read/loader.h"
#include "read/running_envelope.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_chunks: %s\n", what);
    std::abort();
}

// The lines of the input, ids 1, 2, 3 ... in input order.
std::vector<Line> decode(const std::uint8_t *data, std::size_t size, bool raw) {
    std::vector<Line> lines;
    Line::current_id = 1;
    for (std::size_t i = 0; raw ? i + 16 <= size : i + 1 < size; i += raw ? 16 : 2) {
        double slope = static_cast<double>(data[i] % 17) - 8;
        double ycept = static_cast<double>(data[i + 1] % 32) - 16;
        if (raw) {
            std::memcpy(&slope, data + i, sizeof slope);
            std::memcpy(&ycept, data + i + 8, sizeof ycept);
            if (!std::isfinite(slope) || !std::isfinite(ycept)) {
                continue;
            }
        }
        lines.emplace_back(slope, ycept);
        lines.back().set_id();
    }
    return lines;
}

// The pieces of all lines at once, as the machine formats give them for a picture.
std::vector<hidden_lines::Piece> at_once(const std::vector<Line> &lines, Side side) {
    const std::vector<Line> problem = unique_by_slope(lines, side);
    std::vector<double> slopes;
    std::vector<double> intercepts;
    for (const Line &line : problem) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    std::vector<hidden_lines::Piece> pieces =
        side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts)
                            : hidden_lines::lower_envelope(slopes, intercepts);
    for (hidden_lines::Piece &piece : pieces) {
        piece.index = static_cast<std::size_t>(problem[piece.index].get_id()) - 1;
    }
    return pieces;
}

// The lines from first on, at most chunk of them.
std::vector<Line> chunk_at(const std::vector<Line> &lines, std::size_t first, std::size_t chunk) {
    return std::vector<Line>(
        lines.begin() + static_cast<std::ptrdiff_t>(first),
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(first + chunk, lines.size())));
}

// The pieces of the lines added in chunks of the size given, to the envelope or through a
// chunker of chunks of that size that sieves.
std::vector<hidden_lines::Piece> in_chunks(const std::vector<Line> &lines, Side side,
                                           std::size_t chunk, bool sieved) {
    if (sieved) {
        Chunker chunker(side, chunk, 1);
        for (std::size_t first = 0; first < lines.size(); first += chunk) {
            chunker.take(chunk_at(lines, first, chunk));
        }
        return chunker.finish();
    }
    RunningEnvelope envelope(side);
    for (std::size_t first = 0; first < lines.size(); first += chunk) {
        envelope.add(chunk_at(lines, first, chunk));
    }
    return envelope.pieces();
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = 1 + (data[0] & 7);
    const Side side = (data[0] & 8) != 0 ? Side::lower : Side::upper;
    const std::vector<Line> lines = decode(data + 1, size - 1, (data[0] & 16) != 0);
    const std::vector<hidden_lines::Piece> whole = at_once(lines, side);
    const std::vector<hidden_lines::Piece> chunked =
        in_chunks(lines, side, chunk, (data[0] & 32) != 0);
    if (whole.size() != chunked.size()) {
        fail("in chunks and at once give different numbers of pieces");
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const hidden_lines::Piece &a = whole[i];
        const hidden_lines::Piece &b = chunked[i];
        if (a.index != b.index || !same_bits(a.slope, b.slope) ||
            !same_bits(a.intercept, b.intercept) || !same_bits(a.from, b.from) ||
            !same_bits(a.to, b.to)) {
            fail("in chunks and at once give different pieces");
        }
    }
    return 0;
}
