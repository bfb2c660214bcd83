#include "entry.h"
#include "hidden_lines/envelope.h"
#include "join.h"
#include "presort.h"
#include "solver_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace {

using hidden_lines::Piece;
using hidden_lines::detail::Entries;
using hidden_lines::detail::Entry;

const unsigned thread_counts[] = {1, 2, 3, 8};

Entries entries_of(const std::vector<Given> &given) {
    Entries entries;
    for (const Given &g : given) {
        entries.push_back({g.slope, g.ycept, static_cast<std::size_t>(g.id)});
    }
    return entries;
}

// The ids of the lines that must stay: of each slope the highest, the earliest of equal ones,
// when the oracle finds it uppermost somewhere, at one point only included.
std::set<std::int32_t> must_stay(const std::vector<Given> &given) {
    std::vector<Given> sorted = given;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Given &a, const Given &b) {
        return a.slope < b.slope || (a.slope == b.slope && a.ycept > b.ycept);
    });
    std::vector<Given> distinct;
    for (const Given &g : sorted) {
        if (distinct.empty() || distinct.back().slope != g.slope) {
            distinct.push_back(g);
        }
    }
    std::set<std::int32_t> ids;
    for (const Visible &v : exact_solution(distinct)) {
        ids.insert(v.id);
    }
    return ids;
}

// "" when the entries kept are input entries, unchanged and each once, and hold every one that
// must stay; else the fault.
std::string drop_fault(const std::vector<Given> &given, const Entries &kept) {
    std::set<std::int32_t> seen;
    for (const Entry &entry : kept) {
        const Given &g = given.at(entry.index);
        if (!identical(g.slope, entry.slope) || !identical(g.ycept, entry.intercept) ||
            !seen.insert(g.id).second) {
            return "entry " + std::to_string(entry.index) + " is no input line or came twice";
        }
    }
    for (const std::int32_t id : must_stay(given)) {
        if (seen.count(id) == 0) {
            return "line " + std::to_string(id) + " is uppermost somewhere but was dropped";
        }
    }
    return "";
}

using Generator = std::function<std::vector<Given>(std::mt19937 &, std::size_t)>;

struct Shape {
    const char *name;
    Generator make;
};

// Lines through (0.7, 0.3) as nearly as doubles allow, one in 40, and lines through points
// below it, by as little as 1e-15.
std::vector<Given> through_one_point(std::mt19937 &random, std::size_t n) {
    std::uniform_real_distribution<double> slope(-10, 10), exponent(-15, -3);
    std::vector<Given> given;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = slope(random);
        const double below = i % 40 == 0 ? 0.0 : std::pow(10.0, exponent(random));
        given.push_back({static_cast<std::int32_t>(i), m, (0.3 - below) - m * 0.7});
    }
    return given;
}

// Pairs of lines of neighbouring slopes at both ends of the slopes, their intercepts a double
// apart, among random lines.
std::vector<Given> nearly_parallel_at_the_ends(std::mt19937 &random, std::size_t n) {
    std::uniform_real_distribution<double> slope(-1, 1), ycept(-1, 1);
    std::vector<Given> given;
    for (std::size_t i = 0; i < n; ++i) {
        double m = slope(random);
        double b = ycept(random);
        if (i % 50 == 0) {
            const double end = i % 100 == 0 ? -1.0 : 1.0;
            const int step = static_cast<int>(i / 100 % 4);
            m = end;
            for (int s = 0; s < step; ++s) {
                m = std::nextafter(m, 0.0);
            }
            b = std::nextafter(1.0, step % 2 == 0 ? 2.0 : 0.0);
        }
        given.push_back({static_cast<std::int32_t>(i), m, b});
    }
    return given;
}

// Slopes and intercepts of every magnitude and sign, zeros of both signs among them.
std::vector<Given> mixed_magnitudes(std::mt19937 &random, std::size_t n) {
    std::uniform_int_distribution<int> exponent(-1000, 1000), sign(0, 1), zero(0, 40);
    std::uniform_real_distribution<double> mantissa(0.5, 1);
    const auto value = [&] {
        if (zero(random) == 0) {
            return sign(random) ? 0.0 : -0.0;
        }
        const double v = std::ldexp(mantissa(random), exponent(random));
        return sign(random) ? v : -v;
    };
    std::vector<Given> given;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = value();
        given.push_back({static_cast<std::int32_t>(i), m, value()});
    }
    return given;
}

// Many lines of the least and of the greatest slope, some of them equal, among random lines
// of small integers.
std::vector<Given> repeated_slopes_at_the_ends(std::mt19937 &random, std::size_t n) {
    std::uniform_int_distribution<int> slope(-20, 20), ycept(-30, 30), end(0, 9);
    std::vector<Given> given;
    for (std::size_t i = 0; i < n; ++i) {
        const int e = end(random);
        const int m = e == 0 ? -21 : e == 1 ? 21 : slope(random);
        given.push_back({static_cast<std::int32_t>(i), double(m), double(ycept(random) / 4)});
    }
    return given;
}

// A shape with every slope times 2^m_exponent and every intercept times 2^b_exponent, rounded
// where that underflows: all tiny, subnormal or near the largest double.
Generator scaled(Generator make, int m_exponent, int b_exponent) {
    return [=](std::mt19937 &random, std::size_t n) {
        std::vector<Given> given = make(random, n);
        for (Given &g : given) {
            g.slope = std::ldexp(g.slope, m_exponent);
            g.ycept = std::ldexp(g.ycept, b_exponent);
        }
        return given;
    };
}

const Shape shapes[] = {
    {"through_one_point_tiny", scaled(through_one_point, -1000, -1000)},
    {"through_one_point_near_the_largest", scaled(through_one_point, 1020, 1020)},
    {"nearly_parallel_at_the_ends_subnormal", scaled(nearly_parallel_at_the_ends, 0, -1060)},
    {"through_one_point", through_one_point},
    {"nearly_parallel_at_the_ends", nearly_parallel_at_the_ends},
    {"mixed_magnitudes", mixed_magnitudes},
    {"repeated_slopes_at_the_ends", repeated_slopes_at_the_ends},
};

void PrintTo(const Shape &shape, std::ostream *out) {
    *out << shape.name;
}

class Fooling : public ::testing::TestWithParam<Shape> {};

// Small inputs, whose sample is the whole input, against the exact oracle.
TEST_P(Fooling, DropsOnlyLinesUppermostNowhere) {
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Given> given = GetParam().make(random, 2 + trial);
        for (const unsigned threads : {1u, 3u}) {
            Entries entries = entries_of(given);
            hidden_lines::detail::drop_surely_hidden(entries, threads);
            ASSERT_EQ("", drop_fault(given, entries)) << "trial " << trial;
        }
    }
}

// The envelope of lines, cut into parts too small to drop lines before sorting: the envelope
// of the parts' envelopes.
std::vector<Piece> envelope_in_parts(const std::vector<Given> &given) {
    std::vector<double> slopes, intercepts;
    std::vector<std::size_t> ids;
    std::vector<Piece> envelope;
    for (std::size_t from = 0; from < given.size(); from += 5000) {
        slopes.clear();
        intercepts.clear();
        std::vector<std::size_t> part_ids;
        for (const Piece &piece : envelope) {
            slopes.push_back(piece.slope);
            intercepts.push_back(piece.intercept);
            part_ids.push_back(piece.index);
        }
        for (std::size_t i = from; i < std::min(given.size(), from + 5000); ++i) {
            slopes.push_back(given[i].slope);
            intercepts.push_back(given[i].ycept);
            part_ids.push_back(i);
        }
        envelope = hidden_lines::upper_envelope(slopes, intercepts);
        for (Piece &piece : envelope) {
            piece.index = part_ids[piece.index];
        }
    }
    return envelope;
}

std::string pieces_difference(const std::vector<Piece> &expected,
                              const std::vector<Piece> &actual) {
    if (expected.size() != actual.size()) {
        return std::to_string(expected.size()) + " pieces expected, " +
               std::to_string(actual.size()) + " found";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Piece &e = expected[i];
        const Piece &a = actual[i];
        if (e.index != a.index || !identical(e.slope, a.slope) ||
            !identical(e.intercept, a.intercept) || !identical(e.from, a.from) ||
            !identical(e.to, a.to)) {
            return "piece " + std::to_string(i) + " differs";
        }
    }
    return "";
}

// Inputs large enough to drop lines before sorting, and to do it on eight threads: the same
// envelope, bit for bit, as without, and the same entries kept on every number of threads.
TEST_P(Fooling, LargeInputsKeepTheirEnvelopeOnEveryNumberOfThreads) {
    std::mt19937 random(20261226);
    const std::vector<Given> given = GetParam().make(random, 270000);
    std::vector<double> slopes, intercepts;
    for (const Given &g : given) {
        slopes.push_back(g.slope);
        intercepts.push_back(g.ycept);
    }
    EXPECT_EQ("", pieces_difference(envelope_in_parts(given),
                                    hidden_lines::upper_envelope(slopes, intercepts)));
    const hidden_lines::detail::Lines lines{slopes.data(), intercepts.data(), slopes.size(),
                                            hidden_lines::Side::upper};
    const Entries once = hidden_lines::detail::less_surely_hidden(lines, 1).entries;
    EXPECT_LT(once.size(), given.size() / 2) << "too few dropped to test the dropping";
    for (const unsigned threads : thread_counts) {
        const Entries entries = hidden_lines::detail::less_surely_hidden(lines, threads).entries;
        ASSERT_EQ(once.size(), entries.size()) << threads << " threads";
        for (std::size_t i = 0; i < once.size(); ++i) {
            ASSERT_EQ(once[i].index, entries[i].index) << threads << " threads, entry " << i;
        }
    }
}

// Two envelopes joined against the envelope of all their lines, on both sides, cut at several
// places: the same pieces, bit for bit.
TEST_P(Fooling, JoinedEnvelopesAreTheEnvelopeOfAllTheLines) {
    std::mt19937 random(20261228);
    const std::vector<Given> given = GetParam().make(random, 3000);
    const Lines lines = lines_of(given);
    for (const double sign : {1.0, -1.0}) {
        const hidden_lines::Side side =
            sign > 0 ? hidden_lines::Side::upper : hidden_lines::Side::lower;
        const auto envelope = [&](std::size_t from, std::size_t to) {
            const std::vector<double> s(lines.slopes.begin() + from, lines.slopes.begin() + to);
            const std::vector<double> i(lines.intercepts.begin() + from,
                                        lines.intercepts.begin() + to);
            std::vector<Piece> pieces =
                sign > 0 ? hidden_lines::upper_envelope(s, i) : hidden_lines::lower_envelope(s, i);
            for (Piece &piece : pieces) {
                piece.index += from;
            }
            return pieces;
        };
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{1500}}) {
            EXPECT_EQ("",
                      pieces_difference(envelope(0, given.size()),
                                        hidden_lines::detail::join_envelopes(
                                            envelope(0, cut), envelope(cut, given.size()), side)))
                << "sign " << sign << ", cut at " << cut;
        }
        const std::vector<std::size_t> cuts{0, 1, 1000, 1001, 2500, given.size()};
        for (const unsigned threads : {1u, 3u}) {
            std::vector<std::vector<Piece>> envelopes;
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
                envelopes.push_back(envelope(cuts[k], cuts[k + 1]));
            }
            EXPECT_EQ("", pieces_difference(envelope(0, given.size()),
                                            hidden_lines::detail::envelope_of_envelopes(
                                                envelopes, side, threads)))
                << "sign " << sign << ", threads " << threads;
        }
    }
}

// A line that the envelope of the lines before it hides is on no piece of the envelope of all.
TEST_P(Fooling, LinesTheSieveHidesAreOnNoPiece) {
    std::mt19937 random(20261229);
    const std::vector<Given> given = GetParam().make(random, 3000);
    const Lines lines = lines_of(given);
    const double *slopes = lines.slopes.data();
    const double *intercepts = lines.intercepts.data();
    const std::size_t before = given.size() / 3;
    for (const double sign : {1.0, -1.0}) {
        const hidden_lines::Side side =
            sign > 0 ? hidden_lines::Side::upper : hidden_lines::Side::lower;
        const auto envelope = [&](std::size_t count) {
            return sign > 0 ? hidden_lines::upper_envelope(slopes, intercepts, count)
                            : hidden_lines::lower_envelope(slopes, intercepts, count);
        };
        const hidden_lines::detail::EnvelopeSieve sieve(envelope(before), side);
        std::vector<bool> on_a_piece(given.size());
        for (const Piece &piece : envelope(given.size())) {
            on_a_piece[piece.index] = true;
        }
        std::size_t hidden = 0;
        for (std::size_t i = before; i < given.size(); ++i) {
            if (sieve.hides(slopes[i], intercepts[i])) {
                ++hidden;
                EXPECT_FALSE(on_a_piece[i]) << "sign " << sign << ", line " << i;
            }
        }
        EXPECT_GT(hidden, 0u) << "sign " << sign;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Fooling, ::testing::ValuesIn(shapes),
                         [](const auto &instance) { return std::string(instance.param.name); });

// The sort on several threads against one, with few slopes, so that most are repeated, and with
// many.
TEST(SortBySlope, GivesTheOrderOfSlopeThenIndexOnEveryNumberOfThreads) {
    std::mt19937 random(20261227);
    for (const int slopes : {3, 1000000}) {
        std::uniform_int_distribution<int> slope(0, slopes);
        Entries entries;
        for (std::size_t i = 0; i < 300000; ++i) {
            const double m = slope(random) == 0 ? -0.0 : slope(random);
            entries.push_back({m, 0, i});
        }
        std::shuffle(entries.begin(), entries.end(), random);
        Entries expected = entries;
        std::sort(expected.begin(), expected.end(), [](const Entry &a, const Entry &b) {
            return a.slope < b.slope || (a.slope == b.slope && a.index < b.index);
        });
        for (const unsigned threads : thread_counts) {
            Entries sorted = entries;
            hidden_lines::detail::sort_by_slope(sorted, threads);
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                ASSERT_EQ(expected[i].index, sorted[i].index) << threads << " threads, " << i;
                ASSERT_TRUE(identical(expected[i].slope, sorted[i].slope));
            }
        }
    }
}

} // namespace
