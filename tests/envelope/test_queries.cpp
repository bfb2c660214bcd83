#include "hidden_lines/envelope.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using hidden_lines::DynamicEnvelope;
using hidden_lines::Piece;
using test_support::piece_difference;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiny = std::numeric_limits<double>::denorm_min();

// slope * x + intercept, exact in 4000 bits, rounded once to the nearest double, subnormals
// and overflow included, by MPFR.
double rounded_value(double slope, double x, double intercept) {
    mpfr_t m, product, sum, result;
    mpfr_inits2(4000, m, product, sum, nullptr);
    mpfr_set_d(m, slope, MPFR_RNDN);
    mpfr_mul_d(product, m, x, MPFR_RNDN);
    mpfr_add_d(sum, product, intercept, MPFR_RNDN);
    const mpfr_exp_t old_min = mpfr_get_emin();
    const mpfr_exp_t old_max = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_init2(result, 53);
    const int ternary = mpfr_set(result, sum, MPFR_RNDN);
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    const double y = mpfr_get_d(result, MPFR_RNDN);
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    mpfr_clears(m, product, sum, result, nullptr);
    return y;
}

// Lines of a shape that tests the exact decisions, drawn one at a time.
using LineShape = std::function<Given(std::mt19937 &)>;

struct Shape {
    const char *name;
    LineShape line;
};

void PrintTo(const Shape &s, std::ostream *out) {
    *out << s.name;
}

// Small integers: slopes repeat, lines coincide, many meet in one point.
Given crowded(std::mt19937 &random) {
    std::uniform_int_distribution<int> slope(-4, 4), ycept(-6, 6);
    return {0, double(slope(random)), double(ycept(random))};
}

// Most lines through the point (0.1, 0.3) as doubles round it, a few anywhere.
Given through_one_point(std::mt19937 &random) {
    std::uniform_int_distribution<int> slope(-20, 20), side(0, 3);
    const double m = slope(random) / 7.0;
    return {0, m, side(random) == 0 ? double(slope(random)) : 0.3 - m * 0.1};
}

// Slopes a few units in the last place apart, intercepts of every size.
Given nearly_parallel(std::mt19937 &random) {
    std::uniform_int_distribution<int> ulps(0, 6), ycept(-3, 3), scale(-40, 40);
    double m = 1.0;
    for (int i = ulps(random); i > 0; --i) {
        m = std::nextafter(m, 2.0);
    }
    return {0, m, ycept(random) * std::ldexp(1.0, scale(random))};
}

// Slopes and intercepts from 1e-300 to 1e300, of both signs.
Given mixed_magnitudes(std::mt19937 &random) {
    std::uniform_int_distribution<int> exponent(-1000, 1000), sign(0, 1), digits(1, 9);
    const auto value = [&] {
        return (sign(random) ? -1 : 1) * digits(random) * std::ldexp(1.0, exponent(random));
    };
    return {0, value(), value()};
}

const Shape shapes[] = {{"crowded", crowded},
                        {"through_one_point", through_one_point},
                        {"nearly_parallel", nearly_parallel},
                        {"mixed_magnitudes", mixed_magnitudes}};

// Values of x worth asking about an envelope: every breakpoint and its two neighbours, a
// point inside every piece, both infinities and both largest doubles, subnormals and zeros.
std::vector<double> probes(const std::vector<Piece> &envelope) {
    std::vector<double> xs = {-inf, inf,   -MAX,   MAX,     0.0,   -0.0,
                              tiny, -tiny, 1e-310, -2e-308, 1e300, -1e300};
    for (const Piece &piece : envelope) {
        if (std::isfinite(piece.to)) {
            xs.insert(xs.end(),
                      {piece.to, std::nextafter(piece.to, -inf), std::nextafter(piece.to, inf)});
        }
        if (std::isfinite(piece.from) && std::isfinite(piece.to)) {
            xs.push_back(piece.from / 2 + piece.to / 2);
        }
    }
    return xs;
}

// "" when every answer of evaluate is the piece piece_at finds and the exactly rounded value of
// its line, the outer ones at the infinities as the line's limit; else the first fault.
std::string evaluation_fault(const std::vector<Piece> &envelope, const std::vector<double> &xs,
                             const hidden_lines::Evaluation &answers) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        const Piece &piece = *hidden_lines::piece_at(envelope, x);
        const double expected = std::isinf(x)
                                    ? (piece.slope == 0 ? piece.intercept : piece.slope * x)
                                    : rounded_value(piece.slope, x, piece.intercept);
        if (answers.index[i] != piece.index || !identical(answers.y[i], expected)) {
            return "at x = " + std::to_string(x) + " (xs[" + std::to_string(i) + "]): index " +
                   std::to_string(answers.index[i]) + " and y " + std::to_string(answers.y[i]) +
                   ", expected " + std::to_string(piece.index) + " and " + std::to_string(expected);
        }
    }
    return "";
}

class EvaluateShapes : public ::testing::TestWithParam<Shape> {};

// Sorted, in reverse and shuffled, each on one thread and on four with the batch repeated so
// that every thread gets a share.
TEST_P(EvaluateShapes, AnswersAsPieceAtWithCorrectlyRoundedValues) {
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Given> given(1 + random() % 40);
        for (Given &g : given) {
            g = GetParam().line(random);
        }
        const Lines lines = lines_of(given);
        for (const auto &envelope :
             {hidden_lines::upper_envelope(lines.slopes, lines.intercepts),
              hidden_lines::lower_envelope(lines.slopes, lines.intercepts)}) {
            std::vector<double> xs = probes(envelope);
            std::sort(xs.begin(), xs.end());
            ASSERT_EQ("", evaluation_fault(envelope, xs, hidden_lines::evaluate(envelope, xs, 1)));
            std::reverse(xs.begin(), xs.end());
            ASSERT_EQ("", evaluation_fault(envelope, xs, hidden_lines::evaluate(envelope, xs, 1)));
            if (trial % 10 != 0) {
                continue;
            }
            std::vector<double> many;
            while (many.size() < (std::size_t{1} << 18)) {
                std::shuffle(xs.begin(), xs.end(), random);
                many.insert(many.end(), xs.begin(), xs.end());
            }
            const hidden_lines::Evaluation on_one = hidden_lines::evaluate(envelope, many, 1);
            const hidden_lines::Evaluation on_four = hidden_lines::evaluate(envelope, many, 4);
            ASSERT_TRUE(std::equal(on_one.y.begin(), on_one.y.end(), on_four.y.begin(), identical));
            ASSERT_EQ("", evaluation_fault(envelope, xs, hidden_lines::evaluate(envelope, xs, 1)));
            ASSERT_EQ(on_one.index, on_four.index);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvaluateShapes, ::testing::ValuesIn(shapes),
                         [](const auto &instance) { return std::string(instance.param.name); });

// The message of the std::invalid_argument that a call throws, or "" when it throws none.
std::string invalid_argument_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const std::invalid_argument &e) {
        return e.what();
    }
    return "";
}

TEST(Evaluate, RefusesNaNAndAnEmptyEnvelopeNamingTheIndex) {
    const std::vector<Piece> envelope = hidden_lines::upper_envelope({0, 1}, {0, 0});
    const double nan = std::nan("");
    EXPECT_EQ("evaluate: xs[2] is NaN", invalid_argument_of([&] {
                  hidden_lines::evaluate(envelope, {1, 2, nan, 0});
              }));
    std::vector<double> many(300000, 1.0);
    many[200001] = nan;
    many[250000] = nan;
    EXPECT_EQ("evaluate: xs[200001] is NaN",
              invalid_argument_of([&] { hidden_lines::evaluate(envelope, many, 4); }));
    EXPECT_EQ("evaluate: the envelope has no piece to hold xs[0]",
              invalid_argument_of([&] { hidden_lines::evaluate({}, {1.0}); }));
    EXPECT_TRUE(hidden_lines::evaluate({}, {}).index.empty());
}

TEST(Evaluate, GivesTheInterceptOfAHorizontalOuterLineAtTheInfinities) {
    const std::vector<Piece> envelope = hidden_lines::upper_envelope({0, 1}, {5, 0});
    const hidden_lines::Evaluation answers = hidden_lines::evaluate(envelope, {-inf, inf});
    EXPECT_EQ((std::vector<std::size_t>{0, 1}), answers.index);
    EXPECT_EQ((std::vector<double>{5, inf}), answers.y);
}

// A sorted batch that skips many pieces between two values of x, and one that ends in +inf.
TEST(Evaluate, WalksPastManyPiecesBetweenTwoValues) {
    Lines lines;
    for (int i = 0; i < 1000; ++i) {
        lines.slopes.push_back(i);
        lines.intercepts.push_back(-0.5 * i * i);
    }
    const std::vector<Piece> envelope =
        hidden_lines::upper_envelope(lines.slopes, lines.intercepts);
    std::vector<double> xs;
    for (std::size_t i = 0; i + 1 < envelope.size(); i += 37) {
        xs.insert(xs.end(), {envelope[i].to, envelope[i].to + 0.25});
    }
    xs.push_back(inf);
    ASSERT_EQ("", evaluation_fault(envelope, xs, hidden_lines::evaluate(envelope, xs, 1)));
}

// The pieces of the lines a DynamicEnvelope holds, as the static API gives them: the lines
// listed by id, each piece's index turned into the id.
std::vector<Piece> static_pieces(const std::vector<std::size_t> &ids, const Lines &lines,
                                 DynamicEnvelope::Side side) {
    std::vector<Piece> envelope =
        side == DynamicEnvelope::Side::upper
            ? hidden_lines::upper_envelope(lines.slopes, lines.intercepts)
            : hidden_lines::lower_envelope(lines.slopes, lines.intercepts);
    for (Piece &piece : envelope) {
        piece.index = ids[piece.index];
    }
    return envelope;
}

struct DynamicCase {
    Shape shape;
    DynamicEnvelope::Side side;
};

void PrintTo(const DynamicCase &c, std::ostream *out) {
    *out << c.shape.name << (c.side == DynamicEnvelope::Side::upper ? "_upper" : "_lower");
}

class DynamicSequences : public ::testing::TestWithParam<DynamicCase> {};

// Brings an empty envelope to the tree of envelopes and takes every line away again: 40 lines
// between two, hidden by a line above them all that is then erased, too many to bring back by
// looking at each.
void move_to_tree(DynamicEnvelope &dynamic, DynamicEnvelope::Side side) {
    const double sign = side == DynamicEnvelope::Side::upper ? 1 : -1;
    std::vector<std::size_t> ids = {dynamic.insert(-1, 0), dynamic.insert(1, 0)};
    for (int i = 1; i < 41; ++i) {
        ids.push_back(dynamic.insert(i / 41.0 - 0.5, -sign));
    }
    dynamic.erase(dynamic.insert(0, sign));
    for (const std::size_t id : ids) {
        dynamic.erase(id);
    }
}

// Random inserts, erases and questions, every other sequence in the tree of envelopes; after
// every step the pieces are those of the static API for the lines held, at() answers as
// evaluate does on them, and at the end of each sequence the pieces are the exact oracle's.
TEST_P(DynamicSequences, MatchTheStaticEnvelopeAfterEveryStep) {
    const DynamicCase &c = GetParam();
    std::mt19937 random(20261226);
    for (int trial = 0; trial < 60; ++trial) {
        DynamicEnvelope dynamic(c.side);
        if (trial % 2 == 1) {
            move_to_tree(dynamic, c.side);
        }
        std::vector<std::size_t> ids;
        std::vector<Given> given;
        const int steps = 1 + static_cast<int>(random() % 60);
        for (int step = 0; step < steps; ++step) {
            if (given.empty() || random() % 3 != 0) {
                const Given line = c.shape.line(random);
                ids.push_back(dynamic.insert(line.slope, line.ycept));
                given.push_back(line);
            } else {
                const std::size_t gone = random() % ids.size();
                dynamic.erase(ids[gone]);
                ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(gone));
                given.erase(given.begin() + static_cast<std::ptrdiff_t>(gone));
            }
            ASSERT_EQ(given.size(), dynamic.size());
            const std::vector<Piece> pieces = dynamic.pieces();
            ASSERT_EQ("", piece_difference(static_pieces(ids, lines_of(given), c.side), pieces))
                << "trial " << trial << " step " << step;
            if (pieces.empty()) {
                continue;
            }
            const std::vector<double> xs = probes(pieces);
            const hidden_lines::Evaluation answers = hidden_lines::evaluate(pieces, xs);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const DynamicEnvelope::Value value = dynamic.at(xs[i]);
                ASSERT_EQ(answers.index[i], value.id) << "x = " << xs[i];
                ASSERT_TRUE(identical(answers.y[i], value.y)) << "x = " << xs[i];
            }
        }
        if (c.side == DynamicEnvelope::Side::upper) {
            for (std::size_t i = 0; i < given.size(); ++i) {
                given[i].id = static_cast<std::int32_t>(ids[i]);
            }
            std::vector<Visible> pieces;
            for (const Piece &piece : dynamic.pieces()) {
                const auto open = [](double x) {
                    return std::isinf(x) ? std::copysign(MAX, x) : x;
                };
                pieces.push_back(
                    {static_cast<std::int32_t>(piece.index), open(piece.from), open(piece.to)});
            }
            std::vector<Visible> exact = exact_envelope(given);
            for (Visible &v : exact) {
                v.start = v.start == 0 ? 0.0 : v.start;
                v.end = v.end == 0 ? 0.0 : v.end;
            }
            ASSERT_EQ("", interval_difference(exact, pieces)) << "trial " << trial;
        }
    }
}

std::vector<DynamicCase> dynamic_cases() {
    std::vector<DynamicCase> cases;
    for (const Shape &shape : shapes) {
        cases.push_back({shape, DynamicEnvelope::Side::upper});
        cases.push_back({shape, DynamicEnvelope::Side::lower});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicSequences, ::testing::ValuesIn(dynamic_cases()), [](const auto &instance) {
        return std::string(instance.param.shape.name) +
               (instance.param.side == DynamicEnvelope::Side::upper ? "_upper" : "_lower");
    });

// Thousands of lines between two, hidden by a line above them all that is put in and erased
// again and again: each erase brings them all back, and the pieces are still those of the
// static envelope, on both sides.
TEST(DynamicEnvelope, BringsBackManyHiddenLinesAtEachErase) {
    for (const DynamicEnvelope::Side side :
         {DynamicEnvelope::Side::upper, DynamicEnvelope::Side::lower}) {
        const double sign = side == DynamicEnvelope::Side::upper ? 1 : -1;
        std::mt19937 random(20261227);
        std::uniform_real_distribution<double> slope(0.001, 0.999);
        DynamicEnvelope dynamic(side);
        std::vector<std::size_t> ids;
        std::vector<Given> given;
        const auto insert = [&](double m, double b) {
            ids.push_back(dynamic.insert(m, b));
            given.push_back({0, m, b});
        };
        insert(0, 0);
        insert(1, 0);
        for (int i = 0; i < 3000; ++i) {
            const double m = slope(random);
            insert(m, sign * (-1 - m * (1 - m)));
        }
        for (int round = 0; round < 20; ++round) {
            insert(0.5, sign * 1e6);
            ASSERT_EQ(3u, dynamic.pieces().size());
            dynamic.erase(ids.back());
            ids.pop_back();
            given.pop_back();
            const std::vector<Piece> pieces = dynamic.pieces();
            ASSERT_EQ("", piece_difference(static_pieces(ids, lines_of(given), side), pieces))
                << "round " << round;
            ASSERT_EQ(hidden_lines::evaluate(pieces, {0.25}).index[0], dynamic.at(0.25).id);
        }
    }
}

TEST(DynamicEnvelope, BringsBackTheEarliestOfEqualLinesAndTheHiddenOnes) {
    DynamicEnvelope dynamic;
    const std::size_t first = dynamic.insert(0, 1);
    const std::size_t second = dynamic.insert(0, 1);
    const std::size_t steep = dynamic.insert(1, 0);
    dynamic.insert(0.5, -0.5); // below where the first two meet the steep one
    EXPECT_EQ(first, dynamic.at(-10).id);
    dynamic.erase(first);
    EXPECT_EQ(second, dynamic.at(0).id);
    dynamic.erase(second);
    EXPECT_EQ(3u, dynamic.at(-10).id);
    EXPECT_EQ(steep, dynamic.at(10).id);
    EXPECT_EQ(2u, dynamic.size());
}

TEST(DynamicEnvelope, RefusesValuesThatAreNotFiniteAndIdsOfNoLine) {
    DynamicEnvelope dynamic;
    EXPECT_EQ("DynamicEnvelope::insert: the slope is NaN",
              invalid_argument_of([&] { dynamic.insert(std::nan(""), 0); }));
    EXPECT_EQ("DynamicEnvelope::insert: the intercept is -infinity",
              invalid_argument_of([&] { dynamic.insert(0, -inf); }));
    EXPECT_EQ(0u, dynamic.size());
    EXPECT_THROW(dynamic.at(0), std::out_of_range);
    const std::size_t id = dynamic.insert(1, 1);
    EXPECT_EQ("DynamicEnvelope::at: x is NaN",
              invalid_argument_of([&] { dynamic.at(std::nan("")); }));
    dynamic.erase(id);
    EXPECT_EQ("DynamicEnvelope::erase: no line of id 0 is held",
              invalid_argument_of([&] { dynamic.erase(id); }));
    EXPECT_EQ("DynamicEnvelope::erase: no line of id 7 is held",
              invalid_argument_of([&] { dynamic.erase(7); }));
    EXPECT_TRUE(dynamic.pieces().empty());
}

} // namespace
