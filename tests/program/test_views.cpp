// The numbers that the envelope view hands gnuplot: the real gnuplot reads each back as the
// double it was made from.

#include "report/views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What gnuplot prints for each number of the script, one a line, with 17 significant digits.
std::vector<std::string> printed_by_gnuplot(const std::vector<std::string> &numbers) {
    const std::string script = std::filesystem::temp_directory_path().string() + "/test_views_" +
                               std::to_string(getpid()) + ".gp";
    {
        std::ofstream out(script);
        out << "set print \"-\"\n";
        for (const std::string &number : numbers) {
            out << "print sprintf(\"%.17g\", " << number << ")\n";
        }
    }
    std::vector<std::string> printed;
    if (FILE *gnuplot = popen(("/usr/bin/gnuplot " + script + " 2>&1").c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, gnuplot) != nullptr) {
            printed.emplace_back(line, std::strcspn(line, "\n"));
        }
        pclose(gnuplot);
    }
    std::filesystem::remove(script);
    return printed;
}

TEST(GnuplotNumbers, GnuplotReadsBackTheSameDouble) {
    const double largest = std::numeric_limits<double>::max();
    // Fractions, the ends of the doubles, and integers that gnuplot would read as its own
    // 64-bit integers or that overflow them.
    const std::vector<double> values = {0.1,
                                        -1.0 / 3,
                                        0.1 + 0.2,
                                        3,
                                        -0.0,
                                        1e300,
                                        largest,
                                        -largest,
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::min(),
                                        123456789012345.6,
                                        9007199254740992.0,
                                        123456789012345680.0,
                                        1e19,
                                        -9.3e18,
                                        1e22};
    std::vector<std::string> texts;
    for (const double value : values) {
        texts.emplace_back();
        append_gnuplot_number(texts.back(), value);
    }
    const std::vector<std::string> printed = printed_by_gnuplot(texts);
    ASSERT_EQ(printed.size(), values.size())
        << "gnuplot printed: " << ::testing::PrintToString(printed);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double read = std::strtod(printed[i].c_str(), nullptr);
        EXPECT_TRUE(read == values[i] && std::signbit(read) == std::signbit(values[i]))
            << texts[i] << " was read by gnuplot as " << printed[i];
    }
}

// The pieces of lines crossing at the breakpoints given, in order, the outer ends infinite.
std::vector<hidden_lines::Piece> pieces_between(const std::vector<double> &breakpoints) {
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<hidden_lines::Piece> pieces;
    for (std::size_t i = 0; i <= breakpoints.size(); ++i) {
        pieces.push_back({i, static_cast<double>(i), 0, i == 0 ? -infinity : breakpoints[i - 1],
                          i == breakpoints.size() ? infinity : breakpoints[i]});
    }
    return pieces;
}

// The x axis turns symmetric log where the breakpoints crowd about 0 between far ones, and on
// it every inner piece is wider than a few of the panel's 530 pixels; breakpoints spread
// evenly keep the linear axis.
TEST(SymmetricLogAxis, GivesCrowdedPiecesRoomAndLeavesEvenOnesLinear) {
    const std::vector<double> crowded = {-9e5,  -0.035, -0.025, -0.015, -0.005,
                                         0.005, 0.015,  0.025,  0.035,  9e5};
    const AxisRange x{-1.08e6, 1.08e6};
    const double s = symlog_scale(pieces_between(crowded), x);
    ASSERT_GT(s, 0);
    const double pixels = 530 / (std::asinh(x.to / s) - std::asinh(x.from / s));
    for (std::size_t i = 1; i < crowded.size(); ++i) {
        EXPECT_GE((std::asinh(crowded[i] / s) - std::asinh(crowded[i - 1] / s)) * pixels, 4)
            << "the piece from " << crowded[i - 1] << " with s = " << s;
    }
    EXPECT_EQ(symlog_scale(pieces_between({-3, -1, 1, 3}), {-4, 4}), 0);
}

} // namespace
