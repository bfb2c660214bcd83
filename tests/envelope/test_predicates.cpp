// The solver's exact steps against the exact oracle, on many random pairs and triples of lines
// of nearly degenerate kinds: the test that drops a line, the fast chord test that may only
// drop lines the exact test drops, and the rounded crossing.
#include "predicates.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace {

using test_support::case_name;
using test_support::NamedCase;

using hidden_lines::detail::Chord;
using hidden_lines::detail::crossing;
using hidden_lines::detail::Dual;
using hidden_lines::detail::hidden_between;
using hidden_lines::detail::Magnitudes;
using hidden_lines::detail::Scale;
using test_support::any_magnitude;
using test_support::Random;
using test_support::uniform;

// Lines through one point, each intercept moved by up to two doubles.
std::vector<Dual> through_a_point(Random &random, int count) {
    const double x0 = uniform(random, -100, 100);
    const double y0 = uniform(random, -100, 100);
    std::vector<Dual> lines;
    for (int i = 0; i < count; ++i) {
        const double m = any_magnitude(random, -3, 3);
        double b = y0 - m * x0;
        for (int n = static_cast<int>(random() % 5) - 2; n != 0; n += n > 0 ? -1 : 1) {
            b = std::nextafter(b, n > 0 ? MAX : -MAX);
        }
        lines.push_back({m, b});
    }
    return lines;
}

std::vector<Dual> extreme_magnitudes(Random &random, int count) {
    std::vector<Dual> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back({any_magnitude(random, -323, 308.25), any_magnitude(random, -323, 308.25)});
    }
    return lines;
}

// Lines of distinct slopes by increasing slope, or fewer when slopes repeat.
std::vector<Dual> sorted(std::vector<Dual> lines) {
    std::sort(lines.begin(), lines.end(), [](const Dual &a, const Dual &b) { return a.m < b.m; });
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [](const Dual &a, const Dual &b) { return a.m == b.m; }),
                lines.end());
    return lines;
}

std::vector<Given> given_of(const std::vector<Dual> &lines) {
    std::vector<Given> given;
    for (const Dual &line : lines) {
        given.push_back({static_cast<std::int32_t>(given.size() + 1), line.m, line.b});
    }
    return given;
}

std::string text_of(const std::vector<Dual> &lines) {
    std::ostringstream out;
    out.precision(17);
    for (const Dual &line : lines) {
        out << line.m << "," << line.b << "\n";
    }
    return out.str();
}

using Shape = std::vector<Dual> (*)(Random &, int);

struct StepCase : NamedCase {
    Shape make;
};

const StepCase step_cases[] = {
    {"through_a_point", through_a_point},
    {"extreme_magnitudes", extreme_magnitudes},
};

class ExactSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ExactSteps, DropKeepAndRoundAsExactArithmetic) {
    Random random(20240919);
    for (int round = 0; round < 20000; ++round) {
        const std::vector<Dual> three = sorted(GetParam().make(random, 3));
        if (three.size() != 3) {
            continue;
        }
        const Dual &p = three[0];
        const Dual &t = three[1];
        const Dual &q = three[2];
        const std::vector<Visible> exact = exact_solution(given_of(three));
        const bool hidden = exact.size() == 2;
        ASSERT_EQ(hidden, hidden_between(p, t, q)) << text_of(three);
        const Chord chord(p, q);
        if (t.b < chord.bound(t)) {
            ASSERT_TRUE(hidden) << text_of(three);
        } else if (t.b >= chord.bound(t) + chord.band()) {
            ASSERT_FALSE(hidden) << text_of(three);
        }
        // exact_solution takes two lines alone for neighbours; had the lines between them been
        // dropped, a zero between equal intercepts would be positive.
        const double as_neighbours = exact_solution(given_of({p, q}))[0].end;
        for (const bool neighbours : {true, false}) {
            const double expected = neighbours || p.b != q.b ? as_neighbours : 0.0;
            const double x = crossing(p, q, neighbours);
            ASSERT_TRUE(identical(expected, x))
                << text_of({p, q}) << "expected " << expected << ", not " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExactSteps, ::testing::ValuesIn(step_cases), case_name);

// Lines through one point within ulps, every value times 2^-1000 or 2^1000.
std::vector<Dual> through_a_point_scaled(Random &random, int count) {
    const int exponent = random() % 2 == 0 ? -1000 : 1000;
    std::vector<Dual> lines = through_a_point(random, count);
    for (Dual &line : lines) {
        line = {std::ldexp(line.m, exponent), std::ldexp(line.b, exponent)};
    }
    return lines;
}

const StepCase scaled_cases[] = {
    {"through_a_point", through_a_point},
    {"through_a_point_scaled", through_a_point_scaled},
    {"extreme_magnitudes", extreme_magnitudes},
};

class ScaledSteps : public ::testing::TestWithParam<StepCase> {};

// Slopes and intercepts times powers of two drawn at random.
Scale any_scale(Random &random) {
    std::uniform_int_distribution<int> shift(-1000, 1000);
    const int m_shift = shift(random);
    return Scale(m_shift, shift(random));
}

// The scale of three lines, or one drawn at random for lines of moderate size, where it takes
// them exactly, changes no decision and no rounded crossing that it gives back.
TEST_P(ScaledSteps, DecideAndRoundAsTheLinesUnscaled) {
    Random random(20261230);
    int scaled = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::vector<Dual> three = sorted(GetParam().make(random, 3));
        if (three.size() != 3) {
            continue;
        }
        Magnitudes seen;
        for (const Dual &line : three) {
            seen.add(line);
        }
        const Scale scale = !seen.scale().identity() ? seen.scale() : any_scale(random);
        const Dual p = scale.of(three[0]), t = scale.of(three[1]), q = scale.of(three[2]);
        if (!scale.exact(three[0], p) || !scale.exact(three[1], t) || !scale.exact(three[2], q)) {
            continue;
        }
        ++scaled;
        ASSERT_EQ(hidden_between(three[0], three[1], three[2]), hidden_between(p, t, q))
            << text_of(three);
        for (const bool neighbours : {true, false}) {
            const double back = scale.crossing_back(crossing(p, q, neighbours));
            const double x = crossing(three[0], three[2], neighbours);
            ASSERT_TRUE(std::isnan(back) || identical(x, back))
                << text_of(three) << "expected " << x << ", not " << back;
        }
    }
    EXPECT_GT(scaled, 1000);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScaledSteps, ::testing::ValuesIn(scaled_cases), case_name);

// A scale is exact only where no value overflows and no bit is lost to an underflow.
TEST(Scale, IsExactOnlyWithoutOverflowOrLostBits) {
    const double least = std::numeric_limits<double>::denorm_min();
    EXPECT_TRUE(Scale(1000, 1000).exact({1, 3 * least}, Scale(1000, 1000).of({1, 3 * least})));
    EXPECT_FALSE(Scale(0, 1).exact({1, MAX}, Scale(0, 1).of({1, MAX})));
    EXPECT_FALSE(Scale(0, -1).exact({1, 3 * least}, Scale(0, -1).of({1, 3 * least})));
    EXPECT_TRUE(Scale(0, -1).exact({1, 2 * least}, Scale(0, -1).of({1, 2 * least})));
    EXPECT_TRUE(std::isnan(Scale(0, 1000).crossing_back(0x1p-100)));
    EXPECT_TRUE(std::isnan(Scale(0, 0).crossing_back(0.0)));
    EXPECT_EQ(0x1p900, Scale(0, -1000).crossing_back(0x1p-100));
}

} // namespace
