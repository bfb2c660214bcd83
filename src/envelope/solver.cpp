// The solver, from lines of increasing slope to the lines uppermost somewhere with their intervals.
#include "solver.h"
#include "memory.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The solver: the upper envelope of lines sorted by slope is the upper convex hull of their dual
// points (m, b), walked as a monotone chain. The lines are cut into blocks; each block is first
// narrowed by chords to the few lines that can be uppermost, then solved by one stack pass, and
// the blocks' chains are bridged by divide and conquer, on several threads, each bridge ending
// as soon as it reaches lines that the chains' own passes tested already. Every decision is exact
// (predicates.h). docs/design.md tells the whole story.
//
// The steps, in the order of this file:
//   solve              the driver: two lines or fewer at once, else exactly, else in doubles
//   solve_pair         two lines
//   solve_exactly      finite lines, in blocks:
//     solve_blocks     divide and conquer over the blocks, on several threads
//       solve_block    narrowed by chords, the stack pass, the starts of the lines kept
//       bridge_chains  one chain of the chains of two neighbouring stretches of blocks
//     write_solution   the lines kept with their intervals, on several threads
//   solve_in_doubles   lines with a NaN or an infinity, as they always were solved
namespace hidden_lines::detail {
namespace {

void write_whole(const Kept *lines, std::size_t count, SolutionWriter &out);
void solve_pair(const Duals &lines, SolutionWriter &out);
bool solve_exactly(const Duals &lines, unsigned threads, SolutionWriter &out);
void solve_in_doubles(const Duals &lines, SolutionWriter &out);

} // namespace

void solve(const Duals &lines, unsigned threads, SolutionWriter &out) {
    if (lines.size() == 2) {
        solve_pair(lines, out);
        return;
    }
    if (lines.size() < 2) {
        const Kept alone{0, -open_end, open_end};
        write_whole(&alone, lines.size(), out);
        return;
    }
    if (!solve_exactly(lines, threads, out)) {
        solve_in_doubles(lines, out);
    }
}

namespace {

// True when the first count lines are all finite.
bool all_finite(const Duals &lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!finite(lines[i])) {
            return false;
        }
    }
    return true;
}

// Writes a whole solution at once.
void write_whole(const Kept *lines, std::size_t count, SolutionWriter &out) {
    out.begin(count);
    out.write(0, lines, count);
}

// ---------------------------------------------------------------------------------------------
// Two lines: the first is uppermost left of their crossing, the second right of it.

void solve_pair(const Duals &lines, SolutionWriter &out) {
    const Dual first = lines[0];
    const Dual second = lines[1];
    const double x = finite(first) && finite(second) ? crossing(first, second, true)
                                                     : crossing_in_doubles(first, second);
    const Kept pair[] = {{0, -open_end, x}, {1, x, open_end}};
    write_whole(pair, 2, out);
}

// ---------------------------------------------------------------------------------------------
// Exact arithmetic, for finite lines: the lines kept are those uppermost somewhere, decided
// exactly, and each boundary is the exact crossing of its two lines, rounded once.

// Lines a block solves with one stack pass; the blocks' chains are bridged by divide and conquer.
constexpr std::size_t block_size = 4096;

// The partial solutions of the blocks: the lines kept of block k are input[k * block_size +
// offsets[i]] for i in [begin[k], end[k]), and the blocks of one partial solution that still
// hold lines are linked by next and previous. starts[i] is where the line at offsets[i] starts,
// its crossing with the line kept before it in its block, for all but a block's first. Blocks
// solved one after the other keep their lines one after the other in offsets and starts, so
// that only pages holding lines are touched.
struct Blocks {
    Duals input;
    std::size_t count;
    std::unique_ptr<std::uint32_t[]> offsets;
    std::unique_ptr<double[]> starts;
    std::vector<std::size_t> begin, end, next, previous;
    std::atomic<bool> not_finite{false};
    std::atomic<bool> not_scaled{false}; // a line the scale does not take exactly

    explicit Blocks(const Duals &lines)
        : input(lines), count(lines.size()), offsets(new std::uint32_t[count]),
          starts(new double[count]), begin(blocks()), end(blocks()), next(blocks()),
          previous(blocks()) {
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

    Lift(const Dual &from, const Dual &to) : p(from), span(to.m - from.m), drop(from.b - to.b) {}
    double of(const Dual &t) const { return (t.b - p.b) * span + drop * (t.m - p.m); }
};

// The first corner of the polyline that narrows a block: of every fourth line, the one farthest
// above the chord from the first line to the last, by doubles.
std::uint32_t first_corner(const Duals &lines, std::uint32_t count) {
    const Lift lift(lines[0], lines[count - 1]);
    std::uint32_t best = 0;
    double best_lift = 0;
    for (std::uint32_t i = 0; i < count; i += 4) {
        const double height = lift.of(lines[i]);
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
std::uint32_t keep_above(const Duals &lines, std::uint32_t from, std::uint32_t to,
                         std::uint32_t first, std::uint32_t *kept, std::uint32_t out,
                         const Duals &ahead, bool &finite) {
    const Dual p = lines[from];
    const Dual q = lines[to];
    const Chord chord(p, q);
    double sum = 0;
    for (std::uint32_t t = first; t <= to; ++t) {
        __builtin_prefetch(ahead.address(t));
        const Dual line = lines[t];
        const double above = line.b - chord.bound(line);
        sum += above;
        kept[out] = t;
        out += not_below(chord, p, line, q, above);
    }
    finite = finite && std::fabs(sum) <= open_end;
    return out;
}

// Keeps those of the lines at kept[0, count) (offsets in order) that the chord test does not
// show hidden between the two ends of their stretch of the polyline, the first and the last of
// the lines among its corners; returns how many are kept.
std::uint32_t keep_above(const Duals &lines, const Polyline &polyline, std::uint32_t *kept,
                         std::uint32_t count) {
    std::uint32_t out = 0;
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < polyline.size; ++c) {
        const Dual p = lines[polyline.corners[c]];
        const Dual q = lines[polyline.corners[c + 1]];
        const Chord chord(p, q);
        for (; i < count && kept[i] <= polyline.corners[c + 1]; ++i) {
            const std::uint32_t t = kept[i];
            const Dual line = lines[t];
            kept[out] = t;
            out += not_below(chord, p, line, q, line.b - chord.bound(line));
        }
    }
    return out;
}

// Adds a corner to every stretch of the polyline that holds kept lines above it: the one
// farthest above, by doubles.
Polyline refined(const Duals &lines, const Polyline &polyline, const std::uint32_t *kept,
                 std::uint32_t count) {
    Polyline finer;
    finer.add(polyline.corners[0]);
    std::uint32_t i = 0;
    for (std::size_t c = 0; c + 1 < polyline.size; ++c) {
        const std::uint32_t from = polyline.corners[c];
        const std::uint32_t to = polyline.corners[c + 1];
        const Lift lift(lines[from], lines[to]);
        std::uint32_t best = from;
        double best_lift = 0;
        for (; i < count && kept[i] < to; ++i) {
            const double height = lift.of(lines[kept[i]]);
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
std::uint32_t narrow(const Duals &lines, std::uint32_t count, std::uint32_t *kept,
                     const Duals &ahead, bool &finite) {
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

// The stack pass over the lines at kept[0, count) of a block, by their offsets: the stack takes
// the place of the lines read; returns its size.
std::uint32_t stack_pass_of_block(const Duals &lines, std::uint32_t *kept, std::uint32_t count) {
    const auto hidden = [&](std::uint32_t p, std::uint32_t t, std::uint32_t q) {
        return hidden_between(lines[p], lines[t], lines[q]);
    };
    return static_cast<std::uint32_t>(stack_pass(kept, count, kept, hidden));
}

// Sets where each line kept in a block starts, but the first: a bridge may drop lines at either
// end of the block, but never changes which line comes before another that it keeps.
void set_starts(const Duals &lines, const std::uint32_t *kept, std::uint32_t count,
                double *starts) {
    for (std::uint32_t i = 1; i < count; ++i) {
        starts[i] = lines.crossing_of(kept[i - 1], kept[i], kept[i] == kept[i - 1] + 1);
    }
}

// True when the scale takes each of the first count lines exactly.
bool scaled_exactly(const Duals &lines, std::size_t count) {
    bool exact = true;
    for (std::size_t i = 0; i < count; ++i) {
        exact &= lines.scale().exact(lines.unscaled(i), lines[i]);
    }
    return exact;
}

// Solves block k: narrows its lines, then the stack pass, then the boundaries between the lines
// it keeps. Flags a line that is not finite and keeps none.
void solve_block(Blocks &blocks, std::size_t k, std::size_t &cursor) {
    const std::size_t from = k * block_size;
    const auto count = static_cast<std::uint32_t>(std::min(blocks.count - from, block_size));
    const Duals lines = blocks.input.from(from);
    std::uint32_t *kept = blocks.offsets.get() + cursor;
    blocks.begin[k] = cursor;
    blocks.end[k] = cursor;
    // The next block, which this thread most likely solves next; the last block may be shorter.
    const Duals ahead = from + 2 * block_size <= blocks.count ? lines.from(block_size) : lines;
    if (!blocks.input.scale().identity() && !scaled_exactly(lines, count)) {
        blocks.not_scaled = true;
        return;
    }
    bool finite_lines = true;
    const std::uint32_t narrowed = narrow(lines, count, kept, ahead, finite_lines);
    if (!finite_lines && !all_finite(lines, count)) {
        blocks.not_finite = true;
        return;
    }
    const std::uint32_t top = stack_pass_of_block(lines, kept, narrowed);
    set_starts(lines, kept, top, blocks.starts.get() + cursor);
    cursor += top;
    blocks.end[k] = cursor;
}

// The ends of a partial solution, for the bridge: the lines near its end and near its start,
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
    Dual line(std::size_t k, std::size_t i) const { return b.input[b.position(k, i)]; }

    Blocks &b;
    Chain &c;
};

// Bridges two partial solutions of neighbouring stretches of lines into one chain: the stack pass
// over the lower solution followed by the upper one, which ends as soon as the top two lines of the
// stack are neighbours in the upper solution, since every later test is one the upper solution's
// own pass made already, on the same three lines. So a bridge costs the lines it drops.
Chain bridge_chains(Blocks &blocks, Chain lower, Chain upper) {
    // Not hull.h's stack_pass: this one walks the chains' blocks from both ends and stops early.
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
        run_parts(2, [&](unsigned k) {
            if (k == 0) {
                upper = solve_blocks(blocks, middle, last, threads - lower_threads, upper_cursor);
            } else {
                lower = solve_blocks(blocks, first, middle, lower_threads, cursor);
            }
        });
    } else {
        lower = solve_blocks(blocks, first, middle, 1, cursor);
        upper = solve_blocks(blocks, middle, last, 1, cursor);
    }
    // A block stopped at a line that is not finite, or not scaled exactly, may hold no line:
    // the whole problem is then solved over again, in double arithmetic or unscaled.
    if (blocks.not_finite || blocks.not_scaled) {
        return {first, last - 1};
    }
    return bridge_chains(blocks, lower, upper);
}

// Where each block of a solved chain puts its lines in the solution.
struct Stretch {
    std::size_t block;
    std::size_t at;
};

// Sets where the first line of each block of a solved chain starts: the first of all at the
// open left end, each other at its crossing with the last line of the block before. Returns
// the chain's blocks in order, with where their lines go, and one more stretch at its end.
std::vector<Stretch> set_block_starts(Blocks &blocks, Chain chain) {
    std::vector<Stretch> stretches;
    std::size_t at = 0;
    std::size_t previous = 0;
    for (std::size_t k = chain.first;; k = blocks.next[k]) {
        const std::size_t position = blocks.position(k, blocks.begin[k]);
        blocks.starts[blocks.begin[k]] =
            k == chain.first
                ? -open_end
                : blocks.input.crossing_of(previous, position, position == previous + 1);
        previous = blocks.position(k, blocks.end[k] - 1);
        stretches.push_back({k, at});
        at += blocks.end[k] - blocks.begin[k];
        if (k == chain.last) {
            stretches.push_back({blocks.blocks(), at});
            return stretches;
        }
    }
}

// Writes the lines of stretches [from, to) with their intervals, in runs of a buffer's size:
// each line ends where the next one starts, and the last of all at the open right end.
void write_stretches(const Blocks &blocks, const std::vector<Stretch> &stretches, std::size_t from,
                     std::size_t to, SolutionWriter &out) {
    constexpr std::size_t run = 1024;
    Kept buffer[run];
    for (std::size_t s = from; s < to; ++s) {
        const std::size_t k = stretches[s].block;
        std::size_t at = stretches[s].at;
        std::size_t held = 0;
        for (std::size_t i = blocks.begin[k]; i < blocks.end[k]; ++i) {
            const bool last_of_block = i + 1 == blocks.end[k];
            const double end = !last_of_block ? blocks.starts[i + 1]
                               : s + 2 < stretches.size()
                                   ? blocks.starts[blocks.begin[stretches[s + 1].block]]
                                   : open_end;
            buffer[held++] = {blocks.position(k, i), blocks.starts[i], end};
            if (held == run || last_of_block) {
                out.write(at, buffer, held);
                at += held;
                held = 0;
            }
        }
    }
}

// Writes the solution of a solved chain, each thread its share of the stretches.
void write_solution(Blocks &blocks, Chain chain, unsigned threads, SolutionWriter &out) {
    const std::vector<Stretch> stretches = set_block_starts(blocks, chain);
    out.begin(stretches.back().at);
    run_ranges(stretches.size() - 1, threads, [&](std::size_t from, std::size_t to) {
        write_stretches(blocks, stretches, from, to, out);
    });
}

// Lines read for the scale of a problem: its first and last, the extremes of its slopes, and
// others evenly spread between them.
constexpr std::size_t scale_sample = 4096;

// The scale of a problem by a sample of its lines: the blocks check that it takes every line
// exactly.
Scale scale_of(const Duals &lines) {
    Magnitudes seen;
    const std::size_t count = lines.size();
    const std::size_t step = std::max<std::size_t>(1, count / scale_sample);
    for (std::size_t i = 0; i < count; i += step) {
        seen.add(lines[i]);
    }
    seen.add(lines[count - 1]);
    return seen.scale();
}

// How solving the lines as a view reads them ended.
enum class Outcome { solved, not_finite, not_scaled };

// Solves the lines of a view exactly into out; writes nothing when a line is not finite or
// not taken exactly by the view's scale.
Outcome solve_view(const Duals &view, unsigned threads, SolutionWriter &out) {
    Blocks blocks(view);
    const unsigned used = parts_for(threads, view.size(), worth_a_thread::solved_lines);
    std::size_t cursor = 0;
    const Chain chain = solve_blocks(blocks, 0, blocks.blocks(), used, cursor);
    if (blocks.not_scaled) {
        return Outcome::not_scaled;
    }
    if (blocks.not_finite) {
        return Outcome::not_finite;
    }
    write_solution(blocks, chain, used, out);
    return Outcome::solved;
}

// Solves finite lines exactly into out, scaled by the problem's own scale where it takes every
// line exactly, else unscaled; false, with nothing written, when a line is not finite.
bool solve_exactly(const Duals &lines, unsigned threads, SolutionWriter &out) {
    Outcome outcome = solve_view(lines.scaled(scale_of(lines)), threads, out);
    if (outcome == Outcome::not_scaled) {
        outcome = solve_view(lines, threads, out);
    }
    return outcome == Outcome::solved;
}

// ---------------------------------------------------------------------------------------------
// Double arithmetic, for lines with a NaN or an infinity: every crossing is crossing_in_doubles
// and every test a comparison of two of them, so that such inputs keep the answers they always
// had.

// Cuts the last line of a lower solution where the first line of the upper one rises above it,
// and starts the upper line there. An earlier lower line that the upper line rises above is
// hidden after the two are put together, and the stack pass drops it.
void cut_lower_in_doubles(const Duals &lines, Kept &last, Kept &first_upper) {
    const double x = crossing_in_doubles(lines[last.position], lines[first_upper.position]);
    if (last.to > x) {
        last.to = x;
        first_upper.from = x;
    }
}

// Solves kept[0, count) in place by divide and conquer: the solution ends up at the front, and
// its size is returned.
std::size_t solve_in_doubles(const Duals &lines, Kept *kept, std::size_t count) {
    if (count < 2) {
        return count;
    }
    if (count == 2) {
        const double x = crossing_in_doubles(lines[kept[0].position], lines[kept[1].position]);
        kept[0].to = x;
        kept[1].from = x;
        return 2;
    }
    const std::size_t half = count / 2;
    const std::size_t upper = solve_in_doubles(lines, kept + half, count - half);
    const std::size_t lower = solve_in_doubles(lines, kept, half);
    cut_lower_in_doubles(lines, kept[lower - 1], kept[half]);
    std::move(kept + half, kept + half + upper, kept + lower);
    const auto hidden = [&](const Kept &p, const Kept &t, const Kept &q) {
        return hidden_in_doubles(lines[p.position], lines[t.position], lines[q.position]);
    };
    const auto dropped = [&](Kept &p, Kept &q) {
        q.from = p.to = crossing_in_doubles(lines[q.position], lines[p.position]);
    };
    return stack_pass(kept, lower + upper, kept, lower, hidden, dropped);
}

void solve_in_doubles(const Duals &lines, SolutionWriter &out) {
    std::vector<Kept> kept(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        kept[i] = {i, -open_end, open_end};
    }
    write_whole(kept.data(), solve_in_doubles(lines, kept.data(), kept.size()), out);
}

} // namespace

} // namespace hidden_lines::detail
