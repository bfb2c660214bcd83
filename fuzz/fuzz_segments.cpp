// Bytes turned into segments: their upper and lower envelopes must be the exact oracle's, the
// join of the envelopes of two halves must be the envelope of all, and the segments given as
// polylines of two points must give the same pieces.
//
// The first byte chooses how the rest is read:
//   0  four bytes a segment: coordinates in [0, 8), which share endpoints, overlap and stand
//      vertical often
//   1  32 bytes a segment: raw doubles x0, y0, x1, y1 (values not finite read as 0)
//   anything else: segments through nearly one point: the point as two raw doubles, then 17
//      bytes a segment, its two ends' x as raw doubles and a byte that moves each end's height
//      by -3 to 3 doubles (coordinates taken modulo 1e6, values not finite as 0)
// The whole input, any mode, also goes to the envelope as it is, and must never crash.

#include "hidden_lines/envelope.h"
#include "solver_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Segments given to the exact oracle at most; it takes time cubic in their number.
constexpr std::size_t exact_limit = 16;

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz_segments: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

double raw_double(const std::uint8_t *data) {
    double value;
    std::memcpy(&value, data, sizeof value);
    return std::isfinite(value) ? value : 0;
}

// y moved by k doubles, k in [-3, 3] from the byte.
double nudged(double y, std::uint8_t byte) {
    const int k = static_cast<int>(byte % 7) - 3;
    for (int i = 0; i < std::abs(k); ++i) {
        y = std::nextafter(y, k > 0 ? INFINITY : -INFINITY);
    }
    return y;
}

std::vector<GivenSegment> decode(const std::uint8_t *data, std::size_t size) {
    std::vector<GivenSegment> segments;
    if (size == 0) {
        return segments;
    }
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode == 0) {
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            segments.push_back({double(data[i] % 8), double(data[i + 1] % 8),
                                double(data[i + 2] % 8), double(data[i + 3] % 8)});
        }
    } else if (mode == 1) {
        for (std::size_t i = 0; i + 32 <= size; i += 32) {
            segments.push_back({raw_double(data + i), raw_double(data + i + 8),
                                raw_double(data + i + 16), raw_double(data + i + 24)});
        }
    } else if (size >= 16) {
        const double px = std::fmod(raw_double(data), 1e6);
        const double py = std::fmod(raw_double(data + 8), 1e6);
        for (std::size_t i = 16; i + 17 <= size; i += 17) {
            const double a = std::fmod(raw_double(data + i), 1e6);
            const double b = std::fmod(raw_double(data + i + 8), 1e6);
            const double slope = (a - px) != 0 ? (b - py) / (a - px) : 1;
            const double far = nudged(py + slope * (px - a), data[i + 16] / 7);
            segments.push_back(
                {a, nudged(b, data[i + 16]), px + (px - a), std::isfinite(far) ? far : 0});
        }
    }
    return segments;
}

struct Arrays {
    std::vector<double> x0, y0, x1, y1;
};

Arrays arrays_of(const std::vector<GivenSegment> &segments) {
    Arrays a;
    for (const GivenSegment &s : segments) {
        a.x0.push_back(s.x0);
        a.y0.push_back(s.y0);
        a.x1.push_back(s.x1);
        a.y1.push_back(s.y1);
    }
    return a;
}

std::vector<hidden_lines::SegmentPiece> envelope(const Arrays &a, std::size_t first,
                                                 std::size_t last, hidden_lines::Side side) {
    const std::size_t n = last - first;
    std::vector<hidden_lines::SegmentPiece> pieces =
        side == hidden_lines::Side::upper
            ? hidden_lines::upper_envelope_of_segments(a.x0.data() + first, a.y0.data() + first,
                                                       a.x1.data() + first, a.y1.data() + first, n,
                                                       1)
            : hidden_lines::lower_envelope_of_segments(a.x0.data() + first, a.y0.data() + first,
                                                       a.x1.data() + first, a.y1.data() + first, n,
                                                       1);
    for (hidden_lines::SegmentPiece &p : pieces) {
        p.index += first;
    }
    return pieces;
}

// The segments as polylines of two points each.
std::vector<hidden_lines::SegmentPiece> as_polylines(const std::vector<GivenSegment> &segments,
                                                     hidden_lines::Side side) {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::size_t> starts;
    for (const GivenSegment &s : segments) {
        starts.push_back(x.size());
        x.insert(x.end(), {s.x0, s.x1});
        y.insert(y.end(), {s.y0, s.y1});
    }
    return side == hidden_lines::Side::upper
               ? hidden_lines::upper_envelope_of_polylines(x, y, starts)
               : hidden_lines::lower_envelope_of_polylines(x, y, starts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<GivenSegment> segments = decode(data, size);
    const Arrays a = arrays_of(segments);
    for (const hidden_lines::Side side : {hidden_lines::Side::upper, hidden_lines::Side::lower}) {
        const std::vector<hidden_lines::SegmentPiece> all = envelope(a, 0, segments.size(), side);
        if (segments.size() <= exact_limit) {
            const std::string difference =
                segment_piece_difference(exact_segment_envelope(segments, side), all);
            if (!difference.empty()) {
                fail("not the exact envelope", difference);
            }
        }
        const std::size_t half = segments.size() / 2;
        const std::string joined = segment_piece_difference(
            all, hidden_lines::join_segment_envelopes(
                     envelope(a, 0, half, side), envelope(a, half, segments.size(), side),
                     a.x0.data(), a.y0.data(), a.x1.data(), a.y1.data(), segments.size(), side));
        if (!joined.empty()) {
            fail("the joined halves are not the envelope of all", joined);
        }
        const std::string polylines = segment_piece_difference(all, as_polylines(segments, side));
        if (!polylines.empty()) {
            fail("the segments as polylines give other pieces", polylines);
        }
    }
    return 0;
}
