// The machine formats of a large envelope, formatted on several threads against one.
#include "report/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using hidden_lines::Piece;

// Pieces of numbers of every magnitude, enough for many rounds of every thread.
std::vector<Piece> many_pieces() {
    // The fixed seed gives the same pieces on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<Piece> pieces;
    double from = -INFINITY;
    for (std::size_t i = 0; i < 300000; ++i) {
        // Each piece starts where the one before ended, so together they cover the whole x axis:
        // the first ends at -1e6, the second at -999992.75, and the last runs from 1174985.5 to
        // infinity.
        const double to = i + 1 == 300000 ? INFINITY : -1e6 + double(i) * 7.25;
        pieces.push_back({i * 3, std::ldexp(mantissa(random), exponent(random)),
                          std::ldexp(mantissa(random), exponent(random)), from, to});
        from = to;
    }
    return pieces;
}

// The samples as one block, then the empty block that ends them.
NextSamples once(const std::vector<Sample> &samples) {
    // Static because the function below returns a reference to it, which must stay valid after the
    // call.
    static const std::vector<Sample> none;
    // Holds the samples by reference, so the caller's vector must outlive it. Once the block is
    // given it yields only the empty one, so each write needs a fresh once().
    return [&samples, given = false]() mutable -> const std::vector<Sample> & {
        const bool first = !given;
        given = true;
        return first ? samples : none;
    };
}

template <class Write> std::string written(const Write &write) {
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

TEST(Formats, WriteTheSameBytesOnEveryNumberOfThreads) {
    const std::vector<Piece> pieces = many_pieces();
    const std::vector<Sample> samples = sample_envelope(pieces, {-1e300, 0.5, 3e6});
    const std::string csv = written([&] { write_csv(pieces, once(samples), 1); });
    const std::string json = written([&] { write_json(pieces.size(), pieces, once(samples), 1); });
    // Pins the start of both outputs, since two empty strings would also compare equal below.
    ASSERT_EQ(0u, csv.find("id,slope,intercept,from,to\n1,"));
    ASSERT_EQ(0u, json.find("{\"lines\": 300000, \"envelope\": [{\"id\": 1,"));
    for (const unsigned threads : {2u, 7u, 0u}) {
        EXPECT_EQ(csv, written([&] { write_csv(pieces, once(samples), threads); })) << threads;
        EXPECT_EQ(json, written([&] { write_json(pieces.size(), pieces, once(samples), threads); }))
            << threads;
    }
}

} // namespace
