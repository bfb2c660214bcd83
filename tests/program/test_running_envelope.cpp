// The input read and solved chunk by chunk against the whole text read and solved at once.
#include "read/input_envelope.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using test_support::piece_difference;

struct Sizes {
    std::size_t chunk_lines;
    std::size_t block_bytes;
    std::size_t part_bytes = ChunkSizes().part_bytes;
};

// What a reading gives: the envelope and the count of lines read, or the message of its error,
// and the warnings it met.
struct Outcome {
    std::vector<hidden_lines::Piece> pieces;
    std::size_t lines = 0;
    std::string error;
    std::vector<std::string> warnings;
};

// Reads a text through a file as the machine formats do, numbered from 1: at once, as with a
// picture (sizes null), or in chunks and blocks of the sizes given, on the threads given.
Outcome read_through_file(const std::string &text, Side side, const Sizes *sizes,
                          unsigned threads = 0, const ReadingRules &rules = {}) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("hidden_lines_stream_test." + std::to_string(::getpid()) + ".csv");
    std::ofstream(path, std::ios::binary) << text;
    const InputSource source{path.string(), true};
    Line::current_id = 1;
    Outcome outcome;
    ReadingWarnings warnings;
    try {
        const InputEnvelope read =
            sizes == nullptr
                ? read_envelope(source, side, true, 1, rules, &warnings)
                : read_envelope_in_chunks(
                      source, side, {sizes->chunk_lines, sizes->block_bytes, sizes->part_bytes},
                      threads, rules, &warnings);
        outcome.pieces = read.pieces;
        outcome.lines = read.lines;
    } catch (const CsvError &error) {
        outcome.error = error.message();
    }
    outcome.warnings = warnings.messages();
    std::filesystem::remove(path);
    return outcome;
}

// Chunks of one, two and three lines, and larger than any file here; blocks that cut every
// piece and pair, and blocks larger than any file here; a file cut into parts of a line or two,
// and of a few lines, read at once.
const Sizes sizes[] = {{1, 1},          {2, 1},
                       {3, 1},          {1, 2},
                       {2, 3},          {3, 7},
                       {1, 64},         {2, 5},
                       {3, 1 << 20},    {1 << 20, 1},
                       {1, 11},         {2, 64},
                       {3, 13},         {1 << 20, 1 << 20},
                       {1, 1, 1},       {2, 3, 4},
                       {3, 1 << 20, 5}, {1 << 20, 7, 16},
                       {2, 64, 40}};

// Compares the readings in chunks of every size with the reading at once, on both sides.
void expect_same_in_chunks(const std::string &text, const std::string &name) {
    for (const Side side : {Side::upper, Side::lower}) {
        const Outcome expected = read_through_file(text, side, nullptr);
        for (const Sizes &size : sizes) {
            const Outcome got = read_through_file(text, side, &size);
            const std::string where = name + (side == Side::upper ? ", upper" : ", lower") +
                                      ", in chunks of " + std::to_string(size.chunk_lines) +
                                      " lines, blocks of " + std::to_string(size.block_bytes);
            EXPECT_EQ(expected.error, got.error) << where;
            EXPECT_EQ(expected.warnings, got.warnings) << where;
            EXPECT_EQ(expected.lines, got.lines) << where;
            EXPECT_EQ("", piece_difference(expected.pieces, got.pieces)) << where;
        }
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
    {"lone_carriage_returns_and_an_error_across_blocks", "h\r1,0\r\r\n2,1x\r3\r4,1e400\r"},
    {"quoted_fields_across_blocks", "\"s\",\"y\"\n\"1\",\"0\"\n\"2\n\",\"1\"\"\"\n\"3\",x\n"},
    {"header_across_blocks", "a long header line, longer than a block\n-1,0,1,0\n"},
    {"blank_and_tab_separated_rows", "h\n1 0\n2\t0\n 1  5 \n"},
    {"rows_of_three_numbers", "h\n1,0,2\n0,3,0\n"},
    {"text_after_numbers", "h\n1abc,0\n2,0;\n3,1x\n"},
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
    const Sizes smallest{1, 1};
    const Outcome got = read_through_file("h\n1,0\n2,0\n1,5\n", Side::upper, &smallest);
    const double inf = HUGE_VAL;
    EXPECT_EQ("", piece_difference({{2, 1, 5, -inf, 5}, {1, 2, 0, 5, inf}}, got.pieces));
}

// An input long enough to use up the 32-bit ids is refused before an id could overflow, with
// the limit named.
TEST(ReadingInChunks, LinesBeyondTheLastIdAreRefused) {
    Line::current_id = std::numeric_limits<std::int32_t>::max() - 1;
    BodyReader body;
    body.read("1,2,3,");
    try {
        body.read("4,");
        ADD_FAILURE() << "the line beyond the last id was read";
    } catch (const std::length_error &error) {
        EXPECT_STREQ("the input holds more than 2147483646 lines, the most that the ids can number",
                     error.what());
    }
    const std::vector<Line> read = body.take_lines();
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max() - 1, read[0].get_id());
    Line::current_id = 1;
}

// Lines in picked columns, among columns of anything (quoted commas, words, empty fields), read
// as the same lines given as two columns, bit for bit: read whole on one thread and on several,
// in chunks, blocks and parts of every size, by names and by numbers.
TEST(ReadingInChunks, PickedColumnsReadAsTheSameLinesInTwoColumns) {
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::ostringstream pairs;
    std::ostringstream rows;
    pairs.precision(17);
    rows.precision(17);
    pairs << "slope,ycept\n";
    rows << "id,\"a, note\",intercept,slope,\n";
    for (int i = 0; i < 300; ++i) {
        const double slope = std::floor(value(random));
        const double intercept = value(random);
        pairs << slope << ',' << intercept << '\n';
        rows << i << ",\"w\"\"" << i << ", x\"," << intercept << ',' << slope
             << (i % 2 ? ",\r\n" : ",z\n");
    }
    for (const ColumnNames &names : {ColumnNames{"slope", "intercept"}, ColumnNames{"4", "3"}}) {
        ReadingRules rules;
        rules.columns = names;
        for (const Side side : {Side::upper, Side::lower}) {
            const Outcome expected = read_through_file(pairs.str(), side, nullptr);
            ASSERT_EQ(300u, expected.lines);
            for (const unsigned threads : {1u, 4u}) {
                Line::current_id = 1;
                const std::vector<Line> whole = parse_pairs(rows.str(), rules, nullptr, threads);
                Line::current_id = 1;
                const std::vector<Line> two = parse_pairs(pairs.str(), {}, nullptr, threads);
                ASSERT_EQ(two.size(), whole.size());
                for (std::size_t i = 0; i < two.size(); ++i) {
                    EXPECT_TRUE(identical(two[i].get_slope(), whole[i].get_slope()) &&
                                identical(two[i].get_ycept(), whole[i].get_ycept()) &&
                                two[i].get_id() == whole[i].get_id())
                        << "line " << i << " read whole on " << threads << " threads";
                }
            }
            const Outcome at_once = read_through_file(rows.str(), side, nullptr, 1, rules);
            EXPECT_EQ("", piece_difference(expected.pieces, at_once.pieces)) << names.slope;
            for (const Sizes &size : sizes) {
                const unsigned threads = size.chunk_lines % 2 == 0 ? 1 : 0;
                const Outcome got = read_through_file(rows.str(), side, &size, threads, rules);
                const std::string where = names.slope + ", blocks of " +
                                          std::to_string(size.block_bytes) + ", parts of " +
                                          std::to_string(size.part_bytes) + ", threads " +
                                          std::to_string(threads);
                EXPECT_EQ("", got.error) << where;
                EXPECT_EQ(expected.warnings, got.warnings) << where;
                EXPECT_EQ(expected.lines, got.lines) << where;
                EXPECT_EQ("", piece_difference(expected.pieces, got.pieces)) << where;
            }
        }
    }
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

// A file without a header cut into parts of a line or so: its first line is data, and a byte
// order mark after lines without numbers still starts the file's first piece.
TEST(ReadingInChunks, PartsOfAFileWithoutHeader) {
    const ReadingRules no_header{false, false};
    const std::string texts[] = {"1,0\n-1,0\n0,1\n",
                                 "\xEF\xBB\xBF"
                                 "1,0\n2,1x\n",
                                 "\n\n\xEF\xBB\xBF"
                                 "1,0\n2,0\n",
                                 "\n,\n", "1,0,\n2\n"};
    for (const std::string &text : texts) {
        const Outcome expected = read_through_file(text, Side::upper, nullptr, 0, no_header);
        const Sizes parts{1, 1, 1};
        const Outcome got = read_through_file(text, Side::upper, &parts, 0, no_header);
        EXPECT_EQ(expected.error, got.error) << text;
        EXPECT_EQ(expected.warnings, got.warnings) << text;
        EXPECT_EQ(expected.lines, got.lines) << text;
        EXPECT_EQ("", piece_difference(expected.pieces, got.pieces)) << text;
    }
}

// Chunks large enough to be solved on a thread of their own while blocks large enough to be
// read ahead come in, many more blocks than are read ahead at once, and a file in parts of many
// lines each, on every number of threads; the same with an error in one of the last blocks.
TEST(ReadingInChunks, LargeChunksAndBlocksOnOtherThreads) {
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::ostringstream text;
    text.precision(17);
    text << "slope,ycept\n";
    for (int i = 0; i < 40000; ++i) {
        const double slope = value(random);
        text << slope << ',' << (i % 3 == 0 ? -slope * slope / 4 : value(random)) << '\n';
    }
    std::string faulty = text.str();
    faulty.insert(faulty.size() - 100, "\n1,2,x\n");
    const Sizes blocks{std::size_t{1} << 13, std::size_t{1} << 16};
    const Sizes parts{std::size_t{1} << 13, std::size_t{1} << 16, std::size_t{1} << 14};
    for (const std::string &input : {text.str(), faulty}) {
        const Outcome expected = read_through_file(input, Side::upper, nullptr);
        for (const Sizes &size : {blocks, parts}) {
            for (const unsigned threads : {1u, 2u, 0u}) {
                const Outcome got = read_through_file(input, Side::upper, &size, threads);
                EXPECT_EQ(expected.error, got.error) << threads;
                EXPECT_EQ(expected.lines, got.lines) << threads;
                EXPECT_EQ("", piece_difference(expected.pieces, got.pieces)) << threads;
            }
        }
    }
}

} // namespace
