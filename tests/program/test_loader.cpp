/*
 * Feeds CSV texts to the loader and checks the lines, errors and warnings that come out. Tables of
 * cases go through read, error_of and told_by, which turn one parse into values that can be
 * compared; other tests hand a BodyReader its text in blocks and expect what a whole reading
 * gives. Ids come from the shared Line::current_id, so it is set back to 1 before a parse whose
 * ids are compared. Two references are worked out here to compare with: a splitter at commas
 * alone, and strtod.
 */
#include "run/HiddenLines.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using test_support::case_name;
using test_support::NamedCase;

// The lines read from a text, numbered from 1.
std::vector<Given> read(const std::string &text) {
    // The parse numbers its lines from the shared counter, so without this reset the ids would
    // depend on the tests run before.
    Line::current_id = 1;
    std::vector<Given> result;
    for (const Line &line : parse_lines(text)) {
        result.push_back({line.get_id(), line.get_slope(), line.get_ycept()});
    }
    return result;
}

// The message of the error that reading a text raises, or "" when it reads.
std::string error_of(const std::string &text) {
    // Only a CsvError is turned into text; another exception would pass through and fail the test.
    // A text that reads gives "", so an error case also fails when nothing is raised.
    try {
        read(text);
    } catch (const CsvError &error) {
        return error.message();
    }
    return "";
}

::testing::AssertionResult same_lines(const std::vector<Given> &expected,
                                      const std::vector<Given> &actual) {
    // The sizes are compared first and the loop ends at the first difference, so neither vector is
    // indexed past its end. Values go through identical, as == would take -0.0 for 0.0 and never
    // match the expected NaN intercept.
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        same = expected[i].id == actual[i].id && identical(expected[i].slope, actual[i].slope) &&
               identical(expected[i].ycept, actual[i].ycept);
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "read:";
    for (const Given &g : actual) {
        failure << " (" << g.id << ", " << g.slope << ", " << g.ycept << ")";
    }
    return failure;
}

// The lines are expected in order of slope, and each id is the place of its pair in the text,
// counted from 1.
struct ReadCase : NamedCase {
    std::string text;
    std::vector<Given> lines;
};

const double inf = HUGE_VAL;

// In the first case the pairs (1,0), (-1,2), (0.5,1) and (1,5) get the ids 1 to 4. Slope 1 occurs
// twice and the higher intercept wins, so id 1 drops out and the rest come by slope as 2, 3, 4.
// Ids are given before lines are dropped, which is why gaps stay in them.
const ReadCase read_cases[] = {
    {"all_values_on_one_line_repeated_slope_keeps_the_higher",
     "h\n1,0,-1,2,0.5,1,1,5\n",
     {{2, -1, 2}, {3, 0.5, 1}, {4, 1, 5}}},
    {"one_pair_per_line", "h\n1,0\n-1,2\n", {{2, -1, 2}, {1, 1, 0}}},
    {"final_commas", "h\n1,0,\n-1,2\n", {{2, -1, 2}, {1, 1, 0}}},
    {"final_commas_no_last_line_feed", "h\n1,0,\n-1,2", {{2, -1, 2}, {1, 1, 0}}},
    {"comma_and_line_feed_at_the_end", "h\n1,0,\n-1,2,\n", {{2, -1, 2}, {1, 1, 0}}},
    {"crlf_line_ends", "h\r\n1,0\r\n-1,2\r\n", {{2, -1, 2}, {1, 1, 0}}},
    {"lone_carriage_return_line_ends", "h\r1,0\r-1,2\r", {{2, -1, 2}, {1, 1, 0}}},
    {"empty_piece_skipped", "h\n1,,0", {{1, 1, 0}}},
    {"trailing_text_ignored", "h\n1.5abc,2", {{1, 1.5, 2}}},
    {"no_header_first_line_skipped", "1,0\n2,3", {{1, 2, 3}}},
    {"no_line_feed_holds_no_values", "1,0,2,3", {}},
    {"empty_file", "", {}},
    {"header_only", "h\n", {}},
    {"only_separators", "h\n,,\n,\r\n\r\r,", {}},
    {"strtod_forms",
     "h\n\v7,7\f\n+5,0x1p3\n-inf,inf\n1e-300,-0\n",
     {{3, -inf, inf}, {4, 1e-300, -0.0}, {2, 5, 8}, {1, 7, 7}}},
    {"blanks_and_tabs_separate_as_commas",
     "h\n1 2\n3\t4\n 5 ,\t6\t\n, ,\t\n7  8",
     {{1, 1, 2}, {2, 3, 4}, {3, 5, 6}, {4, 7, 8}}},
    {"subnormals_read_as_strtod_gives_them",
     "h\n1e-320,-4.9e-324\n0x1p-1074,1\n",
     {{2, 0x1p-1074, 1}, {1, 1e-320, -4.9e-324}}},
    {"quoted_fields_as_rfc_4180_reads_them",
     "\"slope\",\"y \"\"cept\"\"\"\n\"1\",\"0\"\n\"-1\", \"2\"\r\n\"\",\"\"\n",
     {{2, -1, 2}, {1, 1, 0}}},
    {"quoted_field_across_a_line_end", "h\n\"1\n\",0\n2,\"\r\n5\"\n", {{1, 1, 0}, {2, 2, 5}}},
    {"nan_intercept_is_kept", "h\n1,nan", {{1, 1, std::nan("")}}},
    {"equal_intercepts_keep_the_first_ids_keep_gaps",
     "h\n1,0\n1,5\n1,5\n1,-3\n2,0",
     {{2, 1, 5}, {5, 2, 0}}},
    {"negative_and_positive_zero_are_one_slope", "h\n0,1\n-0,2", {{2, -0.0, 2}}},
};

// The cases run as the suite Cases/Reading, so the plain TEST(Reading, ...) tests below form a
// suite of their own and do not clash with this fixture.
class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, GivesTheNumberedLinesBySlope) {
    EXPECT_TRUE(same_lines(GetParam().lines, read(GetParam().text)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Reading, ::testing::ValuesIn(read_cases), case_name);

// Starts with a space because it is joined straight onto a message; the tables of errors leave it
// out.
const char *const please = " Please correct the CSV file and try again.";

struct ErrorCase : NamedCase {
    std::string text;
    std::string message;
};

const ErrorCase error_cases[] = {
    {"odd_count", "h\n1,0\n-1\n",
     "Error in CSV file: Number of slope entries does not match the number of y-intercept "
     "entries."},
    {"not_a_number", "h\n1,2\n3,x\n", "Error in CSV file: \"x\" on line 3 is not a number."},
    {"control_bytes_escaped", "h\n1,\x1b]0;x\x07\x7f\xc2\x9b,2",
     "Error in CSV file: \"\\x1b]0;x\\x07\\x7f\\xc2\\x9b\" on line 2 is not a number."},
    {"nul_escaped", std::string("h\n1,x\0y,2", 10),
     "Error in CSV file: \"x\\x00y\" on line 2 is not a number."},
    {"blank_splits_a_number_from_its_sign", "h\n1,- 2",
     "Error in CSV file: \"-\" on line 2 is not a number."},
    {"too_large", "h\n1,1e400",
     "Error in CSV file: \"1e400\" on line 2 is out of the range of a "
     "double."},
    {"too_small", "h\r\n\r\n1,-1e-400",
     "Error in CSV file: \"-1e-400\" on line 3 is out of the range of a double."},
    {"underflow_to_zero_below_the_least_subnormal", "h\n1,2e-324",
     "Error in CSV file: \"2e-324\" on line 2 is out of the range of a double."},
    {"long_piece_cut_to_forty", "h\n1,abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
     "Error in CSV file: \"abcdefghijklmnopqrstuvwxyzabcdefghijklmn...\" on line 2 is not a "
     "number."},
    {"forty_characters_not_cut", "h\nx234567890123456789012345678901234567890,1",
     "Error in CSV file: \"x234567890123456789012345678901234567890\" on line 2 is not a "
     "number."},
    {"conversion_error_before_count_error", "h\n1,x,3",
     "Error in CSV file: \"x\" on line 2 is not a number."},
    {"lines_counted_at_lone_carriage_returns", "h\r1,2\r\r\n\r3,x\n",
     "Error in CSV file: \"x\" on line 5 is not a number."},
    {"utf16_little_endian_with_its_mark", std::string("\xff\xfeh\0\n\0001\0,\0002\0", 12),
     "Error in CSV file: the input is UTF-16; save it as UTF-8."},
    {"utf16_big_endian_without_a_mark", std::string("\0h\0\n\0001\0,\0002", 10),
     "Error in CSV file: the input is UTF-16; save it as UTF-8."},
    {"doubled_quote_inside_a_quoted_field", "h\n1,\"x\"\"y\"\n",
     "Error in CSV file: \"x\"y\" on line 2 is not a number."},
    {"line_after_a_quoted_line_end_named", "h\n\"1\n\",0\nx,1\n",
     "Error in CSV file: \"x\" on line 4 is not a number."},
    {"nan_slope", "h\n1,2\nnan,3\n", "Error in CSV file: the slope on line 3 is not a number."},
    {"first_nan_slope_named", "h\n1,2\n\n-nan,3\nnan,4\n",
     "Error in CSV file: the slope on line 4 is not a number."},
    {"dangling_nan_slope_is_a_count_error", "h\n1,2,nan",
     "Error in CSV file: Number of slope entries does not match the number of y-intercept "
     "entries."},
};

class ReadingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadingErrors, NameThePieceAndItsLine) {
    EXPECT_EQ(GetParam().message + please, error_of(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingErrors, ::testing::ValuesIn(error_cases), case_name);

// The lines that cutting at commas alone, as files were read before, gives for a text.
std::vector<Given> read_cut_at_commas_only(const std::string &text) {
    std::vector<double> numbers;
    // Skips the header. The text must hold a line feed: without one, find gives npos, and npos + 1
    // wraps to 0, so the header would be read as values.
    std::size_t start = text.find('\n') + 1;
    while (start < text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            // strtod skips white space before a number and stops at what follows it, so "\r\n12.5"
            // and "12.5\r\n" both give 12.5. That is how line ends are passed over without being
            // separators.
            numbers.push_back(std::strtod(piece.c_str(), nullptr));
        }
        // After the last piece comma equals the size of the text, so start goes one past it and
        // the loop ends.
        start = comma + 1;
    }
    std::vector<Given> lines;
    // Numbers 0 and 1 make the line with id 1, numbers 2 and 3 the one with id 2. The bound i + 1
    // keeps the second index inside the vector when the count is odd.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        lines.push_back({std::int32_t(i / 2 + 1), numbers[i], numbers[i + 1]});
    }
    // Lines of equal slope are not merged here as the loader merges them, so this reference holds
    // only for texts whose slopes all differ.
    std::sort(lines.begin(), lines.end(),
              [](const Given &a, const Given &b) { return a.slope < b.slope; });
    return lines;
}

// Files laid out the ways that cutting at commas alone read correctly still read the same.
TEST(Reading, OldLayoutsReadAsBefore) {
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    // The remainders by 2, 3 and 5 choose the row layout, the line end and the final line end.
    // They share no factor, so all the combinations come up within 30 rounds, with 1 to 17 pairs
    // each.
    for (int round = 0; round < 200; ++round) {
        const bool one_line = round % 2 == 0;
        const std::string line_end = round % 3 == 0 ? "\r\n" : "\n";
        std::string text = "slope,ycept" + line_end;
        const int count = 1 + round % 17;
        for (int i = 0; i < count; ++i) {
            // The step of 2000 is as wide as the range of the random value, so slopes of different
            // pairs do not overlap: about -1000 to 1000 for the first, 1000 to 3000 for the
            // second. This keeps them apart, as the reference needs.
            text += std::to_string(value(random) + i * 2000) + "," + std::to_string(value(random));
            if (i + 1 < count) {
                // The comma stays even before a line end. With a line end alone the reference
                // would see "2\n3" as one piece, read 2 and lose 3.
                text += one_line ? "," : "," + line_end;
            }
        }
        if (round % 5 == 0) {
            text += line_end;
        }
        EXPECT_TRUE(same_lines(read_cut_at_commas_only(text), read(text))) << text;
    }
}

// A piece reads as strtod reads it, whatever path the conversion takes: a subnormal value as it
// gives it, and its range errors of zero and infinity as errors.
TEST(Reading, ConvertsEveryPieceAsStrtod) {
    // Written out by hand are the forms where a conversion can go astray: signed zeros, values at
    // both ends of the range, hexadecimal, infinities and NaNs, and numbers with text left over.
    // "1e" reads as 1 and "0x" as 0, while "+-5" and "." convert nothing. The last two pieces
    // overflow and underflow by their length, without an exponent.
    std::vector<std::string> pieces = {
        "0",
        "-0",
        "00012",
        "1.",
        ".5",
        "-.5",
        "1e5",
        "1E+05",
        "1e",
        "1e+",
        "1.5e-3x",
        "2.2250738585072014e-308",
        "2.2250738585072011e-308",
        "4.9e-324",
        "1e-320",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "1e309",
        "-1e-400",
        "0e999",
        "0x1p3",
        "-0X1.8P1",
        "0x",
        "inf",
        "-Infinity",
        "nan",
        "-nan",
        "nan(123)",
        "+5",
        "+-5",
        "\v1",
        "\f2",
        "-",
        ".",
        "e5",
        "x",
        "--1",
        "9007199254740993",
        "0.1000000000000000055511151231257827021181583404541015625",
        "123456789012345678901234567890",
        std::string(400, '9'),
        "0." + std::string(400, '0') + "1",
    };
    std::mt19937_64 random(42);
    // The remainders by 3, 4 and 5 add a minus sign, a point after the first digit and an exponent
    // independently, so they occur in all combinations. Exponents run from -350 to 349, which
    // passes both ends of the range of a double.
    for (int i = 0; i < 20000; ++i) {
        const int digits = std::uniform_int_distribution<int>(1, 20)(random);
        std::string piece = i % 3 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            piece += char('0' + random() % 10);
            if (d == 0 && i % 4 == 1) {
                piece += '.';
            }
        }
        if (i % 5 == 2) {
            piece += "e" + std::to_string(int(random() % 700) - 350);
        }
        pieces.push_back(piece);
    }
    for (const std::string &piece : pieces) {
        // strtod sets errno on a range error but does not clear it on success, so an ERANGE left
        // by an earlier piece would be taken for this one's.
        errno = 0;
        char *end = nullptr;
        const double expected = std::strtod(piece.c_str(), &end);
        // ERANGE alone does not mean failure, because strtod may also set it for a subnormal
        // result. "1e-320" is kept as it is neither zero nor infinite; "1e309" gives infinity and
        // "-1e-400" gives zero, so both must be errors. A written "inf" raises no ERANGE and
        // converts.
        const bool converts =
            end != piece.c_str() && (errno != ERANGE || (expected != 0.0 && !std::isinf(expected)));
        // The piece stands as the intercept, since a NaN slope is an error while a NaN intercept
        // is kept.
        const std::string text = "h\n0," + piece + "\n";
        if (converts) {
            const std::vector<Given> lines = read(text);
            // Ends the test on a wrong count, so that lines[0] is not read from an empty vector.
            ASSERT_EQ(1u, lines.size()) << piece;
            EXPECT_TRUE(identical(expected, lines[0].ycept)) << piece;
        } else {
            EXPECT_NE("", error_of(text)) << piece;
        }
    }
}

} // namespace

namespace {

// The warnings that reading a text gives by the rules, and the error it raises, if any.
struct Told {
    std::vector<std::string> warnings;
    std::string error;
};

// The warnings live outside the try block, so those met before an error are still there after it.
// The parsed lines are discarded; only what was told matters here.
Told told_by(const std::string &text, const ReadingRules &rules = {}) {
    Line::current_id = 1;
    ReadingWarnings warnings;
    Told told;
    try {
        parse_pairs(text, rules, &warnings);
    } catch (const CsvError &error) {
        told.error = error.message();
    }
    told.warnings = warnings.messages();
    return told;
}

// The order of the warnings matters: the first one is also the error expected under strict rules.
struct WarningCase : NamedCase {
    std::string text;
    std::vector<std::string> warnings;
};

const WarningCase warning_cases[] = {
    {"one_pair_a_line", "slope,ycept\n1,0\n-1,2\n", {}},
    {"one_line_of_all_values", "slope,ycept\n1,0,-1,2,0.5,1\n", {}},
    {"final_commas_and_empty_lines", "slope,ycept\n1,0,\n\n,,\n-1,2,\n", {}},
    {"text_after_numbers",
     "h\n1abc,2\n3,4;5\n6\v,7\n",
     {"\"1abc\" on line 2: only 1 was read (and 1 more like it)"}},
    {"long_piece_shown_cut",
     "h\n1" + std::string(50, 'x') + ",2\n",
     {"\"1" + std::string(39, 'x') + "...\" on line 2: only 1 was read"}},
    {"rows_of_three_lone_carriage_returns",
     "h\r1,2,5\r3,4,6\r",
     {"line 2 holds 3 numbers; the values are paired in file order (and 1 more like it)"}},
    {"rows_of_three",
     "h\n1,2,5\n3,4,6\n",
     {"line 2 holds 3 numbers; the values are paired in file order (and 1 more like it)"}},
    {"one_row_of_one_number_among_pairs",
     "h\n1,2\n3\n4,5,6\n",
     {"line 3 holds 1 number; the values are paired in file order (and 1 more like it)"}},
    {"header_of_numbers",
     "1,0\n2,3\n",
     {"line 1 looks like data but is read as the header; --no-header reads it"}},
    {"header_of_numbers_with_blanks_and_crlf",
     "1 0\r\n2,3\r\n",
     {"line 1 looks like data but is read as the header; --no-header reads it"}},
    {"header_of_numbers_after_a_byte_order_mark",
     "\xef\xbb\xbf"
     "1,0\n2,3\n",
     {"line 1 looks like data but is read as the header; --no-header reads it"}},
    {"header_of_words_and_numbers", "x1,2\n2,3\n", {}},
    {"empty", "", {"the input is empty"}},
    {"header_alone", "slope,ycept\n", {"the input holds no numbers after its header line"}},
    {"no_line_feed",
     "1,2",
     {"line 1 looks like data but is read as the header; --no-header reads it",
      "the input holds no numbers after its header line"}},
    {"values_not_finite",
     "h\n1,2\n0.1,nan\ninf,3\n-inf,4\n",
     {"line 3 holds a value that is not finite; the envelope of values that are not finite is "
      "not meaningful (and 2 more like it)"}},
    {"warnings_by_line",
     "h\n1,2,3x\n4,5\n6\n",
     {"\"3x\" on line 2: only 3 was read",
      "line 2 holds 3 numbers; the values are paired in file order (and 1 more like it)"}},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

// Each doubt is told once with the count of the others, and --strict makes the first the error;
// values that are not finite are a doubt by the rules of the text run, and left to the caller
// otherwise.
TEST_P(Warnings, NameTheFirstLineOfEachKind) {
    // The rules are given by position: whether there is a header, whether a warning becomes an
    // error, and whether values that are not finite are a doubt.
    const Told told = told_by(GetParam().text, {true, false, true});
    EXPECT_EQ(GetParam().warnings, told.warnings);
    EXPECT_EQ("", told.error);
    // The default rules must tell as many warnings as the full ones, except in the one case about
    // values that are not finite, where they tell one fewer.
    EXPECT_EQ(told_by(GetParam().text).warnings.size() +
                  (GetParam().name == std::string("values_not_finite") ? 1 : 0),
              told.warnings.size());
    const Told strict = told_by(GetParam().text, {true, true, true});
    // The emptiness check comes first because front() on an empty vector is undefined. A case
    // without warnings must read without error under strict rules too.
    EXPECT_EQ(GetParam().warnings.empty()
                  ? ""
                  : "Error in CSV file: " + GetParam().warnings.front() + "." + please,
              strict.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, Warnings, ::testing::ValuesIn(warning_cases), case_name);

// Without a header the first line is data, and the lines are numbered from 1.
TEST(Reading, WithoutHeaderReadsTheFirstLine) {
    Line::current_id = 1;
    ReadingWarnings warnings;
    const std::vector<Line> lines = parse_pairs("1,0\n2,3 4 5\n", {false, false}, &warnings);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(1, lines[0].get_slope());
    EXPECT_EQ(
        std::vector<std::string>({"line 2 holds 4 numbers; the values are paired in file order"}),
        warnings.messages());
    // The message differs from that for a file with a header: it does not speak of a header line.
    EXPECT_EQ(std::vector<std::string>({"the input holds no numbers"}),
              told_by("\n", {false, false}).warnings);
}

// Without a header, a byte order mark at the start of the file is dropped, read whole or in
// blocks that cut it; anywhere else it is no number.
TEST(Reading, WithoutHeaderDropsTheByteOrderMarkAtTheStart) {
    // The literal is split after the mark because a hexadecimal escape takes in every hexadecimal
    // digit that follows; joined, the 1 would become part of the last escape.
    const std::string text = "\xef\xbb\xbf"
                             "1,0\n2,3\n";
    Line::current_id = 1;
    const std::vector<Line> whole = parse_pairs(text, {false, false});
    ASSERT_EQ(2u, whole.size());
    EXPECT_EQ(1, whole[0].get_slope());
    // The second argument is the number of the first line. With 1 the text begins at the start of
    // the file, the one place where a mark is dropped.
    BodyReader reader(0, 1);
    // One byte a call spreads the three bytes of the mark over three calls, so the reader must
    // carry a partly seen mark from one to the next.
    for (const char c : text) {
        reader.read(std::string_view(&c, 1));
    }
    reader.finish();
    const std::vector<Line> in_blocks = reader.take_lines();
    ASSERT_EQ(2u, in_blocks.size());
    EXPECT_EQ(1, in_blocks[0].get_slope());
    EXPECT_TRUE(reader.warnings().messages().empty());
    const std::string mark_later = "1,0\n\xef\xbb\xbf"
                                   "2,3\n";
    EXPECT_NE("", told_by(mark_later, {false, false}).error);
}

// A warning comes with the error that it may explain.
TEST(Reading, WarningsComeWithTheError) {
    const Told told = told_by("h\n1 2 3\n4 5\n");
    EXPECT_EQ(
        std::vector<std::string>({"line 2 holds 3 numbers; the values are paired in file order"}),
        told.warnings);
    EXPECT_NE("", told.error);
}

// Readers of the pieces of a file cut at line ends, merged in order, tell what one reader tells.
TEST(Reading, WarningsOfPiecesMergeAsOneReading) {
    const std::string pieces[] = {"1x,2\n3,4,5,6\n", "6,7\n8y,9\n", "1,2,3,4\n"};
    ReadingWarnings merged;
    std::size_t first_line = 2;
    for (const std::string &piece : pieces) {
        BodyReader reader(0, first_line);
        reader.read(piece);
        reader.finish();
        merged.merge(reader.warnings());
        first_line += 2;
    }
    BodyReader whole;
    whole.read(pieces[0] + pieces[1] + pieces[2]);
    whole.finish();
    EXPECT_EQ(whole.warnings().messages(), merged.messages());
    // The expected text is spelled out as well, since the comparison above would pass if both
    // readings were wrong in the same way.
    EXPECT_EQ(std::vector<std::string>(
                  {"\"1x\" on line 2: only 1 was read (and 1 more like it)",
                   "line 3 holds 4 numbers; the values are paired in file order (and 1 more like "
                   "it)"}),
              merged.messages());
}

// Every reader refuses a piece longer than 1 MiB, in the header as in the body, read whole or
// in blocks, so that none ever holds more of one; a piece of 1 MiB is read.
TEST(Reading, RefusesAPieceLongerThanAMebibyte) {
    // One character over the limit, so substr(1) below gives a piece of just the permitted length.
    // The leading zeros keep its value at 7, so length is the only thing that can be refused.
    const std::string longest = std::string(max_piece_length, '0') + "7";
    const std::string too_long =
        " is longer than 1 MiB, more than any number needs." + std::string(please);
    EXPECT_EQ("Error in CSV file: the piece on line 2" + too_long,
              error_of("h\n0," + longest + "\n"));
    EXPECT_EQ("Error in CSV file: the piece on line 1" + too_long,
              error_of("a," + longest + ",b\n0,1\n"));
    EXPECT_EQ("", error_of("a," + longest.substr(1) + ",b\n0,1\n"));
    // Both block sizes are far below the limit, so the length has to be added up across calls; no
    // single block is too long.
    for (const std::size_t block : {std::size_t{1}, max_piece_length / 16}) {
        BodyReader reader;
        const std::string text = "1,2\n0," + longest + "\n";
        // The error may come from a block or from finish, so both stand inside the try, and
        // getting past them is the failure.
        try {
            for (std::size_t start = 0; start < text.size(); start += block) {
                reader.read(std::string_view(text).substr(start, block));
            }
            reader.finish();
            ADD_FAILURE() << "a piece of more than 1 MiB was taken in blocks of " << block;
        } catch (const CsvError &error) {
            EXPECT_EQ("Error in CSV file: the piece on line 3 is longer than 1 MiB, more than "
                      "any number needs." +
                          std::string(please),
                      error.message());
        }
    }
    BodyReader reader;
    reader.read("0,");
    reader.read(longest.substr(1));
    // No separator follows the last piece, so it is finish that ends it and completes the pair.
    reader.finish();
    EXPECT_EQ(1u, reader.take_lines().size());
}

} // namespace
