#include "envelope_solver.h"
#include "exact_crossings.h"
#include "line_memory.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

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
// its crossing with the line kept before it in its block, for all but a block's first. Block k
// works in offsets and starts from k * block_size on.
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

// The first round of narrowing a block, in one pass over its lines: whether they are all finite,
// and the line farthest above the chord from the first line to the last, by doubles. A lift
// that is not finite comes from a line that is not, or from an overflow: the lines are then
// looked at one by one.
struct FirstRound {
    bool finite;
    std::uint32_t corner;
};

FirstRound first_round(const Line *lines, std::uint32_t count) {
    const Lift lift(dual(lines[0]), dual(lines[count - 1]));
    bool finite_lifts = true;
    std::uint32_t best = 0;
    double best_lift = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double height = lift.of(dual(lines[i]));
        finite_lifts &= std::fabs(height) <= max;
        if (height > best_lift) {
            best = i;
            best_lift = height;
        }
    }
    const bool finite_lines =
        finite_lifts ||
        std::all_of(lines, lines + count, [](const Line &line) { return finite(dual(line)); });
    return {finite_lines, best};
}

// The double filter for a line too near a chord for the chord's own test; kept apart, since it
// is rarely needed.
[[gnu::noinline]] bool surely_below_near(const Dual &p, const Dual &t, const Dual &q) {
    return surely_hidden_between(p, t, q);
}

// 1 when t is not surely below the chord from p to q, else 0: by the chord's test, or by the
// double filter where t is too near the chord for that. The rounded distance above the bound
// has the sign of the exact one, and differs from it too little to matter for the band.
std::uint32_t not_below(const Chord &chord, const Dual &p, const Dual &t, const Dual &q) {
    const double above = t.b - chord.bound(t);
    const double half = 0.5 * chord.band();
    if (__builtin_expect(std::fabs(above - half) < half, 0)) {
        return !surely_below_near(p, t, q);
    }
    return above >= 0;
}

// Keeps those of lines [first, to] that the chord test does not show hidden between lines
// `from` and `to`: writes their offsets to kept[out, ...) and returns the new end. Meanwhile
// asks for the lines at the same offsets from `ahead` to be brought into the cache, so that the
// next block's first pass does not wait for memory.
std::uint32_t keep_above(const Line *lines, std::uint32_t from, std::uint32_t to,
                         std::uint32_t first, std::uint32_t *kept, std::uint32_t out,
                         const Line *ahead) {
    const Dual p = dual(lines[from]);
    const Dual q = dual(lines[to]);
    const Chord chord(p, q);
    for (std::uint32_t t = first; t <= to; ++t) {
        __builtin_prefetch(ahead + t);
        kept[out] = t;
        out += not_below(chord, p, dual(lines[t]), q);
    }
    return out;
}

// Keeps those of the lines at kept[0, count) (offsets in order) that the double filter does not
// show hidden between the two ends of their stretch of the polyline `corners` (offsets in
// order, the first and the last line among them); returns how many are kept.
std::uint32_t keep_above(const Line *lines, const std::vector<std::uint32_t> &corners,
                         std::uint32_t *kept, std::uint32_t count) {
    std::uint32_t out = 0;
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
        const Dual p = dual(lines[corners[c]]);
        const Dual q = dual(lines[corners[c + 1]]);
        const Chord chord(p, q);
        for (; i < count && kept[i] <= corners[c + 1]; ++i) {
            const std::uint32_t t = kept[i];
            kept[out] = t;
            out += not_below(chord, p, dual(lines[t]), q);
        }
    }
    return out;
}

// Adds a corner to every stretch of the polyline that holds kept lines above it: the one
// farthest above, by doubles.
std::vector<std::uint32_t> refined(const Line *lines, const std::vector<std::uint32_t> &corners,
                                   const std::uint32_t *kept, std::uint32_t count) {
    std::vector<std::uint32_t> finer = {corners.front()};
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
        const Lift lift(dual(lines[corners[c]]), dual(lines[corners[c + 1]]));
        std::uint32_t best = corners[c];
        double best_lift = 0;
        for (; i < count && kept[i] < corners[c + 1]; ++i) {
            const double height = lift.of(dual(lines[kept[i]]));
            if (height > best_lift) {
                best = kept[i];
                best_lift = height;
            }
        }
        if (best != corners[c]) {
            finer.push_back(best);
        }
        finer.push_back(corners[c + 1]);
    }
    return finer;
}

// Narrows the lines of a block, all finite, down to fewer that hold all of its solution: drops
// those that the chord test shows below a polyline through some of its lines, and refines the
// polyline while that halves the lines left. Writes their offsets to kept and returns how many;
// lines dropped this way are uppermost nowhere, so the solution is the same. `ahead` holds as
// many lines as the block, to be brought into the cache.
std::uint32_t narrow(const Line *lines, std::uint32_t count, std::uint32_t corner,
                     std::uint32_t *kept, const Line *ahead) {
    const std::uint32_t last = count - 1;
    std::uint32_t left = keep_above(lines, 0, corner, 0, kept, 0, ahead);
    std::vector<std::uint32_t> corners = {0, corner};
    if (corner < last) {
        left = keep_above(lines, corner, last, corner + 1, kept, left, ahead);
        corners.push_back(last);
    }
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    for (int round = 1; round < 4 && 2 * left <= count && left > 64; ++round) {
        corners = refined(lines, corners, kept, left);
        count = left;
        left = keep_above(lines, corners, kept, count);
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
void solve_block(Blocks &blocks, std::size_t k) {
    const std::size_t from = k * block_size;
    const auto count = static_cast<std::uint32_t>(std::min(blocks.count - from, block_size));
    const Line *lines = blocks.input + from;
    std::uint32_t *kept = blocks.offsets.get() + from;
    blocks.begin[k] = from;
    blocks.end[k] = from;
    const FirstRound round = first_round(lines, count);
    if (!round.finite) {
        blocks.not_finite = true;
        return;
    }
    // The next block, which this thread most likely solves next; the last block may be shorter.
    const Line *ahead = from + 2 * block_size <= blocks.count ? lines + block_size : lines;
    const std::uint32_t top =
        stack_pass(lines, kept, narrow(lines, count, round.corner, kept, ahead));
    set_starts(lines, kept, top, blocks.starts.get() + from);
    blocks.end[k] = from + top;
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
// share of the blocks is proportional to its share of the threads.
Chain solve_blocks(Blocks &blocks, std::size_t first, std::size_t last, unsigned threads) {
    if (last - first == 1) {
        solve_block(blocks, first);
        return {first, first};
    }
    const unsigned lower_threads = threads / 2;
    const std::size_t share =
        threads > 1 ? (last - first) * lower_threads / threads : (last - first) / 2;
    const std::size_t middle = first + std::min(std::max<std::size_t>(share, 1), last - first - 1);
    Chain lower{};
    Chain upper{};
    run_both(
        threads > 1,
        [&] { lower = solve_blocks(blocks, first, middle, std::max(lower_threads, 1u)); },
        [&] { upper = solve_blocks(blocks, middle, last, threads - lower_threads); });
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

// Faults in the whole pages of [start, start + bytes) for writing, on up to `threads` threads,
// so that the one thread that writes them next does not stop at every page. A kernel without
// MADV_POPULATE_WRITE leaves the faults to that thread.
void populate(char *start, std::size_t bytes, unsigned threads) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (threads <= 1) {
        const auto first = reinterpret_cast<std::uintptr_t>(start);
        const std::uintptr_t begin = (first + page - 1) / page * page;
        const std::uintptr_t end = (first + bytes) / page * page;
        if (end > begin) {
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
        }
        return;
    }
    const unsigned lower = threads / 2;
    const std::size_t half = bytes / threads * lower / page * page;
    run_both(
        true, [&] { populate(start, half, lower); },
        [&] { populate(start + half, bytes - half, threads - lower); });
}

// Sets where the first line of each block of a solved chain starts: the first of all where it
// did in the input, each other at its crossing with the last line of the block before. Returns
// the number of lines of the chain.
std::size_t set_block_starts(Blocks &blocks, Chain chain) {
    std::size_t kept = 0;
    std::size_t previous = 0;
    for (std::size_t k = chain.first;; k = blocks.next[k]) {
        const std::size_t position = blocks.position(k, blocks.begin[k]);
        const Line &first = blocks.input[position];
        blocks.starts[blocks.begin[k]] =
            k == chain.first
                ? first.get_vis_start()
                : crossing(dual(blocks.input[previous]), dual(first), position == previous + 1);
        previous = blocks.position(k, blocks.end[k] - 1);
        kept += blocks.end[k] - blocks.begin[k];
        if (k == chain.last) {
            return kept;
        }
    }
}

// The lines of a solved chain with their intervals: the first starts and the last ends where
// they did in the input, and each boundary between two is their crossing. The pages of the
// result are faulted in on `threads` threads first.
std::vector<Line> solution_of(Blocks &blocks, Chain chain, unsigned threads) {
    const std::size_t kept = set_block_starts(blocks, chain);
    std::vector<Line> solution;
    reserve_lines(solution, kept);
    if (threads > 1) {
        populate(reinterpret_cast<char *>(solution.data()), kept * sizeof(Line), threads);
    }
    for (std::size_t k = chain.first;; k = blocks.next[k]) {
        for (std::size_t i = blocks.begin[k]; i < blocks.end[k]; ++i) {
            const double start = blocks.starts[i];
            if (!solution.empty()) {
                solution.back().set_vis_end(start);
            }
            solution.push_back(blocks.input[blocks.position(k, i)]);
            solution.back().set_vis_start(start);
        }
        if (k == chain.last) {
            return solution;
        }
    }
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
    const Chain chain = solve_blocks(blocks, 0, blocks.blocks(), threads);
    if (blocks.not_finite) {
        return solve_envelope_in_doubles(input);
    }
    return solution_of(blocks, chain, threads);
}

std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper) {
    if (all_finite(lower) && all_finite(upper)) {
        const double x = crossing(dual(lower.back()), dual(upper.front()), true);
        lower.back().set_vis_end(x);
        upper.front().set_vis_start(x);
    } else {
        cut_lower_in_doubles(lower.data(), lower.size(), upper.front());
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
