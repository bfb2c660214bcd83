// The envelope of segments measured and written as rows of the table (stage, what, figure, floor,
// ratio, target, tab-separated): beside CGAL's envelope of x-monotone curves with the two
// diagrams compared, on one thread and all of three shapes beside the sort of the endpoints' x,
// and its peak heap per segment. With `python FILE` it writes 10^6 random segments to FILE (x0,
// y0, x1, then y1) and prints the median time of the C++ call on them in nanoseconds.
#include "hidden_lines/envelope.h"

#include <CGAL/Arr_curve_data_traits_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Envelope_diagram_1.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/envelope_2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every block of operator new counted, from any thread: the bytes held and the most held.
namespace {

constexpr std::size_t header = alignof(std::max_align_t);
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void *counted_new(std::size_t size) {
    void *block = std::malloc(size + header);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t *>(block) = size;
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t most = peak.load(std::memory_order_relaxed);
    while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
    return static_cast<char *>(block) + header;
}

void counted_delete(void *pointer) noexcept {
    if (pointer != nullptr) {
        void *block = static_cast<char *>(pointer) - header;
        in_use.fetch_sub(*static_cast<std::size_t *>(block), std::memory_order_relaxed);
        std::free(block);
    }
}

} // namespace

void *operator new(std::size_t size) {
    return counted_new(size);
}
void *operator new[](std::size_t size) {
    return counted_new(size);
}
void operator delete(void *pointer) noexcept {
    counted_delete(pointer);
}
void operator delete[](void *pointer) noexcept {
    counted_delete(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept {
    counted_delete(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept {
    counted_delete(pointer);
}

namespace {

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

// n segments whose ends lie anywhere in the unit square: few of them show.
Segments random_segments(std::size_t n) {
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Segments s;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = unit(random), b = unit(random), c = unit(random);
        s.add(a, b, c, unit(random));
    }
    return s;
}

// n chords of y = -x^2, each from a point to the next but one of n + 2 sorted points, in a
// shuffled order: every chord crosses its neighbours and nearly every one shows.
Segments concave_chords(std::size_t n) {
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(n + 2);
    for (double &v : x) {
        v = unit(random);
    }
    std::sort(x.begin(), x.end());
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    Segments s;
    for (const std::size_t i : order) {
        s.add(x[i], -x[i] * x[i], x[i + 2], -x[i + 2] * x[i + 2]);
    }
    return s;
}

// n segments through (0.3, 0.7) from x in [-1, 0.3) to x in (0.3, 1], their heights moved by up
// to 3 ulps: nearly every question near the point is close.
Segments through_one_point(std::size_t n) {
    std::mt19937_64 random(20270101);
    std::uniform_real_distribution<double> left(-1.0, 0.3), right(0.3, 1.0), slope(-3.0, 3.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    const auto moved = [&](double y) {
        return y + ulps(random) * (std::nextafter(y, 2 * std::abs(y) + 1) - y);
    };
    Segments s;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = slope(random), a = left(random), b = right(random);
        s.add(a, moved(0.7 + m * (a - 0.3)), b, moved(0.7 + m * (b - 0.3)));
    }
    return s;
}

struct Shape {
    const char *name;
    Segments (*make)(std::size_t);
};
const Shape shapes[] = {{"random", random_segments},
                        {"concave_chords", concave_chords},
                        {"through_one_point", through_one_point}};

double seconds_of(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<SegmentPiece> envelope(const Segments &s, Side side, unsigned threads) {
    return side == Side::upper
               ? hidden_lines::upper_envelope_of_segments(s.x0, s.y0, s.x1, s.y1, threads)
               : hidden_lines::lower_envelope_of_segments(s.x0, s.y0, s.x1, s.y1, threads);
}

// The median time of the envelope over `repeats` calls.
double envelope_seconds(const Segments &s, Side side, unsigned threads, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        times.push_back(seconds_of([&] { envelope(s, side, threads); }));
    }
    return median(times);
}

// The median time of std::sort on the 2n endpoint x, each run on a fresh copy.
double sort_seconds(const Segments &s, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        std::vector<double> x(s.x0);
        x.insert(x.end(), s.x1.begin(), s.x1.end());
        times.push_back(seconds_of([&] { std::sort(x.begin(), x.end()); }));
    }
    return median(times);
}

// The heap that one call holds at its most beyond its input, less the pieces it returns, per
// segment.
double peak_bytes_per_segment(const Segments &s, unsigned threads) {
    const std::size_t before = in_use.load();
    peak.store(before);
    const std::vector<SegmentPiece> pieces = envelope(s, Side::upper, threads);
    const double held = static_cast<double>(peak.load() - before) -
                        static_cast<double>(pieces.capacity() * sizeof(SegmentPiece));
    return held / static_cast<double>(s.size());
}

void row(const std::string &stage, const std::string &what, double figure, double floor,
         const std::string &target, int digits = 3) {
    std::printf("%s\t%s\t%.*f\t%.*f\t%.2fx\t%s\n", stage.c_str(), what.c_str(), digits, figure,
                digits, floor, figure / floor, target.c_str());
    std::fflush(stdout);
}

std::string verdict(const std::string &target, bool holds) {
    return target + (holds ? ": holds" : ": MISSED");
}

std::string size_name(std::size_t n) {
    return "n=1e" + std::to_string(static_cast<int>(std::lround(std::log10(n))));
}

// A diagram as both sides are compared: (index, from, to) of every piece of positive length,
// pieces of one segment that meet made one.
struct Span {
    std::size_t index;
    double from, to;
    bool operator==(const Span &o) const {
        return index == o.index && from == o.from && to == o.to;
    }
};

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

std::vector<Span> spans_of(const std::vector<SegmentPiece> &pieces) {
    std::vector<Span> spans;
    for (const SegmentPiece &p : pieces) {
        add_span(spans, {p.index, p.from, p.to});
    }
    return spans;
}

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_curve_data_traits_2<CGAL::Arr_segment_traits_2<Kernel>, std::size_t>;
using Diagram = CGAL::Envelope_diagram_1<Traits>;

// The double nearest to an exact x.
double nearest(const Kernel::FT &x) {
    double d = CGAL::to_double(x);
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
        if (s.x0[i] != s.x1[i]) {
            const Kernel::Point_2 a(s.x0[i], s.y0[i]), b(s.x1[i], s.y1[i]);
            curves.emplace_back(Traits::Base_x_monotone_curve_2(a, b), i);
        }
    }
    Diagram diagram;
    seconds = seconds_of([&] {
        if (side == Side::upper) {
            CGAL::upper_envelope_x_monotone_2(curves.begin(), curves.end(), diagram);
        } else {
            CGAL::lower_envelope_x_monotone_2(curves.begin(), curves.end(), diagram);
        }
    });
    std::vector<Span> spans;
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

// What a forked child answers: CGAL's time and diagram, or that it ended without one (CGAL's
// assertions abort) or was stopped after cgal_limit seconds.
struct CgalAnswer {
    bool answered;
    bool timed_out;
    double seconds;
    std::vector<Span> spans;
};

constexpr unsigned cgal_limit = 60;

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

// CGAL's envelope computed in a child process, so that an abort ends the child alone.
CgalAnswer cgal_in_child(const Segments &s, Side side) {
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("pipe");
        std::exit(EXIT_FAILURE);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO); // CGAL's assertion messages
        alarm(cgal_limit);
        double seconds = 0;
        const std::vector<Span> spans = cgal_spans(s, side, seconds);
        const std::size_t count = spans.size();
        write_all(ends[1], &seconds, sizeof seconds);
        write_all(ends[1], &count, sizeof count);
        write_all(ends[1], spans.data(), count * sizeof(Span));
        _exit(0);
    }
    close(ends[1]);
    CgalAnswer answer{false, false, 0, {}};
    std::size_t count = 0;
    if (read_all(ends[0], &answer.seconds, sizeof answer.seconds) &&
        read_all(ends[0], &count, sizeof count)) {
        answer.spans.resize(count);
        answer.answered = read_all(ends[0], answer.spans.data(), count * sizeof(Span));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    answer.answered = answer.answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    answer.timed_out = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    return answer;
}

// This library on one thread beside CGAL on the same segments, both sides, 10^3 to 10^5, with
// the diagrams compared.
void cgal_rows() {
    for (const Shape &shape : {shapes[0], shapes[1]}) {
        for (const std::size_t n : {1000, 10000, 100000}) {
            const Segments s = shape.make(n);
            for (const Side side : {Side::upper, Side::lower}) {
                std::cerr << "CGAL, " << shape.name << " " << n << "..." << std::endl;
                std::vector<double> theirs;
                bool same = true, answered = true, timed_out = false;
                for (int r = 0; r < 3 && !timed_out; ++r) {
                    const CgalAnswer answer = cgal_in_child(s, side);
                    answered = answered && answer.answered;
                    timed_out = answer.timed_out;
                    same = same && answer.spans == spans_of(envelope(s, side, 1));
                    theirs.push_back(timed_out ? cgal_limit : answer.seconds);
                }
                const double ours = envelope_seconds(s, side, 1, 5);
                const std::string name = side == Side::upper ? "upper" : "lower";
                std::string target = timed_out ? "CGAL stopped at " + std::to_string(cgal_limit) +
                                                     " s, its time at least the floor"
                                     : !answered ? "CGAL aborted"
                                     : same      ? "same diagram"
                                                 : "diagrams DIFFER";
                if (n == 100000) {
                    target += ", " + verdict(">= 100x faster",
                                             (same || timed_out) && ours * 100 <= median(theirs));
                }
                row("segments vs CGAL ms",
                    name + "_envelope_of_segments one thread / CGAL " + name +
                        "_envelope_x_monotone_2, " + shape.name + " " + size_name(n),
                    ours * 1e3, median(theirs) * 1e3, target);
            }
        }
    }
}

// Sets of five small integer segments, such as CGAL's assertions refuse now and then: those
// it answers compared with this library, those it aborts on counted.
void degenerate_rows() {
    std::cerr << "CGAL on small integer sets..." << std::endl;
    std::mt19937_64 random(20261229);
    std::uniform_int_distribution<int> small(-3, 3);
    int sets = 0, aborted = 0, differ = 0;
    for (int k = 0; k < 500; ++k) {
        Segments s;
        if (k == 0) { // a set known to abort CGAL's lower envelope
            s.add(0, 3, -1, -3), s.add(-3, 2, 3, 1), s.add(-1, 1, 2, 1), s.add(0, 1, 1, 2);
            s.add(0, -2, -2, -3);
        } else {
            for (int i = 0; i < 5; ++i) {
                s.add(small(random), small(random), small(random), small(random));
            }
        }
        for (const Side side : {Side::upper, Side::lower}) {
            ++sets;
            const CgalAnswer answer = cgal_in_child(s, side);
            aborted += !answer.answered;
            differ += answer.answered && answer.spans != spans_of(envelope(s, side, 1));
        }
    }
    std::printf(
        "segments vs CGAL sets\tsmall integer sets of 5 segments, both sides: CGAL "
        "aborted / all, this library answered all\t%d\t%d\t\t%s\n",
        aborted, sets,
        verdict(std::to_string(differ) + " diagrams differ where CGAL answered", differ == 0)
            .c_str());
    std::fflush(stdout);
}

// This library on one thread and all of them beside the one-thread sort of the endpoints' x,
// and its peak heap per segment at 10^7.
void library_rows() {
    for (const Shape &shape : shapes) {
        for (const std::size_t n : {100000, 1000000, 10000000}) {
            std::cerr << "Segments, " << shape.name << " " << n << "..." << std::endl;
            const Segments s = shape.make(n);
            const int repeats = n < 10000000 ? 5 : 3;
            const double sorted = sort_seconds(s, repeats);
            const double all = envelope_seconds(s, Side::upper, 0, repeats);
            const double one = envelope_seconds(s, Side::upper, 1, repeats);
            const std::string what = std::string(shape.name) + " " + size_name(n);
            const bool target = n == 10000000 && shape.make == random_segments;
            row("segments s", "upper_envelope_of_segments all threads / sort of 2n x, " + what, all,
                sorted, target ? verdict("<= 1x", all <= sorted) : "");
            row("segments s", "upper_envelope_of_segments one thread / sort of 2n x, " + what, one,
                sorted, target ? verdict("<= 4x", one <= 4 * sorted) : "");
            if (n == 10000000) {
                for (const unsigned threads : {0u, 1u}) {
                    const double bytes = peak_bytes_per_segment(s, threads);
                    std::printf("segments peak B/segment\t%s, %s beyond input and pieces\t%.1f\t"
                                "\t\t%s\n",
                                what.c_str(), threads == 0 ? "all threads" : "one thread", bytes,
                                verdict("<= 64 B", bytes <= 64).c_str());
                }
            }
        }
    }
}

// Writes 10^6 random segments for the Python module's call and prints the C++ call's time.
int python_file(const char *file) {
    const Segments s = random_segments(1000000);
    std::FILE *out = std::fopen(file, "wb");
    if (out == nullptr) {
        std::perror(file);
        return EXIT_FAILURE;
    }
    for (const std::vector<double> *values : {&s.x0, &s.y0, &s.x1, &s.y1}) {
        std::fwrite(values->data(), sizeof(double), values->size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(file);
        return EXIT_FAILURE;
    }
    std::printf("%.0f\n", envelope_seconds(s, Side::upper, 0, 5) * 1e9);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "python") {
        return python_file(argv[2]);
    }
    cgal_rows();
    degenerate_rows();
    library_rows();
    return EXIT_SUCCESS;
}
