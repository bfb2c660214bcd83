// The body read in pieces on several threads against one BodyReader reading it alone.
#include "read/loader.h"
#include "read/parallel_reader.h"
#include "solver_checks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What a reading gives: its lines, or the message of its error, and the warnings it met.
struct Read {
    std::vector<Line> lines;
    std::string error;
    std::vector<std::string> warnings;
};

std::vector<std::vector<Line>> batches_of(BodyReader &reader) {
    return {reader.take_lines()};
}

std::vector<std::vector<Line>> batches_of(ParallelBodyReader &reader) {
    return reader.take_batches();
}

// Reads the body in blocks of the size given, numbered from 1.
template <class Reader>
Read read_in_blocks(Reader &reader, const std::string &body, std::size_t block) {
    Line::current_id = 1;
    Read read;
    const auto take = [&] {
        for (const std::vector<Line> &batch : batches_of(reader)) {
            read.lines.insert(read.lines.end(), batch.begin(), batch.end());
        }
    };
    try {
        for (std::size_t from = 0; from < body.size(); from += block) {
            reader.read(std::string_view(body).substr(from, block));
            take();
        }
        reader.finish();
        take();
    } catch (const CsvError &error) {
        read.error = error.message();
    }
    read.warnings = reader.warnings().messages();
    return read;
}

// "" when both readings are the same: the same warnings and the same error, or the same lines
// with their ids and values bit for bit; else the first difference. The lines read before an
// error are of no account.
std::string read_difference(const Read &expected, const Read &actual) {
    if (expected.warnings != actual.warnings) {
        return "the warnings differ: " + std::to_string(expected.warnings.size()) + " expected, " +
               std::to_string(actual.warnings.size()) + " found" +
               (actual.warnings.empty() ? "" : ", the first \"" + actual.warnings[0] + "\"");
    }
    if (expected.error != actual.error) {
        return "error \"" + expected.error + "\" expected, \"" + actual.error + "\" found";
    }
    if (!expected.error.empty()) {
        return "";
    }
    if (expected.lines.size() != actual.lines.size()) {
        return std::to_string(expected.lines.size()) + " lines expected, " +
               std::to_string(actual.lines.size()) + " found";
    }
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
        const Line &e = expected.lines[i];
        const Line &a = actual.lines[i];
        if (e.get_id() != a.get_id() || !identical(e.get_slope(), a.get_slope()) ||
            !identical(e.get_ycept(), a.get_ycept())) {
            return "line " + std::to_string(i) + " differs";
        }
    }
    return "";
}

// About a megabyte of random pairs, a line each, with the text given put at the places given:
// 0 before the first line, 1 after the last, and between as a share of the lines.
std::string body_with(const std::vector<std::pair<double, std::string>> &insertions,
                      const char *line_end = "\n") {
    std::mt19937_64 random(20261229);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    const std::size_t lines = 30000;
    std::string body;
    std::size_t next = 0;
    for (std::size_t i = 0; i <= lines; ++i) {
        for (; next < insertions.size() &&
               insertions[next].first * static_cast<double>(lines) <= static_cast<double>(i);
             ++next) {
            body += insertions[next].second;
        }
        if (i < lines) {
            body += std::to_string(value(random)) + "," + std::to_string(value(random)) + line_end;
        }
    }
    return body;
}

struct BodyCase {
    const char *name;
    std::string body;
    std::size_t first_line = 2; // 1: a file read without a header
};

const BodyCase body_cases[] = {
    {"plain", body_with({})},
    {"crlf_line_ends", body_with({}, ",\r\n")},
    {"lone_carriage_returns_among_line_feeds_then_an_error",
     body_with({{0.2, "1,2\r3,4\r\r\n"}, {0.5, "5\r6,7\r"}, {0.9, "1,x\r"}})},
    {"quoted_fields_some_across_line_ends",
     body_with(
         {{0.001, "\"1\",\"2\"\n"}, {0.3, "\"3\n\",\"4\"\"x\"\n"}, {0.7, "\"5\",\"\n\n6\"\n"}})},
    {"no_final_line_end", body_with({{1, "5,6"}})},
    {"errors_in_the_first_and_the_last_piece", body_with({{0.001, "1,x\n"}, {0.999, "y,2\n"}})},
    {"error_in_the_last_piece_alone", body_with({{0.999, "1,1e400\n"}})},
    {"pair_across_a_line_end_in_the_middle", body_with({{0.5, "7\n8,\n"}})},
    {"odd_count", body_with({{0.5, "7\n"}})},
    {"nan_slope_then_an_error_later", body_with({{0.3, "nan,1\n"}, {0.8, "z,1\n"}})},
    {"nan_slope_alone", body_with({{0.6, "nan,1\n"}})},
    {"empty_pieces", body_with({{0.4, ",,\n\n,\r\n"}})},
    {"blank_and_tab_separated_rows", body_with({{0.3, "1 2\n3\t4\n"}, {0.7, " 5  6 \n"}})},
    {"text_after_numbers_in_the_first_and_the_last_piece",
     body_with({{0.001, "1abc,2\n"}, {0.5, "3,4;5\n"}, {0.999, "6,7x\n"}})},
    {"rows_of_three_numbers_in_two_pieces", body_with({{0.1, "1,2,5\n"}, {0.9, "3,4,6\n"}})},
    {"piece_longer_than_a_mebibyte",
     body_with({{0.5, std::string(max_piece_length + 1, '7') + ",1\n"}})},
    {"byte_order_mark_at_the_start_of_a_file", "\xEF\xBB\xBF" + body_with({}), 1},
    {"blank_lines_then_a_byte_order_mark",
     std::string(200000, '\n') + "\xEF\xBB\xBF"
                                 "1,2\n",
     1},
};

void PrintTo(const BodyCase &c, std::ostream *out) {
    *out << c.name;
}

class ParallelReading : public ::testing::TestWithParam<BodyCase> {};

// Every number of threads and blocks of every size, a byte included, read what one reader
// alone reads.
TEST_P(ParallelReading, ReadsWhatOneReaderReads) {
    const std::string &body = GetParam().body;
    const std::size_t first_line = GetParam().first_line;
    BodyReader alone(0, first_line);
    const Read expected = read_in_blocks(alone, body, body.size() + 1);
    for (const unsigned threads : {1u, 2u, 5u, 16u}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{65539}, body.size() + 1}) {
            if (block == 1 && threads != 5) {
                continue; // a byte at a time takes long, and reads each line alone
            }
            ParallelBodyReader reader(threads, first_line);
            EXPECT_EQ("", read_difference(expected, read_in_blocks(reader, body, block)))
                << threads << " threads, blocks of " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ParallelReading, ::testing::ValuesIn(body_cases),
                         [](const auto &instance) { return std::string(instance.param.name); });

// The first of two errors in file order is the one told, with its line.
TEST(ParallelReading, TellsTheFirstErrorWithItsLine) {
    const std::string body = body_with({{0.001, "1,x\n"}, {0.999, "y,2\n"}});
    ParallelBodyReader reader(8, 2);
    const Read read = read_in_blocks(reader, body, body.size());
    EXPECT_EQ("Error in CSV file: \"x\" on line 32 is not a number. Please correct the CSV file "
              "and try again.",
              read.error);
}

} // namespace
