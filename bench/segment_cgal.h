// What the benchmarks of the envelope of segments share: the segments, their envelope by this
// library, and CGAL's envelope of x-monotone curves on them computed in a child process, each
// diagram as the list of its pieces.
#ifndef HIDDEN_LINES_BENCH_SEGMENT_CGAL_H
#define HIDDEN_LINES_BENCH_SEGMENT_CGAL_H

#include "hidden_lines/envelope.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace segment_bench {

using hidden_lines::SegmentPiece;
using hidden_lines::Side;

struct Segments {
    std::vector<double> x0, y0, x1, y1;

    std::size_t size() const { return x0.size(); }
    void add(double a, double b, double c, double d) {
        x0.push_back(a);
        y0.push_back(b);
        x1.push_back(c);
        y1.push_back(d);
    }
};

// The wall time of work in seconds.
double seconds_of(const std::function<void()> &work);

// This library's envelope of the segments on `threads` threads (0: one per core).
std::vector<SegmentPiece> envelope(const Segments &s, Side side, unsigned threads);

// A diagram as both sides are compared: (index, from, to) of every piece of positive length,
// pieces of one segment that meet made one.
struct Span {
    std::size_t index;
    double from, to;
    bool operator==(const Span &o) const {
        return index == o.index && from == o.from && to == o.to;
    }
};

std::vector<Span> spans_of(const std::vector<SegmentPiece> &pieces);

// What a forked child answers: CGAL's time and diagram, or that it ended without one (CGAL's
// assertions abort) or was stopped after cgal_limit seconds.
struct CgalAnswer {
    bool answered;
    bool timed_out;
    double seconds;
    std::vector<Span> spans;
};

constexpr unsigned cgal_limit = 60;

// CGAL's envelope of the segments that cover an interval (vertical ones and points cover none),
// computed in a child process so that an abort ends the child alone: each edge's segment the
// one of the smallest index among those it holds, its ends rounded to the nearest double.
CgalAnswer cgal_in_child(const Segments &s, Side side);

// A target checked: its text followed by whether it holds.
inline std::string verdict(const std::string &target, bool holds) {
    return target + (holds ? ": holds" : ": MISSED");
}

} // namespace segment_bench

#endif
