// The input read and solved chunk by chunk against the whole text read and solved at once.
#include "HiddenLines.h"
#include "solver_checks.h"
#include "stream_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// What a reading gives: the pieces of the envelope, or the message of its error, or the first
// line with a value that is not finite.
struct Outcome {
    std::vector<hidden_lines::Piece> pieces;
    std::string error;
    std::int32_t first_not_finite = 0;
};

// The pairs of a whole text, read at once.
std::vector<Line> pairs_of(const std::string &text) {
    const std::size_t header_end = text.find('\n');
    if (header_end == std::string::npos) {
        return {};
    }
    BodyReader body;
    body.read(std::string_view(text).substr(header_end + 1));
    body.finish();
    return body.take_lines();
}

// The whole text read and solved at once, numbered from 1: the pieces as the machine formats
// write them, the index of each piece being the id of its line - 1.
Outcome read_at_once(const std::string &text) {
    Line::current_id = 1;
    Outcome outcome;
    try {
        const std::vector<Line> pairs = pairs_of(text);
        for (const Line &line : pairs) {
            if (!std::isfinite(line.get_slope()) || !std::isfinite(line.get_ycept())) {
                outcome.first_not_finite = line.get_id();
                return outcome;
            }
        }
        std::vector<double> slopes;
        std::vector<double> intercepts;
        std::vector<std::size_t> ids;
        for (const Line &line : unique_by_slope(pairs)) {
            slopes.push_back(line.get_slope());
            intercepts.push_back(line.get_ycept());
            ids.push_back(static_cast<std::size_t>(line.get_id()));
        }
        outcome.pieces = hidden_lines::upper_envelope(slopes, intercepts);
        for (hidden_lines::Piece &piece : outcome.pieces) {
            piece.index = ids[piece.index] - 1;
        }
    } catch (const CsvError &error) {
        outcome.error = error.message();
    }
    return outcome;
}

// The text read from a stream in chunks of lines and blocks of bytes of the sizes given.
Outcome read_in_chunks(const std::string &text, std::size_t chunk_lines, std::size_t block_bytes) {
    Line::current_id = 1;
    std::FILE *stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    Outcome outcome;
    try {
        const StreamedEnvelope read =
            read_in_chunks(stream, hidden_lines::upper_envelope, chunk_lines, block_bytes);
        outcome.first_not_finite = read.first_not_finite;
        if (read.first_not_finite == 0) {
            outcome.pieces = read.pieces;
        }
    } catch (const CsvError &error) {
        outcome.error = error.message();
    }
    std::fclose(stream);
    return outcome;
}

// "" when two envelopes have the same pieces, bit for bit but for the sign of a zero
// breakpoint, which tells only in which order the solver met the lines that cross there: that
// order differs between the chunks and the whole. Else both envelopes.
std::string piece_difference(const std::vector<hidden_lines::Piece> &expected,
                             const std::vector<hidden_lines::Piece> &actual) {
    const auto same = [](const hidden_lines::Piece &a, const hidden_lines::Piece &b) {
        return a.index == b.index && identical(a.slope, b.slope) &&
               identical(a.intercept, b.intercept) && identical(a.from + 0.0, b.from + 0.0) &&
               identical(a.to + 0.0, b.to + 0.0);
    };
    if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(), same)) {
        return "";
    }
    std::ostringstream out;
    out.precision(17);
    for (const auto *list : {&expected, &actual}) {
        out << (list == &expected ? "expected" : "\nactual");
        for (const hidden_lines::Piece &piece : *list) {
            out << "\n  line " << piece.index + 1 << " [" << piece.from << ", " << piece.to << "]";
        }
    }
    return out.str();
}

struct Sizes {
    std::size_t chunk_lines;
    std::size_t block_bytes;
};

// Chunks of one, two and three lines, and larger than any file here; blocks that cut every
// piece and pair, and blocks larger than any file here.
const Sizes sizes[] = {
    {1, 1}, {2, 1},       {3, 1},       {1, 2},  {2, 3},  {3, 7},  {1, 64},
    {2, 5}, {3, 1 << 20}, {1 << 20, 1}, {1, 11}, {2, 64}, {3, 13}, {1 << 20, 1 << 20}};

// Compares the readings in chunks of every size with the reading at once.
void expect_same_in_chunks(const std::string &text, const std::string &name) {
    const Outcome expected = read_at_once(text);
    for (const Sizes &size : sizes) {
        const Outcome got = read_in_chunks(text, size.chunk_lines, size.block_bytes);
        EXPECT_EQ(expected.first_not_finite, got.first_not_finite)
            << name << " in chunks of " << size.chunk_lines << ", blocks of " << size.block_bytes;
        EXPECT_EQ(expected.error, got.error)
            << name << " in chunks of " << size.chunk_lines << ", blocks of " << size.block_bytes;
        EXPECT_EQ("", piece_difference(expected.pieces, got.pieces))
            << name << " in chunks of " << size.chunk_lines << ", blocks of " << size.block_bytes;
    }
}

// Texts whose repeated slopes, pairs and errors fall on both sides of chunk boundaries.
const std::pair<const char *, std::string> boundary_cases[] = {
    {"higher_repeated_slope_in_a_later_chunk", "h\n1,0\n2,0\n1,5\n"},
    {"lower_repeated_slope_in_a_later_chunk", "h\n1,5\n2,0\n1,0\n"},
    {"equal_repeated_slope_keeps_the_first", "h\n1,5\n-1,0\n1,5\n-1,0\n"},
    {"repeated_slope_of_a_hidden_line", "h\n0,-9\n1,0\n-1,0\n0,-9\n0,-3\n0,1\n"},
    {"line_through_a_breakpoint_then_a_higher_one", "h\n-1,0\n1,0\n0,0\n0,1\n"},
    {"infinite_slope_after_its_slope_again", "h\n1,0\n2,0\n1,5\ninf,0\n"},
    {"nan_intercept_of_a_repeated_slope", "h\n1,0\n2,0\n1,nan\n1,5\n"},
    {"not_finite_then_not_a_number", "h\n1,0\n2,inf\n3,0\n4,x\n"},
    {"pair_cut_by_a_comma_alone", "h\n1,\n0,2,\n3\n"},
    {"not_a_number_in_a_later_chunk", "h\n1,0\n2,0\n3,0\n4,x\n"},
    {"nan_slope_then_not_a_number_later", "h\nnan,0\n2,0\n3,0\n4,x\n"},
    {"nan_slope_then_odd_count", "h\n1,0\nnan,0\n3,0\n4\n"},
    {"odd_count_after_chunks", "h\n1,0\n2,0\n3,0\n4\n"},
    {"long_piece_across_blocks", "h\n1,0\n2,0\n" + std::string(100, '7') + "x,1\n"},
    {"out_of_range_across_blocks", "h\r\n1,0\r\n2,1e400\r\n"},
    {"header_across_blocks", "a long header line, longer than a block\n-1,0,1,0\n"},
    {"no_line_feed", "1,0,2,0"},
    {"header_only", "h\n"},
    {"empty", ""},
};

TEST(ReadingInChunks, RepeatedSlopesPairsAndErrorsAcrossBoundaries) {
    for (const auto &[name, text] : boundary_cases) {
        expect_same_in_chunks(text, name);
    }
}

TEST(ReadingInChunks, RepeatedSlopeInALaterChunkKeepsTheHigherLine) {
    const Outcome got = read_in_chunks("h\n1,0\n2,0\n1,5\n", 1, 1);
    const double inf = HUGE_VAL;
    EXPECT_EQ("", piece_difference({{2, 1, 5, -inf, 5}, {1, 2, 0, 5, inf}}, got.pieces));
}

TEST(ReadingInChunks, GoldenInputs) {
    for (const auto &entry : std::filesystem::directory_iterator(GOLDEN_DIR)) {
        const std::filesystem::path input = entry.path() / "data.csv";
        if (std::filesystem::exists(input)) {
            std::ifstream in(input, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            expect_same_in_chunks(text.str(), entry.path().filename().string());
        }
    }
}

// Random files: small integers, so that slopes repeat, lines coincide and many lines meet in
// one point, and long numbers, mostly visible.
TEST(ReadingInChunks, RandomFiles) {
    std::mt19937_64 random(20240608);
    for (int round = 0; round < 60; ++round) {
        const bool small = round % 2 == 0;
        const int count = 1 + static_cast<int>(random() % 300);
        std::ostringstream text;
        text.precision(17);
        text << "slope,ycept" << (round % 3 == 0 ? "\r\n" : "\n");
        for (int i = 0; i < count; ++i) {
            if (small) {
                const int slope = static_cast<int>(random() % 21) - 10;
                text << slope << ',' << static_cast<int>(random() % 21) - 10;
            } else {
                const double slope = std::uniform_real_distribution<double>(-1e3, 1e3)(random);
                const double pushed = random() % 2 == 0 ? 0.0 : static_cast<double>(random() % 999);
                text << slope << ',' << -slope * slope / 4 - pushed;
            }
            text << (i % 4 == 0 ? ",\n" : round % 3 == 0 ? "\r\n" : "\n");
        }
        expect_same_in_chunks(text.str(), "round " + std::to_string(round));
    }
}

} // namespace
