// Bytes turned into a sequence of inserts, erases and questions for a DynamicEnvelope: after
// every step its pieces must be those of the static envelope of the lines it holds, bit for
// bit, and at() must answer as evaluate does on those pieces. The envelope must depend on the
// lines held alone, not on the order in which they came and went.
//
// The first byte chooses: its low bit the lower side, the next how values are read: a byte
// each, a slope in [-8, 8] and an intercept in [-16, 15], so that lines repeat, coincide and
// meet in one point, and x in [-8, 7.75] by quarters; or raw doubles, 8 bytes each, of which
// the lines with a value that is not finite are refused and must change nothing. Then each
// step is a byte: 0 and 1 insert a line, 2 erases the held line that the next byte picks, 3
// asks at the next x.

#include "hidden_lines/envelope.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using hidden_lines::DynamicEnvelope;
using hidden_lines::Piece;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_dynamic: %s\n", what);
    std::abort();
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The input, read value by value; past its end every value is zero.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size, bool raw)
        : data_(data), size_(size), raw_(raw) {}

    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    double slope() { return raw_ ? raw_double() : static_cast<double>(byte() % 17) - 8; }
    double intercept() { return raw_ ? raw_double() : static_cast<double>(byte() % 32) - 16; }
    double x() { return raw_ ? raw_double() : static_cast<double>(byte() % 64) / 4 - 8; }

private:
    double raw_double() {
        double value = 0;
        if (at_ + sizeof value <= size_) {
            std::memcpy(&value, data_ + at_, sizeof value);
        }
        at_ += sizeof value;
        return value;
    }

    const std::uint8_t *data_;
    std::size_t size_;
    bool raw_;
    std::size_t at_ = 0;
};

// A line held, with its id.
struct Held {
    std::size_t id;
    double slope;
    double intercept;
};

// Checks the pieces against the static envelope of the held lines listed by id.
void check_pieces(const DynamicEnvelope &dynamic, const std::vector<Held> &held, bool lower) {
    std::vector<double> slopes;
    std::vector<double> intercepts;
    for (const Held &line : held) {
        slopes.push_back(line.slope);
        intercepts.push_back(line.intercept);
    }
    const std::vector<Piece> expected = lower ? hidden_lines::lower_envelope(slopes, intercepts)
                                              : hidden_lines::upper_envelope(slopes, intercepts);
    const std::vector<Piece> actual = dynamic.pieces();
    if (dynamic.size() != held.size() || expected.size() != actual.size()) {
        fail("the envelope holds other lines than those inserted and not erased");
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Piece &e = expected[i];
        const Piece &a = actual[i];
        if (held[e.index].id != a.index || !same_bits(e.slope, a.slope) ||
            !same_bits(e.intercept, a.intercept) || !same_bits(e.from, a.from) ||
            !same_bits(e.to, a.to)) {
            fail("a piece differs from the static envelope's");
        }
    }
}

// Checks at(x) against evaluate on the pieces; NaN must be refused.
void check_at(const DynamicEnvelope &dynamic, double x) {
    const std::vector<Piece> pieces = dynamic.pieces();
    if (std::isnan(x) || pieces.empty()) {
        try {
            dynamic.at(x);
        } catch (const std::invalid_argument &) {
            return;
        } catch (const std::out_of_range &) {
            return;
        }
        fail("at() answered at NaN or on an empty envelope");
    }
    const DynamicEnvelope::Value value = dynamic.at(x);
    const hidden_lines::Evaluation expected = hidden_lines::evaluate(pieces, {x}, 1);
    if (value.id != expected.index[0] || !same_bits(value.y, expected.y[0])) {
        fail("at() differs from evaluate on the pieces");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool lower = (data[0] & 1) != 0;
    Reader in(data + 1, size - 1, (data[0] & 2) != 0);
    DynamicEnvelope dynamic(lower ? DynamicEnvelope::Side::lower : DynamicEnvelope::Side::upper);
    std::vector<Held> held;
    std::size_t next_id = 0;
    while (!in.done()) {
        const std::uint8_t step = in.byte() % 4;
        if (step < 2) {
            const double slope = in.slope();
            const double intercept = in.intercept();
            if (!std::isfinite(slope) || !std::isfinite(intercept)) {
                try {
                    dynamic.insert(slope, intercept);
                } catch (const std::invalid_argument &) {
                    continue;
                }
                fail("a value that is not finite was inserted");
            }
            if (dynamic.insert(slope, intercept) != next_id++) {
                fail("an id is not the number of lines inserted before");
            }
            held.push_back({next_id - 1, slope, intercept});
        } else if (step == 2 && !held.empty()) {
            const std::size_t gone = in.byte() % held.size();
            dynamic.erase(held[gone].id);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(gone));
        } else if (step == 3) {
            check_at(dynamic, in.x());
        }
        check_pieces(dynamic, held, lower);
    }
    return 0;
}
