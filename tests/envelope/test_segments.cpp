// The envelope of segments and polylines against the exact rational oracle, on the shapes that
// break envelope code, for every thread count and input order, joined and asked.
#include "hidden_lines/envelope.h"
#include "solver_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using hidden_lines::SegmentPiece;
using hidden_lines::Side;

// The four arrays of segments as the API takes them.
struct Arrays {
    // Entry i of each vector belongs to segment i, so a segment's position in the input is the
    // index the pieces name it by.
    std::vector<double> x0, y0, x1, y1;
    explicit Arrays(const std::vector<GivenSegment> &segments) {
        for (const GivenSegment &s : segments) {
            x0.push_back(s.x0);
            y0.push_back(s.y0);
            x1.push_back(s.x1);
            y1.push_back(s.y1);
        }
    }
};

// Indices in the result are positions in `segments`. One thread is the default, so a test that is
// about threads has to ask for them.
std::vector<SegmentPiece> envelope(const std::vector<GivenSegment> &segments, Side side,
                                   unsigned threads = 1) {
    const Arrays a(segments);
    return side == Side::upper
               ? hidden_lines::upper_envelope_of_segments(a.x0, a.y0, a.x1, a.y1, threads)
               : hidden_lines::lower_envelope_of_segments(a.x0, a.y0, a.x1, a.y1, threads);
}

// Expects the envelope on both sides to be the oracle's, bit for bit.
void expect_exact(const std::string &name, const std::vector<GivenSegment> &segments) {
    // EXPECT rather than ASSERT lets the lower side, and the shapes or seeds that follow, still
    // run after a mismatch.
    for (const Side side : {Side::upper, Side::lower}) {
        // segment_piece_difference gives "" for equal lists and otherwise a text, so comparing
        // with "" puts that text into the failure message.
        EXPECT_EQ("", segment_piece_difference(exact_segment_envelope(segments, side),
                                               envelope(segments, side)))
            << name << (side == Side::upper ? " upper" : " lower");
    }
}

// The gap between 1 and the next double. 1 + tiny is thus one double above 1, while 1 - tiny is
// two doubles below it, because doubles just under 1 lie 2^-53 apart.
const double tiny = 0x1p-52;

struct Shape {
    const char *name;
    std::vector<GivenSegment> segments;
};

// Each segment is {x0, y0, x1, y1}, and some run from right to left, such as {2, 0, 1, 1}, so the
// ends may come in either order. In "crossing far away" the second line is x + tiny * (1 + x),
// which meets y = x only at x = -1, outside both segments: the near tie on [0, 1] must not become
// a crossing. In "huge and tiny" a product of two coordinates can reach 1e600, beyond a double.
const std::vector<Shape> shapes = {
    {"shared endpoints", {{0, 0, 1, 1}, {1, 1, 2, 0}, {0, 0, 2, 0.5}, {2, 0, 1, 1}}},
    {"end to end", {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 0}, {3, 0, 4, 3}}},
    {"collinear overlaps", {{1, 1, 3, 3}, {0, 0, 2, 2}, {0.5, 0.5, 1.5, 1.5}, {3, 3, 2, 2}}},
    {"vertical segments and points", {{1, 0, 1, 5}, {2, 2, 2, 2}, {0, 1, 3, 1}, {3, 1, 3, 9}}},
    {"through one point",
     {{0, 0, 2, 2}, {0, 2, 2, 0}, {0, 1, 2, 1}, {0.5, 0.25, 1.5, 1.75}, {1, 1, 3, -1}}},
    {"nearly parallel",
     {{0, 1, 1e6, 1e6 + 1}, {0, 1 + tiny, 1e6, 1e6 + 1 - 1e-9}, {0, 1 - tiny, 1e6, 1e6 + 1}}},
    {"crossing far away", {{0, 0, 1, 1}, {0, tiny, 1, 1 + 2 * tiny}, {0.5, 0.5 + tiny, 1, 1}}},
    {"touching without crossing", {{0, 0, 1, 1}, {1, 1, 2, 0}, {0, 1, 2, 1}, {1, 1, 2, 2}}},
    {"endpoint on an interior", {{0, 0, 2, 2}, {1, 1, 2, 0}, {1, 1, 0, 3}}},
    {"duplicates", {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}}},
    {"huge and tiny",
     {{-1e300, -1e300, 1e300, 1e300},
      {-1e300, 1e300, 1e300, -1e300},
      {-1e-300, 1e-300, 1e-300, -1e-300},
      {1e-300, 0, 2e-300, 1e-300},
      {0, 1e-310, 1, -1e300}}},
    {"gaps", {{0, 0, 1, 1}, {2, 0, 3, 1}, {5, 5, 6, 6}, {2.5, 3, 3, 3}}},
    {"zeros of both signs", {{-0.0, -0.0, 1, -0.0}, {-1, 0, 0, -0.0}, {0, 1, 1, -1}}},
    {"nothing", {}},
    {"only vertical", {{1, 0, 1, 1}, {2, 2, 2, 2}}},
};

TEST(SegmentEnvelope, ShapesAreTheExactOnes) {
    // The list includes a set with no segments and one with nothing but a vertical segment and a
    // point, so the empty and zero-width inputs go through the same comparison.
    for (const Shape &shape : shapes) {
        expect_exact(shape.name, shape.segments);
    }
}

// Random small sets of one shape each, with fixed seeds.
using Generator = std::function<GivenSegment(std::mt19937_64 &)>;

double uniform(std::mt19937_64 &random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// y + k ulps, k in [-3, 3].
double nudged(std::mt19937_64 &random, double y) {
    // The remainder is 0 to 6, so k is -3 to 3, and 0 leaves y as it is, which keeps some exact
    // ties among the near ones.
    const int k = static_cast<int>(random() % 7) - 3;
    for (int i = 0; i < std::abs(k); ++i) {
        // One step to the neighbouring double per turn: k = -2 moves y down two doubles, whatever
        // the size of y.
        y = std::nextafter(y, k > 0 ? INFINITY : -INFINITY);
    }
    return y;
}

// Each generator keeps no state between calls, so a segment depends only on the engine passed in.
// The test of thread counts and orders picks entries by their names; a name changed here must be
// changed there too, or the entry silently loses its special handling.
const std::vector<std::pair<const char *, Generator>> generators = {
    {"small grid",
     [](std::mt19937_64 &r) {
         // Coordinates are 0 to 4, which allows only 5^4 = 625 different segments. Points,
         // vertical segments and exact duplicates are therefore frequent, and certain to repeat in
         // the large sets.
         const auto c = [&] { return static_cast<double>(r() % 5); };
         return GivenSegment{c(), c(), c(), c()};
     }},
    {"uniform",
     [](std::mt19937_64 &r) {
         // A braced list is evaluated from left to right, so the four draws fill x0, y0, x1 and y1
         // in that order.
         return GivenSegment{uniform(r, -1, 1), uniform(r, -1, 1), uniform(r, -1, 1),
                             uniform(r, -1, 1)};
     }},
    {"through one point with ulp noise",
     [](std::mt19937_64 &r) {
         const double m = uniform(r, -3, 3);
         // a is at most 0.1 and b at least 0.1, so every segment reaches over x = 0.1, where all
         // the unrounded lines have the height 0.3. The nudges then scatter the crossings closely
         // around that point.
         const double a = 0.1 - uniform(r, 0, 1);
         const double b = 0.1 + uniform(r, 0, 1);
         return GivenSegment{a, nudged(r, 0.3 + m * (a - 0.1)), b, nudged(r, 0.3 + m * (b - 0.1))};
     }},
    {"nearly parallel",
     [](std::mt19937_64 &r) {
         const double a = uniform(r, 0, 1);
         const double b = a + uniform(r, 0, 1);
         // c raises the left end and lowers the right one by at most 1e-15, a few doubles at these
         // heights. All segments thus run along y = 2x, and their order at any x hangs on the last
         // bits.
         const double c = uniform(r, 0, 1) * 1e-15;
         return GivenSegment{a, nudged(r, 2 * a + c), b, nudged(r, 2 * b - c)};
     }},
    {"magnitudes from 1e-300 to 1e300",
     [](std::mt19937_64 &r) {
         // Drawing the exponent rather than the value spreads the sizes evenly over the powers of
         // ten; a uniform draw up to 1e300 would almost never give a small number.
         const auto c = [&] { return (r() % 2 ? 1 : -1) * std::pow(10.0, uniform(r, -300, 300)); };
         return GivenSegment{c(), c(), c(), c()};
     }},
    {"chords of a concave curve",
     [](std::mt19937_64 &r) {
         // Both ends are on y = 1 - x^2 and the chord sags below it by at most (b - a)^2 / 4,
         // which is 2.5e-9 for the widest. Neighbouring chords therefore compete closely for the
         // upper envelope.
         const double a = uniform(r, -1, 1);
         const double b = a + uniform(r, 0, 1e-4);
         return GivenSegment{a, 1 - a * a, b, 1 - b * b};
     }},
    {"short on a long one",
     [](std::mt19937_64 &r) {
         // The long segment is y = x / 2 on [0, 8]. A short one starts exactly on it and ends up
         // to three doubles off: with no nudge it coincides with its part of the long one,
         // otherwise the two touch only at the left end.
         const double a = static_cast<double>(r() % 8);
         return r() % 3 == 0 ? GivenSegment{0, 0, 8, 4}
                             : GivenSegment{a, a / 2, a + 1, nudged(r, (a + 1) / 2)};
     }},
};

std::vector<GivenSegment> generated(const Generator &generate, std::uint64_t seed,
                                    std::size_t count) {
    // A fresh engine for each call means that equal arguments give equal segments, and that a
    // larger count only adds to the end of the same list.
    std::mt19937_64 random(seed);
    std::vector<GivenSegment> segments;
    for (std::size_t i = 0; i < count; ++i) {
        segments.push_back(generate(random));
    }
    return segments;
}

TEST(SegmentEnvelope, RandomSmallSetsAreTheExactOnes) {
    for (const auto &[name, generate] : generators) {
        // The seed sets the size as well: 2 + seed % 11 runs from 2 to 12 segments, so seed 10
        // gives 12 and seed 11 gives 2, and 40 seeds meet every size.
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            expect_exact(std::string(name) + " seed " + std::to_string(seed),
                         generated(generate, seed, 2 + seed % 11));
        }
    }
}

// The pieces with every index renamed by `rename`.
std::vector<SegmentPiece> renamed(std::vector<SegmentPiece> pieces,
                                  const std::vector<std::size_t> &rename) {
    // `rename` needs an entry for every index in the pieces. It serves two mappings: from a
    // shuffled position to the original one, and from a segment to its polyline. Pieces are never
    // merged, even when neighbours end up with the same index.
    for (SegmentPiece &p : pieces) {
        p.index = rename[p.index];
    }
    return pieces;
}

TEST(SegmentEnvelope, EveryThreadCountAndOrderGivesTheSamePieces) {
    for (const auto &[name, generate] : generators) {
        // Enough segments for the shares of many threads (from 4,096 segments a thread), and for
        // the sieve (from 16,384), with more of the chords of a concave curve, which mostly show.
        const bool visible = std::string(name) == "chords of a concave curve";
        // At 4,096 segments a thread, 40000 make nine full shares and 60000 make fourteen, so the
        // run on 16 threads asks for more than there are shares.
        const std::vector<GivenSegment> segments = generated(generate, 7, visible ? 60000 : 40000);
        // After the shuffle, order[i] is the original index of the segment at position i, which is
        // just the table that `renamed` needs to lead back.
        std::vector<std::size_t> order(segments.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937_64(3));
        std::vector<GivenSegment> shuffled;
        for (const std::size_t i : order) {
            shuffled.push_back(segments[i]);
        }
        for (const Side side : {Side::upper, Side::lower}) {
            // The result on one thread is the reference here, not the oracle. This test shows that
            // the runs agree; that they are right rests on the tests of small sets.
            const std::vector<SegmentPiece> one = envelope(segments, side, 1);
            for (const unsigned threads : {2u, 3u, 16u}) {
                EXPECT_EQ("", segment_piece_difference(one, envelope(segments, side, threads)))
                    << name << " on " << threads << " threads";
            }
            // Of coinciding segments the smaller index wins, which a shuffle changes.
            if (std::string(name) != "small grid" && std::string(name) != "short on a long one") {
                // With order = {2, 0, 1}, a piece that names shuffled segment 0 is renamed to 2.
                // Only then can the lists be equal, since the envelope itself does not depend on
                // the input order.
                EXPECT_EQ(
                    "", segment_piece_difference(one, renamed(envelope(shuffled, side, 4), order)))
                    << name << " shuffled";
            }
        }
    }
}

// The envelope of segments [first, last) of `a`, indexed into all of them.
std::vector<SegmentPiece> chunk_envelope(const Arrays &a, std::size_t first, std::size_t last,
                                         Side side) {
    const std::size_t count = last - first;
    // The solver sees only the chunk through the shifted pointers and counts its segments from 0.
    std::vector<SegmentPiece> pieces =
        side == Side::upper
            ? hidden_lines::upper_envelope_of_segments(a.x0.data() + first, a.y0.data() + first,
                                                       a.x1.data() + first, a.y1.data() + first,
                                                       count, 1)
            : hidden_lines::lower_envelope_of_segments(a.x0.data() + first, a.y0.data() + first,
                                                       a.x1.data() + first, a.y1.data() + first,
                                                       count, 1);
    for (SegmentPiece &p : pieces) {
        // Back to positions in the whole input: with first = 10000, segment 3 of the chunk is
        // 10003. The joins look segments up in the full arrays, so without this step they would
        // read the wrong ones.
        p.index += first;
    }
    return pieces;
}

TEST(SegmentEnvelope, JoinedChunksAreTheEnvelopeOfAll) {
    for (const auto &[name, generate] : generators) {
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            const std::vector<GivenSegment> segments = generated(generate, seed, 40);
            const Arrays a(segments);
            for (const Side side : {Side::upper, Side::lower}) {
                // The cut runs from 3 to 30 of the 40 segments, so neither chunk is empty and
                // their sizes mostly differ.
                const std::size_t cut = seed * 3;
                // The join gets the arrays of all segments, not of a chunk, because the pieces of
                // both chunks already carry indices into the whole.
                const std::vector<SegmentPiece> joined = hidden_lines::join_segment_envelopes(
                    chunk_envelope(a, 0, cut, side), chunk_envelope(a, cut, segments.size(), side),
                    a.x0.data(), a.y0.data(), a.x1.data(), a.y1.data(), segments.size(), side);
                EXPECT_EQ("", segment_piece_difference(envelope(segments, side), joined))
                    << name << " seed " << seed;
            }
        }
    }
}

// Polylines as points and starts, with the segments they are made of.
struct Polylines {
    std::vector<double> x, y;
    // starts[k] is the index of the first point of polyline k, which goes on to the next start or
    // to the last point.
    std::vector<std::size_t> starts;
    std::vector<GivenSegment> segments;
    // Runs parallel to `segments`: entry i is the polyline that segment i comes from.
    std::vector<std::size_t> polyline_of_segment;
};

// Random polylines, not x-monotone, some of one point, some that go back over themselves.
Polylines random_polylines(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Polylines p;
    for (std::size_t k = 0; k < 1 + seed % 5; ++k) {
        // The start is recorded before any point is added, so a polyline of a single point still
        // takes its number k although it adds no segment.
        p.starts.push_back(p.x.size());
        const std::size_t points = 1 + random() % 6;
        for (std::size_t i = 0; i < points; ++i) {
            // From the third point on, the point two back is in the same polyline. Repeating it
            // makes the new segment the previous one in reverse, an exact overlap.
            const bool back = i >= 2 && random() % 4 == 0;
            // Six whole values of x make equal neighbours common, and with them vertical segments.
            p.x.push_back(back ? p.x[p.x.size() - 2] : static_cast<double>(random() % 6));
            p.y.push_back(back ? p.y[p.y.size() - 2] : uniform(random, 0, 4));
            if (i > 0) {
                const std::size_t last = p.x.size() - 1;
                p.segments.push_back({p.x[last - 1], p.y[last - 1], p.x[last], p.y[last]});
                p.polyline_of_segment.push_back(k);
            }
        }
    }
    return p;
}

// Inputs large enough for the sieve give what chunks too small for it give, joined: the sieve
// drops no segment that shows.
TEST(SegmentEnvelope, TheSieveDropsNoSegmentThatShows) {
    // Chunks of 10000 stay under the 16,384 segments from which the sieve works, while six of them
    // together are well over it. The total being a multiple of the chunk also keeps first + chunk
    // within the arrays.
    constexpr std::size_t chunk = 10000;
    for (const auto &[name, generate] : generators) {
        const std::vector<GivenSegment> segments = generated(generate, 11, 6 * chunk);
        const Arrays a(segments);
        for (const Side side : {Side::upper, Side::lower}) {
            std::vector<SegmentPiece> joined;
            for (std::size_t first = 0; first < segments.size(); first += chunk) {
                // The chunks are folded in from left to right, beginning with an empty envelope.
                // Some generators repeat segments across chunks, so the join too must give a tie
                // to the smaller index for the lists to match.
                joined = hidden_lines::join_segment_envelopes(
                    joined, chunk_envelope(a, first, first + chunk, side), a.x0.data(), a.y0.data(),
                    a.x1.data(), a.y1.data(), segments.size(), side, 1);
            }
            EXPECT_EQ("", segment_piece_difference(envelope(segments, side, 1), joined)) << name;
        }
    }
}

TEST(PolylineEnvelope, IsTheEnvelopeOfItsSegmentsListedOneByOne) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Polylines p = random_polylines(seed);
        for (const Side side : {Side::upper, Side::lower}) {
            const std::vector<SegmentPiece> pieces =
                side == Side::upper ? hidden_lines::upper_envelope_of_polylines(p.x, p.y, p.starts)
                                    : hidden_lines::lower_envelope_of_polylines(p.x, p.y, p.starts);
            // The oracle knows only segments, so its pieces are renamed to polylines before the
            // comparison. Two neighbouring segments of one polyline remain two pieces, and the
            // polyline envelope has to list both.
            EXPECT_EQ("", segment_piece_difference(renamed(exact_segment_envelope(p.segments, side),
                                                           p.polyline_of_segment),
                                                   pieces))
                << "seed " << seed;
        }
    }
}

TEST(PolylineEnvelope, ManyPointsGiveTheEnvelopeOfTheirSegments) {
    // Enough points for the sieve and several threads: a random walk cut into polylines.
    std::mt19937_64 random(5);
    std::vector<double> x{0}, y{0};
    std::vector<std::size_t> starts{0};
    std::vector<GivenSegment> segments;
    std::vector<std::size_t> polyline_of_segment;
    for (std::size_t i = 1; i < 200000; ++i) {
        x.push_back(x.back() + uniform(random, -1, 1));
        y.push_back(y.back() + uniform(random, -1, 1));
        // About one point in fifty begins a new polyline, some 4000 in all. No segment joins it to
        // the point before, so the cut must show as a missing segment, though the walk goes on
        // from the same place.
        if (random() % 50 == 0) {
            starts.push_back(i);
        } else {
            segments.push_back({x[i - 1], y[i - 1], x[i], y[i]});
            polyline_of_segment.push_back(starts.size() - 1);
        }
    }
    for (const Side side : {Side::upper, Side::lower}) {
        const std::vector<SegmentPiece> pieces =
            side == Side::upper ? hidden_lines::upper_envelope_of_polylines(x, y, starts, 4)
                                : hidden_lines::lower_envelope_of_polylines(x, y, starts, 4);
        // The reference is the segment solver on one thread, against the polyline solver on four.
        EXPECT_EQ("", segment_piece_difference(
                          renamed(envelope(segments, side, 1), polyline_of_segment), pieces));
    }
}

TEST(PolylineEnvelope, JoinedHalvesAreTheEnvelopeOfAll) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const Polylines p = random_polylines(seed);
        // Five polylines are split into two and three. A single one gives half = 0 and cut = 0, so
        // the first half has neither points nor polylines and the second holds everything.
        const std::size_t half = p.starts.size() / 2;
        const std::size_t cut = half < p.starts.size() ? p.starts[half] : p.x.size();
        const std::vector<std::size_t> first(p.starts.begin(), p.starts.begin() + half);
        std::vector<std::size_t> second(p.starts.begin() + half, p.starts.end());
        for (std::size_t &s : second) {
            // The second half is passed with its points counted from `cut`, and starts must begin
            // at 0. With starts {0, 4, 7}, half is 1, cut is 4 and the second half gets {0, 3}.
            s -= cut;
        }
        std::vector<SegmentPiece> b = hidden_lines::upper_envelope_of_polylines(
            p.x.data() + cut, p.y.data() + cut, p.x.size() - cut, second.data(), second.size());
        for (SegmentPiece &piece : b) {
            // Pieces name polylines, so the shift is the number of polylines in the first half,
            // not the number of points.
            piece.index += half;
        }
        const std::vector<SegmentPiece> joined = hidden_lines::join_polyline_envelopes(
            hidden_lines::upper_envelope_of_polylines(p.x.data(), p.y.data(), cut, first.data(),
                                                      first.size()),
            b, p.x.data(), p.y.data(), p.x.size(), p.starts.data(), p.starts.size(), Side::upper);
        EXPECT_EQ("", segment_piece_difference(
                          hidden_lines::upper_envelope_of_polylines(p.x, p.y, p.starts), joined))
            << "seed " << seed;
    }
}

TEST(SegmentEnvelope, RefusesWhatIsNotFiniteOrOfOtherSizes) {
    // All three arrays have the same length, so a call that mixes them can fail only for the value
    // that is not finite, at index 1 or 2.
    const std::vector<double> ok{0, 1, 2};
    const std::vector<double> nan{0, NAN, 2};
    const std::vector<double> inf{0, 1, -INFINITY};
    // Gives back a text even when nothing is thrown, so a call that is wrongly accepted shows up
    // as "no exception" in the mismatch. An exception of another type is not caught and fails the
    // test.
    const auto message = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ("upper_envelope_of_segments: y0 at index 1 is NaN",
              message([&] { hidden_lines::upper_envelope_of_segments(ok, nan, ok, ok); }));
    EXPECT_EQ("lower_envelope_of_segments: x1 at index 2 is -infinity",
              message([&] { hidden_lines::lower_envelope_of_segments(ok, ok, inf, ok); }));
    EXPECT_EQ("upper_envelope_of_segments: x0.size() is 3 but y1.size() is 2", message([&] {
                  hidden_lines::upper_envelope_of_segments(ok, ok, ok, {0, 1});
              }));
    EXPECT_EQ("upper_envelope_of_polylines: x.size() is 3 but y.size() is 2", message([&] {
                  hidden_lines::upper_envelope_of_polylines(ok, {0, 1}, {0});
              }));
    // The starts {0, 2} are valid here, which leaves the NaN as the only reason to refuse.
    EXPECT_EQ("upper_envelope_of_polylines: y at index 1 is NaN", message([&] {
                  hidden_lines::upper_envelope_of_polylines(ok, nan, {0, 2});
              }));
    // With a first start of 1, point 0 would belong to no polyline; the empty list in the next
    // check leaves all three points without one.
    EXPECT_EQ("upper_envelope_of_polylines: the starts of the polylines must begin at 0",
              message([&] { hidden_lines::upper_envelope_of_polylines(ok, ok, {1}); }));
    EXPECT_EQ("upper_envelope_of_polylines: the starts of the polylines must begin at 0",
              message([&] { hidden_lines::upper_envelope_of_polylines(ok, ok, {}); }));
    // An equal start is refused as well as a smaller one, since polyline 1 would have no point.
    EXPECT_EQ("lower_envelope_of_polylines: starts[2] is 1: the starts must increase below the "
              "3 points",
              message([&] {
                  hidden_lines::lower_envelope_of_polylines(ok, ok, {0, 1, 1});
              }));
    // A start equal to the number of points would leave the last polyline empty, so 2 is the
    // largest start that three points allow.
    EXPECT_EQ("upper_envelope_of_polylines: starts[1] is 3: the starts must increase below the "
              "3 points",
              message([&] {
                  hidden_lines::upper_envelope_of_polylines(ok, ok, {0, 3});
              }));
    // The first field is the index, 5, where the join is told of only 3 segments. The two calls
    // after the join take no count of segments, so there the NaN is what gets refused.
    const std::vector<SegmentPiece> stray{{5, 0, 1, 0, 1}};
    EXPECT_EQ("join_segment_envelopes: a piece names index 5 of 3", message([&] {
                  hidden_lines::join_segment_envelopes(stray, {}, ok.data(), ok.data(), ok.data(),
                                                       ok.data(), 3, Side::upper);
              }));
    EXPECT_EQ("segment_piece_at: x is NaN",
              message([&] { hidden_lines::segment_piece_at(stray, NAN); }));
    EXPECT_EQ("evaluate_segments: x at index 1 is NaN", message([&] {
                  hidden_lines::evaluate_segments(stray, std::vector<double>{0, NAN});
              }));
}

TEST(SegmentEnvelope, AskedAtAnyXAnswersItsPieceOrAGap) {
    // Pieces [0, 1] and [1, 3] of segments 0 and 1, a gap, then [4, 5] of segment 2.
    const std::vector<GivenSegment> segments{{0, 0, 1, 1}, {1, 1, 3, 0.1}, {4, 1, 5, 2}};
    const std::vector<SegmentPiece> pieces = envelope(segments, Side::upper);
    ASSERT_EQ(3u, pieces.size());
    // Holds both ends of every piece, the shared end at 1, a point in the gap and points beyond
    // either side.
    const std::vector<double> xs{-1, 0, 0.5, 1, 2, 3, 3.5, 4, 5, 6, INFINITY};
    const hidden_lines::Evaluation answers = hidden_lines::evaluate_segments(pieces, xs);
    const std::size_t none = hidden_lines::no_segment;
    // Pieces include both of their ends: 3 and 5 still belong to the pieces that end there. At x =
    // 1, where two pieces meet, the right one answers.
    EXPECT_EQ((std::vector<std::size_t>{none, 0, 0, 1, 1, 1, none, 2, 2, none, none}),
              answers.index);
    // Segment 1 falls from 1 to 0.1 over a width of 2, so at x = 2 it is halfway, at 0.55. Where
    // there is no piece the height is NaN.
    const std::vector<double> heights{NAN, 0, 0.5, 1, 0.55, 0.1, NAN, 1, 2, NAN, NAN};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // NaN is unequal even to itself, so a gap is accepted by testing that both values are NaN.
        EXPECT_TRUE(identical(heights[i], answers.y[i]) ||
                    (std::isnan(heights[i]) && std::isnan(answers.y[i])))
            << "x " << xs[i] << ": " << answers.y[i];
        // The single lookup returns null in a gap where the batch gives no_segment; mapping one to
        // the other lets both be held to the same answer.
        const SegmentPiece *piece = hidden_lines::segment_piece_at(pieces, xs[i]);
        EXPECT_EQ(answers.index[i], piece ? piece->index : none);
    }
}

} // namespace
