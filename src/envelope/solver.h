// The solver's view of the lines (Duals), what it writes (Kept, SolutionWriter), and solve_into.
#ifndef HIDDEN_LINES_ENVELOPE_SOLVER_H
#define HIDDEN_LINES_ENVELOPE_SOLVER_H

#include "hull.h"
#include "memory.h"
#include "parallel.h"
#include "predicates.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace hidden_lines::detail {

// The lines of a problem as the solver reads them, in place in the caller's array: line i is
// y = m * x + b with m and b the two doubles at base + i * stride, in that order. A mirrored
// view reads the lines reflected in the x axis (y = -m * x - b) from the last to the first, so
// that slopes sorted upwards stay sorted upwards: its upper envelope is the lower envelope of
// the array, on the same x intervals. A scaled view reads every line scaled (Scale), and gives
// the crossings of the lines themselves.
class Duals {
public:
    // The array of count items of type T whose slope and intercept are the two doubles at
    // offset in each item.
    template <class T> static Duals of(const T *items, std::size_t count, std::size_t offset) {
        return Duals(count == 0 ? nullptr : reinterpret_cast<const char *>(items) + offset,
                     static_cast<std::ptrdiff_t>(sizeof(T)), count, 0);
    }

    Duals mirrored() const {
        return Duals(count_ == 0 ? base_ : base_ + (count_ - 1) * stride_, -stride_, count_,
                     sign_bits_ ^ negative)
            .scaled(scale_);
    }

    std::size_t size() const { return count_; }

    // The same lines, every slope and intercept multiplied by the scale's powers of two.
    Duals scaled(const Scale &scale) const {
        Duals view = *this;
        view.scale_ = scale;
        return view;
    }
    const Scale &scale() const { return scale_; }

    // Line i, scaled.
    Dual operator[](std::size_t i) const { return scale_.of(unscaled(i)); }

    // Where lines i and j cross, as crossing() of the lines unscaled rounds it.
    double crossing_of(std::size_t i, std::size_t j, bool neighbours) const {
        if (scale_.identity()) {
            return crossing(unscaled(i), unscaled(j), neighbours);
        }
        const double x = scale_.crossing_back(crossing((*this)[i], (*this)[j], neighbours));
        return std::isnan(x) ? crossing(unscaled(i), unscaled(j), neighbours) : x;
    }

    // Line i as the array holds it, mirrored for a mirrored view.
    Dual unscaled(std::size_t i) const {
        std::uint64_t mb[2];
        std::memcpy(mb, address(i), sizeof mb);
        mb[0] ^= sign_bits_;
        mb[1] ^= sign_bits_;
        Dual line;
        std::memcpy(&line.m, &mb[0], sizeof line.m);
        std::memcpy(&line.b, &mb[1], sizeof line.b);
        return line;
    }

    // The lines from i on.
    Duals from(std::size_t i) const {
        return Duals(address(i), stride_, count_ - i, sign_bits_).scaled(scale_);
    }

    // Where line i is held, for the cache.
    const char *address(std::size_t i) const {
        return base_ + static_cast<std::ptrdiff_t>(i) * stride_;
    }

    // The position in the viewed array of line i of this view.
    std::size_t source(std::size_t i) const {
        return stride_ > 0 || count_ == 0 ? i : count_ - 1 - i;
    }

private:
    // The sign bit of a double: flipping it negates the value exactly, NaN included.
    static constexpr std::uint64_t negative = std::uint64_t{1} << 63;

    Duals(const char *base, std::ptrdiff_t stride, std::size_t count, std::uint64_t sign_bits)
        : base_(base), stride_(stride), count_(count), sign_bits_(sign_bits) {}

    const char *base_;
    std::ptrdiff_t stride_;
    std::size_t count_;
    std::uint64_t sign_bits_; // 0, or negative for a mirrored view
    Scale scale_;
};

// A line of a solution: its position in the problem and the interval on which it is uppermost.
struct Kept {
    std::size_t position;
    double from;
    double to;
};

// Takes the solution of a problem as the solver writes it: the lines uppermost somewhere, by
// increasing slope, each with its interval. The first starts at -open_end and the last ends at
// open_end; when every line is finite, each boundary is the exact crossing of its two lines
// rounded once, shared by both. A line uppermost at one point only may stay in it, with an
// empty interval. begin gives the solution's size; then write gives its lines in runs, the
// count lines at [at, at + count) of the solution, each run on the thread that made it and the
// runs of different threads at the same time.
class SolutionWriter {
public:
    virtual void begin(std::size_t size) = 0;
    virtual void write(std::size_t at, const Kept *lines, std::size_t count) = 0;

protected:
    ~SolutionWriter() = default;
};

// Solves lines with strictly increasing slopes on up to `threads` threads (0: one per core)
// into out. Lines that are all finite are solved exactly; lines with a NaN or an infinity are
// solved in double arithmetic, every crossing (bq - bp) / (mp - mq) and every test a
// comparison of two crossings, as they always were.
void solve(const Duals &lines, unsigned threads, SolutionWriter &out);

// The solution of the lines as the vector of make(kept) of its lines, collected as the solver
// writes them.
template <class T, class Make>
std::vector<T> solve_into(const Duals &lines, unsigned threads, const Make &make) {
    class Writer final : public SolutionWriter {
    public:
        Writer(const Make &make_of, unsigned threads) : make_(make_of), made_(threads) {}

        void begin(std::size_t count) override { made_.begin(count); }
        void write(std::size_t at, const Kept *lines, std::size_t count) override {
            made_.put(at, count, [&](std::size_t i) { return make_(lines[i]); });
        }
        std::vector<T> result() { return made_.result(); }

    private:
        const Make &make_;
        Collected<T> made_;
    } writer(make, parts_for(threads, lines.size(), worth_a_thread::solved_lines));
    solve(lines, threads, writer);
    return writer.result();
}

// True when the slope and the intercept are finite.
inline bool finite(const Dual &line) {
    return std::fabs(line.m) <= open_end && std::fabs(line.b) <= open_end;
}

// Where p meets q in double arithmetic, (bq - bp) / (mp - mq): the sign of a zero depends on
// which of the two comes first.
inline double crossing_in_doubles(const Dual &p, const Dual &q) {
    return (q.b - p.b) / (p.m - q.m);
}

// The test of the double arithmetic: t, between p and q by slope, goes when q rises above p
// before t does, by the two crossings in doubles.
inline bool hidden_in_doubles(const Dual &p, const Dual &t, const Dual &q) {
    return crossing_in_doubles(t, p) > crossing_in_doubles(q, p);
}

} // namespace hidden_lines::detail

#endif
