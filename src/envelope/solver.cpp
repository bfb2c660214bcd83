#include "solver.h"
#include "predicates.h"
#include "line_memory.h"
#include "memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using hidden_lines::detail::advise_huge_pages;

constexpr double max = std::numeric_limits<double>::max();

Dual dual(const Line &line) {
    return {line.get_slope(), line.get_ycept()};
}

// True when the slope and the intercept are finite.
bool finite(const Dual &line) {
    return std::fabs(line.m) <= max && std::fabs(line.b) <= max;
}

bool all_finite(const std::vector<Line> &lines) {
    return std::all_of(lines.begin(), lines.end(),
                       [](const Line &line) { return finite(dual(line)); });
}

// ---------------------------------------------------------------------------------------------
// Double arithmetic, for lines with a NaN or an infinity: every crossing is get_isec and every
// test a comparison of two of them, so that such inputs keep the answers they always had.

// Two lines alone: the first is uppermost left of their crossing, the second right of it.
void split_pair_in_doubles(Line &first, Line &second) {
    const double x = first.get_isec(second);
    first.set_vis_end(x);
    second.set_vis_start(x);
}

// Cuts the last line of a lower solution where the first line of the upper one rises above it,
// and starts the upper line there. An earlier lower line that the upper line rises above is
// hidden after the join; drop_hidden_in_doubles drops the lines after it and sets its end
// together with the start of the upper line.
void cut_lower_in_doubles(Line *lower, std::size_t count, Line &first_upper) {
    if (count == 0) {
        return;
    }
    Line &last = lower[count - 1];
    const double x = last.get_isec(first_upper);
    if (last.get_vis_end() > x) {
        last.set_vis_end(x);
        first_upper.set_vis_start(x);
    }
}

// One left-to-right pass over joined lines that keeps a stack of the visible ones at `out`:
// a line T on top goes when the next line Q rises above the line P below T before T does.
// `in` and `out` may be the same array, since the stack never outgrows the lines read. The
// first `top` lines may be given as kept already: out holds them, and the pass starts after.
std::size_t drop_hidden_in_doubles(Line *in, std::size_t count, Line *out, std::size_t top = 0) {
    for (std::size_t i = top; i < count; ++i) {
        Line &q = in[i];
        while (top >= 2) {
            Line &p = out[top - 2];
            const double x1 = out[top - 1].get_isec(p);
            const double x2 = q.get_isec(p);
            if (!(x1 > x2)) {
                break;
            }
            q.set_vis_start(x2);
            p.set_vis_end(x2);
            --top;
        }
        out[top++] = q;
    }
    return top;
}

// Solves lines[0, count) in place by divide and conquer in double arithmetic: the solution
// ends up at the front, and its size is returned.
std::size_t solve_in_doubles(Line *lines, std::size_t count) {
    if (count < 2) {
        return count;
    }
    if (count == 2) {
        split_pair_in_doubles(lines[0], lines[1]);
        return 2;
    }
    const std::size_t half = count / 2;
    const std::size_t upper = solve_in_doubles(lines + half, count - half);
    const std::size_t lower = solve_in_doubles(lines, half);
    cut_lower_in_doubles(lines, lower, lines[half]);
    std::move(lines + half, lines + half + upper, lines + lower);
    return drop_hidden_in_doubles(lines, lower + upper, lines, lower);
}

std::vector<Line> solve_envelope_in_doubles(const std::vector<Line> &input) {
    std::vector<Line> solution = copy_of(input);
    const std::size_t kept = solve_in_doubles(solution.data(), solution.size());
    solution.erase(solution.begin() + static_cast<std::ptrdiff_t>(kept), solution.end());
    return solution;
}

// ---------------------------------------------------------------------------------------------
// Exact arithmetic, for finite lines: the lines kept are those uppermost somewhere, decided
// exactly, and each boundary is the exact crossing of its two lines, rounded once.

// Lines a block solves with one stack pass; the blocks are joined by divide and conquer.
constexpr std::size_t block_size = 4096;
// Lines below which a part of the problem is not worth a thread of its own.
constexpr std::size_t lines_per_thread = std::size_t{1} << 16;

// The partial solutions of the blocks: the lines kept of block k are input[k * block_size +
// offsets[i]] for i in [begin[k], end[k]), and the blocks of one partial solution that still
// hold lines are linked by next and previous. starts[i] is where the line at offsets[i] starts,
// its crossing with the line kept before it in its block, for all but a block's first. Blocks
// solved one after the other keep their lines one after the other in offsets and starts, so
// that only pages holding lines are touched.
struct Blocks {
    const Line *input;
    std::size_t count;
    std::unique_ptr<std::uint32_t[]> offsets;
    std::unique_ptr<double[]> starts;
    std::vector<std::size_t> begin, end, next, previous;
    std::atomic<bool> not_finite{false};

    Blocks(const Line *input, std::size_t count)
        : input(input), count(count), offsets(new std::uint32_t[count]), starts(new double[count]),
          begin(blocks()), end(blocks()), next(blocks()), previous(blocks()) {
        advise_huge_pages(offsets.get(), count * sizeof(std::uint32_t));
        advise_huge_pages(starts.get(), count * sizeof(double));
    }

    std::size_t blocks() const { return (count + block_size - 1) / block_size; }
    // The position in the input of the line at offsets[i], i being in block k.
    std::size_t position(std::size_t k, std::size_t i) const { return k * block_size + offsets[i]; }
};

// A partial solution: its first and its last block that still hold lines.
struct Chain {
    std::size_t first;
    std::size_t last;
};

// The corners of a polyline through lines of a block, as offsets in order: 3 after the first
// round of narrowing, and at most twice as many stretches after each further round.
constexpr int narrowing_rounds = 4;
struct Polyline {
    std::array<std::uint32_t, (1 << narrowing_rounds) + 1> corners;
    std::size_t size = 0;

    void add(std::uint32_t corner) { corners[size++] = corner; }
};

// How far t lies above the chord from p to q, by doubles, in a measure that grows with the
// distance: (bt - bp)(mq - mp) + (bp - bq)(mt - mp). Differences first keep its error
// proportional to them, so that it tells apart lines that pass nearly through one point.
struct Lift {
    Dual p;
    double span;
    double drop;

    Lift(const Dual &p, const Dual &q) : p(p), span(q.m - p.m), drop(p.b - q.b) {}
    double of(const Dual &t) const { return (t.b - p.b) * span + drop * (t.m - p.m); }
};

// The first corner of the polyline that narrows a block: of every fourth line, the one farthest
// above the chord from the first line to the last, by doubles.
std::uint32_t first_corner(const Line *lines, std::uint32_t count) {
    const Lift lift(dual(lines[0]), dual(lines[count - 1]));
    std::uint32_t best = 0;
    double best_lift = 0;
    for (std::uint32_t i = 0; i < count; i += 4) {
        const double height = lift.of(dual(lines[i]));
        if (height > best_lift) {
            best = i;
            best_lift = height;
        }
    }
    return best;
}

// The double filter for a line too near a chord for the chord's own test; kept apart, since it
// is rarely needed.
[[gnu::noinline]] bool surely_below_near(const Dual &p, const Dual &t, const Dual &q) {
    return surely_hidden_between(p, t, q);
}

// 1 when t, `above` the chord's bound, is not surely below the chord from p to q, else 0: by
// the chord's test, or by the double filter where t is too near the chord for that. The
// rounded distance above the bound has the sign of the exact one, and differs from it too
// little to matter for the band.
std::uint32_t not_below(const Chord &chord, const Dual &p, const Dual &t, const Dual &q,
                        double above) {
    const double half = 0.5 * chord.band();
    if (__builtin_expect(std::fabs(above - half) < half, 0)) {
        return !surely_below_near(p, t, q);
    }
    return above >= 0;
}

// Keeps those of lines [first, to] that the chord test does not show hidden between lines
// `from` and `to`: writes their offsets to kept[out, ...) and returns the new end. Clears
// `finite` when the sum of the lines' distances to the chord is not finite: a value that is
// not finite always makes it so, an overflow may. Meanwhile asks for the lines at the same
// offsets from `ahead` to be brought into the cache, so that the next block does not wait for
// memory.
std::uint32_t keep_above(const Line *lines, std::uint32_t from, std::uint32_t to,
                         std::uint32_t first, std::uint32_t *kept, std::uint32_t out,
                         const Line *ahead, bool &finite) {
    const Dual p = dual(lines[from]);
    const Dual q = dual(lines[to]);
    const Chord chord(p, q);
    double sum = 0;
    for (std::uint32_t t = first; t <= to; ++t) {
        __builtin_prefetch(ahead + t);
        const Dual line = dual(lines[t]);
        const double above = line.b - chord.bound(line);
        sum += above;
        kept[out] = t;
        out += not_below(chord, p, line, q, above);
    }
    finite = finite && std::fabs(sum) <= max;
    return out;
}

// Keeps those of the lines at kept[0, count) (offsets in order) that the chord test does not
// show hidden between the two ends of their stretch of the polyline, the first and the last of
// the lines among its corners; returns how many are kept.
std::uint32_t keep_above(const Line *lines, const Polyline &polyline, std::uint32_t *kept,
                         std::uint32_t count) {
    std::uint32_t out = 0;
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < polyline.size; ++c) {
        const Dual p = dual(lines[polyline.corners[c]]);
        const Dual q = dual(lines[polyline.corners[c + 1]]);
        const Chord chord(p, q);
        for (; i < count && kept[i] <= polyline.corners[c + 1]; ++i) {
            const std::uint32_t t = kept[i];
            const Dual line = dual(lines[t]);
            kept[out] = t;
            out += not_below(chord, p, line, q, line.b - chord.bound(line));
        }
    }
    return out;
}

// Adds a corner to every stretch of the polyline that holds kept lines above it: the one
// farthest above, by doubles.
Polyline refined(const Line *lines, const Polyline &polyline, const std::uint32_t *kept,
                 std::uint32_t count) {
    Polyline finer;
    finer.add(polyline.corners[0]);
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < polyline.size; ++c) {
        const std::uint32_t from = polyline.corners[c];
        const std::uint32_t to = polyline.corners[c + 1];
        const Lift lift(dual(lines[from]), dual(lines[to]));
        std::uint32_t best = from;
        double best_lift = 0;
        for (; i < count && kept[i] < to; ++i) {
            const double height = lift.of(dual(lines[kept[i]]));
            if (height > best_lift) {
                best = kept[i];
                best_lift = height;
            }
        }
        if (best != from) {
            finer.add(best);
        }
        finer.add(to);
    }
    return finer;
}

// Narrows the lines of a block down to fewer that hold all of its solution: drops those that
// the chord test shows below a polyline through some of its lines, and refines the polyline
// while that halves the lines left. Writes their offsets to kept and returns how many; lines
// dropped this way are uppermost nowhere, so the solution is the same. `ahead` holds as many
// lines as the block, to be brought into the cache. Clears `finite` when the first round meets
// a value that may not be finite.
std::uint32_t narrow(const Line *lines, std::uint32_t count, std::uint32_t *kept, const Line *ahead,
                     bool &finite) {
    const std::uint32_t last = count - 1;
    const std::uint32_t corner = first_corner(lines, count);
    std::uint32_t left = keep_above(lines, 0, corner, 0, kept, 0, ahead, finite);
    Polyline polyline;
    polyline.add(0);
    if (corner > 0) {
        polyline.add(corner);
    }
    if (corner < last) {
        left = keep_above(lines, corner, last, corner + 1, kept, left, ahead, finite);
        polyline.add(last);
    }
    for (int round = 1; round < narrowing_rounds && 2 * left <= count && left > 64; ++round) {
        polyline = refined(lines, polyline, kept, left);
        count = left;
        left = keep_above(lines, polyline, kept, count);
    }
    return left;
}

// The stack pass over the lines at kept[0, count) of a block: a line T on the stack goes when
// the next line Q rises above the line P below T before T does. The stack takes the place of
// the lines read; returns its size.
std::uint32_t stack_pass(const Line *lines, std::uint32_t *kept, std::uint32_t count) {
    std::uint32_t top = 0;
    Dual p{};
    Dual t{};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = kept[i];
        const Dual q = dual(lines[offset]);
        while (top >= 2 && hidden_between(p, t, q)) {
            --top;
            t = p;
            if (top >= 2) {
                p = dual(lines[kept[top - 2]]);
            }
        }
        kept[top++] = offset;
        p = t;
        t = q;
    }
    return top;
}

// Sets where each line kept in a block starts, but the first: a join may drop lines at either
// end of the block, but never changes which line comes before another that it keeps.
void set_starts(const Line *lines, const std::uint32_t *kept, std::uint32_t count, double *starts) {
    for (std::uint32_t i = 1; i < count; ++i) {
        starts[i] =
            crossing(dual(lines[kept[i - 1]]), dual(lines[kept[i]]), kept[i] == kept[i - 1] + 1);
    }
}

// Solves block k: narrows its lines, then the stack pass, then the boundaries between the lines
// it keeps. Flags a line that is not finite and keeps none.
void solve_block(Blocks &blocks, std::size_t k, std::size_t &cursor) {
    const std::size_t from = k * block_size;
    const auto count = static_cast<std::uint32_t>(std::min(blocks.count - from, block_size));
    const Line *lines = blocks.input + from;
    std::uint32_t *kept = blocks.offsets.get() + cursor;
    blocks.begin[k] = cursor;
    blocks.end[k] = cursor;
    // The next block, which this thread most likely solves next; the last block may be shorter.
    const Line *ahead = from + 2 * block_size <= blocks.count ? lines + block_size : lines;
    bool finite_lines = true;
    const std::uint32_t narrowed = narrow(lines, count, kept, ahead, finite_lines);
    if (!finite_lines &&
        !std::all_of(lines, lines + count, [](const Line &line) { return finite(dual(line)); })) {
        blocks.not_finite = true;
        return;
    }
    const std::uint32_t top = stack_pass(lines, kept, narrowed);
    set_starts(lines, kept, top, blocks.starts.get() + cursor);
    cursor += top;
    blocks.end[k] = cursor;
}

// The ends of a partial solution, for the join: the lines near its end and near its start,
// each removed from its side.
class ChainEnds {
public:
    ChainEnds(Blocks &blocks, Chain &chain) : b(blocks), c(chain) {}

    Dual last() const { return line(c.last, b.end[c.last] - 1); }
    // Whether there is a line before the last one, and that line.
    bool has_before_last() const {
        return b.end[c.last] - b.begin[c.last] >= 2 || c.last != c.first;
    }
    Dual before_last() const {
        if (b.end[c.last] - b.begin[c.last] >= 2) {
            return line(c.last, b.end[c.last] - 2);
        }
        return line(b.previous[c.last], b.end[b.previous[c.last]] - 1);
    }
    void drop_last() {
        if (--b.end[c.last] == b.begin[c.last]) {
            c.last = b.previous[c.last];
        }
    }

    Dual first() const { return line(c.first, b.begin[c.first]); }
    // Whether there is a line after the first one, and that line.
    bool has_after_first() const {
        return b.end[c.first] - b.begin[c.first] >= 2 || c.first != c.last;
    }
    Dual after_first() const {
        if (b.end[c.first] - b.begin[c.first] >= 2) {
            return line(c.first, b.begin[c.first] + 1);
        }
        return line(b.next[c.first], b.begin[b.next[c.first]]);
    }
    void drop_first() {
        if (++b.begin[c.first] == b.end[c.first]) {
            c.first = b.next[c.first];
        }
    }

private:
    Dual line(std::size_t k, std::size_t i) const { return dual(b.input[b.position(k, i)]); }

    Blocks &b;
    Chain &c;
};

// Joins two partial solutions of neighbouring stretches of lines: the stack pass over the lower
// solution followed by the upper one, which ends as soon as the top two lines of the stack are
// neighbours in the upper solution, since every later test is one the upper solution's own pass
// made already, on the same three lines. So a join costs the lines it drops.
Chain join(Blocks &blocks, Chain lower, Chain upper) {
    ChainEnds low(blocks, lower);
    ChainEnds up(blocks, upper);
    for (;;) {
        const Dual q = up.first();
        while (low.has_before_last() && hidden_between(low.before_last(), low.last(), q)) {
            low.drop_last();
        }
        if (!up.has_after_first() || !hidden_between(low.last(), q, up.after_first())) {
            break;
        }
        up.drop_first();
    }
    blocks.next[lower.last] = upper.first;
    blocks.previous[upper.first] = lower.last;
    return {lower.first, upper.last};
}

// Runs lower() on a thread of its own and upper() on this one, or both here when there is no
// thread to be had; an exception of either reaches the caller.
template <class Lower, class Upper> void run_both(bool parallel, Lower lower, Upper upper) {
    std::exception_ptr failure;
    std::thread worker;
    if (parallel) {
        try {
            worker = std::thread([&] {
                try {
                    lower();
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            parallel = false;
        }
    }
    if (!parallel) {
        lower();
        upper();
        return;
    }
    try {
        upper();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Solves blocks [first, last) by divide and conquer, on up to `threads` threads: each thread's
// share of the blocks is proportional to its share of the threads. Their lines are kept from
// offsets[cursor] on, and cursor is moved past those of the last block solved on this thread;
// the blocks of another thread keep theirs from their own first line's place on.
Chain solve_blocks(Blocks &blocks, std::size_t first, std::size_t last, unsigned threads,
                   std::size_t &cursor) {
    if (last - first == 1) {
        solve_block(blocks, first, cursor);
        return {first, first};
    }
    const unsigned lower_threads = threads / 2;
    const std::size_t share =
        threads > 1 ? (last - first) * lower_threads / threads : (last - first) / 2;
    const std::size_t middle = first + std::min(std::max<std::size_t>(share, 1), last - first - 1);
    Chain lower{};
    Chain upper{};
    if (threads > 1) {
        std::size_t upper_cursor = middle * block_size;
        run_both(
            true, [&] { lower = solve_blocks(blocks, first, middle, lower_threads, cursor); },
            [&] {
                upper = solve_blocks(blocks, middle, last, threads - lower_threads, upper_cursor);
            });
    } else {
        lower = solve_blocks(blocks, first, middle, 1, cursor);
        upper = solve_blocks(blocks, middle, last, 1, cursor);
    }
    // A block stopped at a line that is not finite may hold no line: the whole problem is then
    // solved over again in double arithmetic.
    if (blocks.not_finite) {
        return {first, last - 1};
    }
    return join(blocks, lower, upper);
}

// The number of threads to solve on: HIDDEN_LINES_THREADS when it is a whole number from 1
// on, else the number of cores.
unsigned thread_budget() {
    const char *text = std::getenv("HIDDEN_LINES_THREADS");
    if (text != nullptr && std::isdigit(static_cast<unsigned char>(text[0]))) {
        char *end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && errno == 0 && value >= 1) {
            return static_cast<unsigned>(std::min<unsigned long>(value, 1024));
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// Runs part(begin, end) on `threads` parts of [from, to) of about equal size, each part on a
// thread of its own where one can be had.
template <class Part>
void in_parallel(std::size_t from, std::size_t to, unsigned threads, const Part &part) {
    if (threads <= 1 || to - from < 2) {
        part(from, to);
        return;
    }
    const unsigned lower = threads / 2;
    const std::size_t middle = from + (to - from) / threads * lower;
    run_both(
        true, [&] { in_parallel(from, middle, lower, part); },
        [&] { in_parallel(middle, to, threads - lower, part); });
}

// Faults in the whole pages of [start, start + bytes) for writing, so that the thread that
// writes them next does not stop at every page. A kernel without MADV_POPULATE_WRITE leaves the
// faults to that thread.
void populate(void *start, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + bytes) / page * page;
    if (end > begin) {
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

// Where each block of a solved chain holds its lines in the solution.
struct Piece {
    std::size_t block;
    std::size_t at;
};

// Sets where the first line of each block of a solved chain starts: the first of all where it
// did in the input, each other at its crossing with the last line of the block before. Returns
// the chain's blocks in order, with where their lines go, and one more piece at its end.
std::vector<Piece> set_block_starts(Blocks &blocks, Chain chain) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    std::size_t previous = 0;
    for (std::size_t k = chain.first;; k = blocks.next[k]) {
        const std::size_t position = blocks.position(k, blocks.begin[k]);
        const Line &first = blocks.input[position];
        blocks.starts[blocks.begin[k]] =
            k == chain.first
                ? first.get_vis_start()
                : crossing(dual(blocks.input[previous]), dual(first), position == previous + 1);
        previous = blocks.position(k, blocks.end[k] - 1);
        pieces.push_back({k, at});
        at += blocks.end[k] - blocks.begin[k];
        if (k == chain.last) {
            pieces.push_back({blocks.blocks(), at});
            return pieces;
        }
    }
}

// Makes the lines of pieces [from, to) with their intervals in the storage out[pieces[from].at,
// ...): each line ends where the next one starts, and the last of all where it did in the
// input.
void write_lines(const Blocks &blocks, const std::vector<Piece> &pieces, std::size_t from,
                 std::size_t to, Line *out) {
    for (std::size_t p = from; p < to; ++p) {
        const std::size_t k = pieces[p].block;
        Line *line = out + pieces[p].at;
        for (std::size_t i = blocks.begin[k]; i < blocks.end[k]; ++i, ++line) {
            ::new (static_cast<void *>(line)) Line(blocks.input[blocks.position(k, i)]);
            line->set_vis_start(blocks.starts[i]);
            if (i + 1 < blocks.end[k]) {
                line->set_vis_end(blocks.starts[i + 1]);
            } else if (p + 2 < pieces.size()) {
                line->set_vis_end(blocks.starts[blocks.begin[pieces[p + 1].block]]);
            }
        }
    }
}

// Storage for lines, in memory prepared by advise_huge_pages; the lines made in it need no
// destruction.
struct Scratch {
    explicit Scratch(std::size_t count)
        : count(count), lines(std::allocator<Line>().allocate(count)) {
        advise_huge_pages(lines, count * sizeof(Line));
    }
    ~Scratch() { std::allocator<Line>().deallocate(lines, count); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    std::size_t count;
    Line *lines;
};

// The lines of a solved chain with their intervals: the first starts and the last ends where
// they did in the input, and each boundary between two is their crossing. On several threads
// each writes its share of the lines into scratch storage and faults in its share of the
// solution's pages; what remains for one thread is to copy the lines whole.
std::vector<Line> solution_of(Blocks &blocks, Chain chain, unsigned threads) {
    const std::vector<Piece> pieces = set_block_starts(blocks, chain);
    const std::size_t kept = pieces.back().at;
    std::vector<Line> solution;
    reserve_lines(solution, kept);
    if (threads <= 1) {
        for (std::size_t p = 0; p + 1 < pieces.size(); ++p) {
            const std::size_t k = pieces[p].block;
            for (std::size_t i = blocks.begin[k]; i < blocks.end[k]; ++i) {
                const double start = blocks.starts[i];
                if (!solution.empty()) {
                    solution.back().set_vis_end(start);
                }
                solution.push_back(blocks.input[blocks.position(k, i)]);
                solution.back().set_vis_start(start);
            }
        }
        return solution;
    }
    const Scratch scratch(kept);
    in_parallel(0, pieces.size() - 1, threads, [&](std::size_t from, std::size_t to) {
        write_lines(blocks, pieces, from, to, scratch.lines);
        populate(solution.data() + pieces[from].at,
                 (pieces[to].at - pieces[from].at) * sizeof(Line));
    });
    solution.assign(scratch.lines, scratch.lines + kept);
    return solution;
}

// One left-to-right pass like solve_block's over whole lines, for remove_invis: the boundary
// around each line it drops is set on both sides at once.
std::size_t drop_hidden(Line *in, std::size_t count, Line *out) {
    std::size_t top = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Line &q = in[i];
        while (top >= 2 && hidden_between(dual(out[top - 2]), dual(out[top - 1]), dual(q))) {
            const double x = crossing(dual(out[top - 2]), dual(q), false);
            q.set_vis_start(x);
            out[top - 2].set_vis_end(x);
            --top;
        }
        out[top++] = q;
    }
    return top;
}

} // namespace

std::vector<Line> solve_envelope(std::vector<Line> &input) {
    if (input.size() == 2) {
        if (all_finite(input)) {
            const double x = crossing(dual(input[0]), dual(input[1]), true);
            input[0].set_vis_end(x);
            input[1].set_vis_start(x);
        } else {
            split_pair_in_doubles(input[0], input[1]);
        }
        return input;
    }
    if (input.size() < 2) {
        return input;
    }
    Blocks blocks(input.data(), input.size());
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(
        thread_budget(), std::max<std::size_t>(1, input.size() / lines_per_thread)));
    std::size_t cursor = 0;
    const Chain chain = solve_blocks(blocks, 0, blocks.blocks(), threads, cursor);
    if (blocks.not_finite) {
        return solve_envelope_in_doubles(input);
    }
    return solution_of(blocks, chain, threads);
}

std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper) {
    if (!lower.empty() && !upper.empty()) {
        if (all_finite(lower) && all_finite(upper)) {
            const double x = crossing(dual(lower.back()), dual(upper.front()), true);
            lower.back().set_vis_end(x);
            upper.front().set_vis_start(x);
        } else {
            cut_lower_in_doubles(lower.data(), lower.size(), upper.front());
        }
    }
    std::vector<Line> working = std::move(lower);
    working.insert(working.end(), upper.begin(), upper.end());
    return remove_invis(working);
}

std::vector<Line> remove_invis(std::vector<Line> &working) {
    std::vector<Line> kept(working);
    const std::size_t top =
        all_finite(working) ? drop_hidden(working.data(), working.size(), kept.data())
                            : drop_hidden_in_doubles(working.data(), working.size(), kept.data());
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(top), kept.end());
    working.erase(working.begin(), working.begin() + std::min<std::ptrdiff_t>(2, working.size()));
    return kept;
}
