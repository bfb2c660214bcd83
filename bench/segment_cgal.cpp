// This library's envelope of segments and CGAL's, each as the list of its pieces; CGAL's computed
// in a forked child, stopped after cgal_limit seconds. Built twice: with CGAL's assertions off
// for the timings and on for the degenerate sets.
#include "segment_cgal.h"

#include <CGAL/Arr_curve_data_traits_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Envelope_diagram_1.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/envelope_2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace segment_bench {

double seconds_of(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<SegmentPiece> envelope(const Segments &s, Side side, unsigned threads) {
    return side == Side::upper
               ? hidden_lines::upper_envelope_of_segments(s.x0, s.y0, s.x1, s.y1, threads)
               : hidden_lines::lower_envelope_of_segments(s.x0, s.y0, s.x1, s.y1, threads);
}

namespace {

// Appends a span to a diagram built from left to right. A span of no length is dropped before the
// comparison with the last one, so it cannot split two pieces of one segment: (4, 0, 1), (7, 1,
// 1), (4, 1, 3) becomes (4, 0, 3).
void add_span(std::vector<Span> &spans, Span span) {
    if (span.from == span.to) {
        return;
    }
    if (!spans.empty() && spans.back().index == span.index && spans.back().to == span.from) {
        spans.back().to = span.to;
    } else {
        spans.push_back(span);
    }
}

} // namespace

// Goes through add_span as cgal_spans does, so that operator== compares the diagrams and not the
// places where each side happens to cut a segment.
std::vector<Span> spans_of(const std::vector<SegmentPiece> &pieces) {
    std::vector<Span> spans;
    for (const SegmentPiece &p : pieces) {
        add_span(spans, {p.index, p.from, p.to});
    }
    return spans;
}

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_curve_data_traits_2<CGAL::Arr_segment_traits_2<Kernel>, std::size_t>;
using Diagram = CGAL::Envelope_diagram_1<Traits>;

// The double nearest to an exact x.
double nearest(const Kernel::FT &x) {
    double d = CGAL::to_double(x);
    // to_double only approximates x, so the loops below step to the nearest double. The midpoint
    // is taken in exact numbers, as a rounded one could pick the wrong neighbour; an x right on it
    // leaves d as it is.
    const auto middle = [](double a, double b) { return (Kernel::FT(a) + Kernel::FT(b)) / 2; };
    for (double up = std::nextafter(d, HUGE_VAL); x > middle(d, up);
         up = std::nextafter(d, HUGE_VAL)) {
        d = up;
    }
    for (double down = std::nextafter(d, -HUGE_VAL); x < middle(d, down);
         down = std::nextafter(d, -HUGE_VAL)) {
        d = down;
    }
    return d;
}

// CGAL's diagram of the segments that cover an interval (vertical ones and points cover none),
// each edge's segment the one of the smallest index among those it holds, its ends rounded.
std::vector<Span> cgal_spans(const Segments &s, Side side, double &seconds) {
    std::vector<Traits::X_monotone_curve_2> curves;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The index i goes along as the curve's data, so the answers still name the input's
        // segments after some are skipped here.
        if (s.x0[i] != s.x1[i]) {
            const Kernel::Point_2 a(s.x0[i], s.y0[i]), b(s.x1[i], s.y1[i]);
            curves.emplace_back(Traits::Base_x_monotone_curve_2(a, b), i);
        }
    }
    Diagram diagram;
    // Only the envelope call is timed: building the curves and rounding the ends stay out.
    seconds = seconds_of([&] {
        if (side == Side::upper) {
            CGAL::upper_envelope_x_monotone_2(curves.begin(), curves.end(), diagram);
        } else {
            CGAL::lower_envelope_x_monotone_2(curves.begin(), curves.end(), diagram);
        }
    });
    std::vector<Span> spans;
    // Edges and vertices alternate, so two steps right lead to the next edge. The outermost edges
    // are unbounded and hold no segment; the leftmost has to be skipped as empty, since it has no
    // left vertex to read.
    for (auto e = diagram.leftmost(); e != diagram.rightmost(); e = e->right()->right()) {
        if (!e->is_empty()) {
            std::size_t index = std::numeric_limits<std::size_t>::max();
            for (auto c = e->curves_begin(); c != e->curves_end(); ++c) {
                index = std::min(index, c->data());
            }
            add_span(spans,
                     {index, nearest(e->left()->point().x()), nearest(e->right()->point().x())});
        }
    }
    return spans;
}

// A pipe may hand over fewer bytes than asked for, hence the loop. False means an error or that
// the child ended before it had sent everything.
bool read_all(int fd, void *to, std::size_t bytes) {
    auto *at = static_cast<char *>(to);
    while (bytes > 0) {
        const ssize_t got = read(fd, at, bytes);
        if (got <= 0) {
            return false;
        }
        at += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

void write_all(int fd, const void *from, std::size_t bytes) {
    const auto *at = static_cast<const char *>(from);
    while (bytes > 0) {
        const ssize_t put = write(fd, at, bytes);
        if (put <= 0) {
            _exit(3);
        }
        at += put;
        bytes -= static_cast<std::size_t>(put);
    }
}

} // namespace

CgalAnswer cgal_in_child(const Segments &s, Side side) {
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("pipe");
        std::exit(EXIT_FAILURE);
    }
    // Rows still in the buffer would be copied into the child by fork and might be written twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO); // CGAL's assertion messages
        // The default action of SIGALRM ends the child, which the parent sees as timed_out. The
        // limit covers all of cgal_spans, not just the timed call.
        alarm(cgal_limit);
        double seconds = 0;
        const std::vector<Span> spans = cgal_spans(s, side, seconds);
        const std::size_t count = spans.size();
        write_all(ends[1], &seconds, sizeof seconds);
        write_all(ends[1], &count, sizeof count);
        write_all(ends[1], spans.data(), count * sizeof(Span));
        _exit(0);
    }
    // With this end left open in the parent, read_all would wait forever on a child that died
    // without writing.
    close(ends[1]);
    CgalAnswer answer{false, false, 0, {}};
    std::size_t count = 0;
    // Read before waitpid: a diagram larger than the pipe's buffer holds the child in write until
    // the parent empties it, so waiting first would block both.
    if (read_all(ends[0], &answer.seconds, sizeof answer.seconds) &&
        read_all(ends[0], &count, sizeof count)) {
        answer.spans.resize(count);
        answer.answered = read_all(ends[0], answer.spans.data(), count * sizeof(Span));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A full diagram counts only with exit status 0. An abort leaves both flags false; a run past
    // the limit sets timed_out alone.
    answer.answered = answer.answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    answer.timed_out = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    return answer;
}

} // namespace segment_bench
