/*
 * Pins down how a Line starts, draws its id, compares, crosses another line and takes new values.
 * Line::current_id is one counter shared by all lines, so the id test sets it before drawing from
 * it.
 */
#include "base/Line.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Line, StartsWithIdOneAndAnEmptyInterval) {
    const Line line(2.5, -1);
    EXPECT_EQ(1, line.get_id());
    EXPECT_EQ(2.5, line.get_slope());
    EXPECT_EQ(-1, line.get_ycept());
    EXPECT_EQ(0.0, line.get_vis_start());
    EXPECT_EQ(0.0, line.get_vis_end());
}

TEST(Line, SetIdHandsOutTheSharedCounterInTurn) {
    Line::current_id = 1;
    Line a(0, 0), b(0, 0), c(0, 0);
    a.set_id();
    b.set_id();
    c.set_id();
    EXPECT_EQ(1, a.get_id());
    EXPECT_EQ(2, b.get_id());
    EXPECT_EQ(3, c.get_id());
    EXPECT_EQ(4, Line::current_id);
    // Building a line draws nothing from the counter: it stands at 4 here, yet the new line has id
    // 1.
    EXPECT_EQ(1, Line(0, 0).get_id());
}

TEST(Line, ComparesBySlopeAlone) {
    const Line a(1, 0), b(1, 5), c(2, -100);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    const Line nan_line(std::nan(""), 0);
    EXPECT_FALSE(nan_line == nan_line);
    EXPECT_FALSE(nan_line < a);
    EXPECT_FALSE(a < nan_line);
}

TEST(Line, IntersectionSignOfZeroFollowsTheOperandOrder) {
    const Line rising(1, 0), falling(-1, 2);
    EXPECT_EQ(1.0, rising.get_isec(falling));
    EXPECT_EQ(1.0, falling.get_isec(rising));

    // Both lines pass through the origin, so they cross at zero. EXPECT_EQ takes -0.0 and 0.0 as
    // equal, so only the sign bit shows which one came out.
    const Line flat_from_origin(-1, 0), up_from_origin(1, 0);
    EXPECT_TRUE(std::signbit(flat_from_origin.get_isec(up_from_origin)));
    EXPECT_FALSE(std::signbit(up_from_origin.get_isec(flat_from_origin)));
}

TEST(Line, SettersChangeTheFields) {
    Line line(0, 0);
    const double slope = 3, ycept = -4;
    line.set_slope(slope);
    line.set_ycept(ycept);
    line.set_vis_start(-1);
    line.set_vis_end(2);
    EXPECT_EQ(3, line.get_slope());
    EXPECT_EQ(-4, line.get_ycept());
    EXPECT_EQ(-1, line.get_vis_start());
    EXPECT_EQ(2, line.get_vis_end());
}
