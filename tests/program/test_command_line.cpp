// The command line through the real program: each case gives the arguments and standard input
// and expects standard output, standard error and the exit status exactly. The program runs in
// a fresh directory whose ../data/data.csv is the worked example, beside the fixtures below;
// standard input is a file. Machine formats are read back by parsers, and --lower and --at are
// checked against the library's envelopes and the exact oracle.

#include "hidden_lines/envelope.h"
#include "program_runner.h"
#include "solver_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::case_name;
using test_support::NamedCase;

// Compared byte for byte with what --help and -h print, so a change of wording, column width or
// line break in the program's help has to be made here as well. The text starts right after the
// opening parenthesis, without a leading line feed, and ends with an empty line that belongs to
// it.
const std::string usage =
    R"(Finds the lines y = slope * x + intercept of the input that are uppermost
somewhere (the upper envelope) and the x-interval on which each of them is.

Usage: hidden_lines [OPTIONS] [FILE]

Positionals:
  FILE              the input file (default ../data/data.csv); "-" reads standard input

Options:
  -h,--help         this usage on standard output
  --no-plot         no gnuplot and no windows, no ENTER: needs neither a display nor gnuplot
  --output PICTURE  draw both views side by side into PICTURE instead of windows, by its
                    extension: .png, .svg or .pdf; needs no display; no ENTER
  --format FORMAT   text (the default), csv or json; csv and json print the envelope alone
  --lower           the lower envelope (the lowest line) instead of the upper one
  --no-header       read the input's first line as data, not as a header
  --strict          refuse a doubtful input (status 255) instead of warning of it
  --columns A,B     the slope in column A and the intercept in column B, each a name of the
                    header or a number from 1; the other columns may hold anything
  --at X            also report the line uppermost (lowermost with --lower) at x = X
                    and its y there; may be repeated
  --at-file FILE    the same at every x of FILE, one number a line ("-": standard input,
                    when the lines come from a file); may be repeated, and mixed with --at
  --view VIEW       lines (every line as it is) or envelope (the envelope, readable at any
                    size); the default: envelope in a picture, lines in windows
  --xrange A:B      the x axis of both views from A to B
  --yrange C:D      the y axis of both views from C to D
  --version         the version on standard output

)";

// The fixtures in the run directory, by name.
const std::map<std::string, std::string> fixtures = {
    {"two.csv", "slope,ycept\n1,0\n-1,2\n"},
    {"empty.csv", "slope,ycept\n"},
    {"odd_count.csv", "slope,ycept\n1,2,3\n"},
    {"infinite_intercept.csv", "slope,ycept\n1,2\n3,inf\n"},
    // The two lines meet at x = -1, but the differences of their values overflow.
    {"meet_beyond_range.csv", "slope,ycept\n1e308,1e308\n-1e308,-1e308\n"},
    {"steep.csv", "slope,ycept\n1e300,0\n"},
    // Layouts that read otherwise than meant, and the layouts that read as meant.
    {"blanks.csv", "slope ycept\n1 2\n3 4\n"},
    {"tabs.csv", "slope\tycept\n1\t2\n3\t4\n"},
    {"no_header.csv", "1,2\n3,4\n"},
    {"byte_order_mark_no_header.csv", "\xef\xbb\xbf"
                                      "1,2\n3,4\n"},
    {"rows_of_three.csv", "slope,ycept\n1,2,5\n3,4,6\n"},
    {"text_after_numbers.csv", "slope,ycept\n1abc,2\n3,4\n5,6\x1b[2J\n"},
    {"semicolons.csv", "slope,ycept\n1;2\n3;4\n"},
    {"nothing.csv", ""},
    {"one_line_of_all.csv", "slope,ycept\n1,2,3,4\n"},
    {"final_commas.csv", "slope,ycept\n1,2,\n3,4\n"},
    {"columns.csv", "id,note,intercept,slope\n1,\"a, b\",0,1\n2,,2,-1\n"},
    {"quoted.csv", "\"slope\",\"ycept\"\r\n\"1\",\"0\"\r\n\"-1\",\"2\"\r\n"},
    // Values of x one a line: an empty line, a line that ends in CR LF, no line end at the end.
    {"xs.txt", "1\n\n-3\r\n1e3"},
    {"bad_xs.txt", "1\n2,3\nabc\n"},
    {"infinite_xs.txt", "0\n-inf\n"},
    {"subnormal_xs.txt", "-4.9e-324\n"},
    {"empty_xs.txt", ""},
    // Read by the input's rules: a byte order mark, blanks and tabs between numbers, text after
    // a number.
    {"doubtful_xs.txt", "\xef\xbb\xbf"
                        "1 -3\t1e3\n2abc\n"},
};

// The lines y = x + 2 and y = 3x + 4 meet where x + 2 = 3x + 4, at x = -1, and the steeper one is
// higher to the right of it. Several fixtures with different separators, headers and line layouts
// must come to this same result, which shows that the layout did not change the pairing of the
// numbers.
const std::string three_four_csv = "id,slope,intercept,from,to\n1,1,2,-inf,-1\n2,3,4,-1,inf\n";
// The text form of the same two lines. Their order by slope is also their order in the file, so
// here a line's place in the sorted list and its ID agree; two_text below is the example where
// they differ. The text prints breakpoints with six decimals, where csv gives -1.
const std::string three_four_text =
    "Constructing Problem...\n\n---------------Sorted Lines by slope:---------------\n"
    "Line 1 has slope 1 and a y-intercept of 2\nLine 2 has slope 3 and a y-intercept of 4\n"
    "-----------------------------------------------------\n\nGenerating Solution.\n\n"
    "Solution is: \nLine ID 1 visible from x=-inf to x=-1.000000\n"
    "Line ID 2 visible from x=-1.000000 to x=inf\n";

// The leading line feed is part of the prompt. The table cuts exactly this many characters off the
// worked example's text to get the output of a run with --no-plot, so the two have to change
// together.
const std::string prompt = "\nPress ENTER to continue...\n";
// One text for two streams: a text run prints it on standard output after "Constructing
// Problem...", and a csv or json run prints it on standard error and leaves standard output empty.
const std::string odd_count = "Error in CSV file: Number of slope entries does not match the "
                              "number of y-intercept entries. Please correct the CSV file and "
                              "try again.\n";

// The standard output of a text run up to the end of its solution.
std::string text_of(const std::vector<std::string> &sorted,
                    const std::vector<std::string> &visible) {
    // The frame is printed even when there is nothing to put in it, so two empty lists give the
    // complete output of a problem without lines.
    std::string out = "Constructing Problem...\n\n"
                      "---------------Sorted Lines by slope:---------------\n";
    // The lines are taken in the order given; nothing is sorted here, so the caller has to list
    // them by rising slope.
    for (const std::string &line : sorted) {
        out += line + "\n";
    }
    out += "-----------------------------------------------------\n\n"
           "Generating Solution.\n\nSolution is: \n";
    // These come in the order of the x axis, from -inf to inf, again as the caller lists them.
    for (const std::string &line : visible) {
        out += line + "\n";
    }
    return out;
}

const std::vector<std::string> two_sorted = {"Line 2 has slope -1 and a y-intercept of 2",
                                             "Line 1 has slope 1 and a y-intercept of 0"};
const std::string two_text = text_of(two_sorted, {"Line ID 2 visible from x=-inf to x=1.000000",
                                                  "Line ID 1 visible from x=1.000000 to x=inf"});
// The breakpoint is that of the upper envelope and the two IDs change places, since with two
// crossing lines the one that is not uppermost is lowermost.
const std::string two_lower_text =
    text_of(two_sorted, {"Line ID 1 visible from x=-inf to x=1.000000",
                         "Line ID 2 visible from x=1.000000 to x=inf"});
// The csv rows follow the x axis and not the file, so ID 2 comes first. The outer ends are written
// as -inf and inf, and numbers in their short form: 1, not 1.000000.
const std::string two_csv = "id,slope,intercept,from,to\n2,-1,2,-inf,1\n1,1,0,1,inf\n";
// Holds no line end, which the cases append themselves. Its last character is the brace that
// closes the whole object: the --at cases cut that one character off and splice an "at" array in
// its place. JSON has no infinity, so the outer ends are null.
const std::string two_json = R"({"lines": 2, "envelope": [)"
                             R"({"id": 2, "slope": -1, "intercept": 2, "from": null, "to": 1}, )"
                             R"({"id": 1, "slope": 1, "intercept": 0, "from": 1, "to": null}]})";
// The text run of a problem without lines, shared by the cases of a file with a header alone, an
// empty file and a default input that cannot be read.
const std::string empty_text = text_of({}, {});

// Read from the golden directory when called, not kept in this source. The text has to end with
// the ENTER prompt: it is the expected output of a run with windows, and the case without a plot
// removes the prompt by its length, without looking at what it cuts.
std::string worked_example_text() {
    return read_all(fs::path(GOLDEN_DIR) / "worked_example" / "stdout");
}

// The reason of a usage error and the pointer to the usage.
std::string usage_error(const std::string &reason) {
    // In the table this text goes together with status 2 and an empty standard output, since a
    // wrong command line is refused before any result is printed.
    return "Error: " + reason + "\nRun with --help for more information.\n";
}

const std::string not_finite_warning =
    "Warning: line 3 holds a value that is not finite; the envelope of values that are not "
    "finite is not meaningful\n";
// For an input that has its header line and nothing after it. A file of zero bytes is told apart
// from this and gets "the input is empty" instead.
const std::string no_numbers = "Warning: the input holds no numbers after its header line\n";

// The cases fill this by position, the name of the base first, then arguments, standard input,
// standard output, standard error, status and surroundings. Four neighbouring members are strings
// or built from strings, so after a change of their order many cases would still compile and
// compare the wrong streams.
struct CommandCase : NamedCase {
    std::vector<std::string> args;
    // Fixtures::run writes this to a file that becomes standard input. An empty text therefore
    // means an empty file, which is not the /dev/null that Invocation has by default.
    std::string stdin_text;
    std::string out;
    std::string err;
    int status;
    Surroundings surroundings = Surroundings::bare;
};

// A short name for the last column of the table.
const Surroundings standin = Surroundings::standin;

// The table is a function's static, filled at the first call and returned by reference afterwards.
// The golden text is read during that first call, so it has to be in place before the tests are
// listed or run, not just when its own case runs.
const std::vector<CommandCase> &command_cases() {
    static const std::vector<CommandCase> cases = {
        {"no_arguments_as_ever", {}, "", worked_example_text(), "", 0, standin},
        {"file_with_windows", {"two.csv"}, "", two_text + prompt, "", 0, standin},
        {"no_plot_default_file",
         {"--no-plot"},
         "",
         worked_example_text().substr(0, worked_example_text().size() - prompt.size()),
         "",
         0},
        {"no_plot_file", {"--no-plot", "two.csv"}, "", two_text, "", 0},
        {"no_plot_standard_input", {"--no-plot", "-"}, fixtures.at("two.csv"), two_text, "", 0},
        {"csv", {"--format", "csv", "two.csv"}, "", two_csv, "", 0},
        {"json_from_standard_input",
         {"--format", "json", "-"},
         fixtures.at("two.csv"),
         two_json + "\n",
         "",
         0},
        {"text_format_named", {"--format", "text", "--no-plot", "two.csv"}, "", two_text, "", 0},
        {"lower_text", {"--lower", "--no-plot", "two.csv"}, "", two_lower_text, "", 0},
        {"lower_csv",
         {"--lower", "--format", "csv", "two.csv"},
         "",
         "id,slope,intercept,from,to\n1,1,0,-inf,1\n2,-1,2,1,inf\n",
         "",
         0},
        {"at_text_breakpoint_inside_beyond",
         {"--no-plot", "--at", "1", "--at", "-3", "--at=1e3", "two.csv"},
         "",
         two_text + "At x=1.000000 the uppermost line is Line ID 1, y=1.000000\n"
                    "At x=-3.000000 the uppermost line is Line ID 2, y=5.000000\n"
                    "At x=1000.000000 the uppermost line is Line ID 1, y=1000.000000\n",
         "",
         0},
        {"at_text_with_windows_before_the_prompt",
         {"--at", "-0.5", "two.csv"},
         "",
         two_text + "At x=-0.500000 the uppermost line is Line ID 2, y=2.500000\n" + prompt,
         "",
         0,
         standin},
        {"at_lower_text",
         {"--no-plot", "--lower", "--at", "1", "two.csv"},
         "",
         two_lower_text + "At x=1.000000 the lowermost line is Line ID 2, y=1.000000\n",
         "",
         0},
        {"at_csv",
         {"--format", "csv", "--at", "1", "--at", "-3", "two.csv"},
         "",
         two_csv + "at,1,1,1\nat,-3,2,5\n",
         "",
         0},
        {"at_json",
         {"--format", "json", "--at", "-0.25", "two.csv"},
         "",
         two_json.substr(0, two_json.size() - 1) +
             R"(, "at": [{"x": -0.25, "id": 2, "y": 2.25}]})" + "\n",
         "",
         0},
        {"at_empty_problem_text",
         {"--no-plot", "--at", "0", "--lower", "empty.csv"},
         "",
         empty_text + "At x=0.000000 there is no lowermost line\n",
         no_numbers,
         0},
        {"at_empty_problem_csv",
         {"--format", "csv", "--at", "0", "empty.csv"},
         "",
         "id,slope,intercept,from,to\nat,0,,\n",
         no_numbers,
         0},
        {"at_empty_problem_json",
         {"--format", "json", "--at", "0", "empty.csv"},
         "",
         R"({"lines": 0, "envelope": [], "at": [{"x": 0, "id": null, "y": null}]})"
         "\n",
         no_numbers,
         0},
        {"at_file_text_in_order_with_at",
         {"--no-plot", "--at", "-1", "--at-file", "xs.txt", "--at=5", "two.csv"},
         "",
         two_text + "At x=-1.000000 the uppermost line is Line ID 2, y=3.000000\n"
                    "At x=1.000000 the uppermost line is Line ID 1, y=1.000000\n"
                    "At x=-3.000000 the uppermost line is Line ID 2, y=5.000000\n"
                    "At x=1000.000000 the uppermost line is Line ID 1, y=1000.000000\n"
                    "At x=5.000000 the uppermost line is Line ID 1, y=5.000000\n",
         "",
         0},
        {"at_file_csv_from_standard_input",
         {"--format", "csv", "--at-file", "-", "--at", "2", "two.csv"},
         "1\n-3\n",
         two_csv + "at,1,1,1\nat,-3,2,5\nat,2,1,2\n",
         "",
         0},
        {"at_file_json_twice",
         {"--format", "json", "--at-file", "xs.txt", "--at-file", "xs.txt", "two.csv"},
         "",
         two_json.substr(0, two_json.size() - 1) +
             R"(, "at": [{"x": 1, "id": 1, "y": 1}, {"x": -3, "id": 2, "y": 5}, )"
             R"({"x": 1000, "id": 1, "y": 1000}, {"x": 1, "id": 1, "y": 1}, )"
             R"({"x": -3, "id": 2, "y": 5}, {"x": 1000, "id": 1, "y": 1000}]})" +
             "\n",
         "",
         0},
        {"at_file_read_by_the_inputs_rules",
         {"--format", "csv", "--at-file", "doubtful_xs.txt", "two.csv"},
         "",
         two_csv + "at,1,1,1\nat,-3,2,5\nat,1000,1,1000\nat,2,1,2\n",
         "Warning: --at-file doubtful_xs.txt: \"2abc\" on line 2: only 2 was read\n",
         0},
        {"at_file_doubt_refused_when_strict",
         {"--format", "csv", "--strict", "--at-file", "doubtful_xs.txt", "two.csv"},
         "",
         "",
         "Error in --at-file doubtful_xs.txt: \"2abc\" on line 2: only 2 was read.\n",
         255},
        {"at_file_empty",
         {"--format", "csv", "--at-file", "empty_xs.txt", "two.csv"},
         "",
         two_csv,
         "",
         0},
        {"at_file_bad_line",
         {"--format", "csv", "--at-file", "bad_xs.txt", "two.csv"},
         "",
         "",
         "Error in --at-file bad_xs.txt: \"abc\" on line 3 is not a number.\n",
         255},
        {"at_file_infinite_x",
         {"--no-plot", "--at-file", "infinite_xs.txt", "two.csv"},
         "",
         two_text,
         "Error in --at-file infinite_xs.txt: \"-inf\" on line 2 is not a finite number.\n",
         255},
        {"at_file_missing",
         {"--format", "csv", "--at-file", "missing.txt", "two.csv"},
         "",
         "",
         "Error: cannot read missing.txt: No such file or directory\n",
         1},
        {"at_file_and_lines_both_from_standard_input",
         {"--format", "csv", "--at-file", "-", "-"},
         "",
         "",
         usage_error("--at-file -: standard input can be read once, and the lines or another "
                     "--at-file take it already"),
         2},
        {"at_file_dev_stdin_and_lines_from_standard_input",
         {"--format", "csv", "--at-file", "/dev/stdin", "-"},
         fixtures.at("two.csv"),
         "",
         usage_error("--at-file /dev/stdin: standard input can be read once, and the lines or "
                     "another --at-file take it already"),
         2},
        {"help", {"--help"}, "", usage, "", 0},
        {"help_short", {"-h", "--bogus"}, "", usage, "", 0},
        {"version", {"--version"}, "", "hidden_lines " HIDDEN_LINES_VERSION "\n", "", 0},
        {"unknown_option",
         {"--bogus"},
         "",
         "",
         usage_error("The following argument was not expected: --bogus"),
         2},
        {"second_file",
         {"two.csv", "empty.csv"},
         "",
         "",
         usage_error("The following argument was not expected: empty.csv"),
         2},
        {"unknown_format_before_reading",
         {"--format", "xml", "missing.csv"},
         "",
         "",
         usage_error("--format: xml not in {text,csv,json}"),
         2},
        {"format_without_value",
         {"--format"},
         "",
         "",
         usage_error("--format: 1 required FORMAT missing"),
         2},
        {"at_not_a_number",
         {"--at", "abc"},
         "",
         "",
         usage_error("--at: \"abc\" is not a finite number"),
         2},
        {"at_empty_value_named",
         {"--at=", "two.csv"},
         "",
         "",
         usage_error("--at: \"\" is not a finite number"),
         2},
        {"at_with_trailing_text",
         {"--at", "1.5x"},
         "",
         "",
         usage_error("--at: \"1.5x\" is not a finite number"),
         2},
        {"at_infinite",
         {"--at", "inf"},
         "",
         "",
         usage_error("--at: \"inf\" is not a finite number"),
         2},
        {"at_out_of_range",
         {"--at", "1e400"},
         "",
         "",
         usage_error("--at: \"1e400\" is out of the range of a double"),
         2},
        {"at_underflow_as_the_loader_refuses_it",
         {"--at", "1e-400"},
         "",
         "",
         usage_error("--at: \"1e-400\" is out of the range of a double"),
         2},
        {"at_and_at_file_subnormal",
         {"--format", "csv", "--at", "1e-320", "--at-file", "subnormal_xs.txt", "two.csv"},
         "",
         two_csv + "at,1e-320,2,2\nat,-5e-324,2,2\n",
         "",
         0},
        {"at_control_bytes_escaped",
         {"--at", "1\x1b[2J"},
         "",
         "",
         usage_error("--at: \"1\\x1b[2J\" is not a finite number"),
         2},
        {"at_hexadecimal_as_the_input_file_reads_it",
         {"--format", "csv", "--at", "0x10", "--at", "+1.5", "two.csv"},
         "",
         two_csv + "at,16,1,16\nat,1.5,1,1.5\n",
         "",
         0},
        {"at_beyond_range_csv",
         {"--format", "csv", "--at", "1e308", "steep.csv"},
         "",
         "id,slope,intercept,from,to\n1,1e+300,0,-inf,inf\nat,1e+308,1,\n",
         "Warning: the y at x=1e+308 is beyond the range of a double; it is left out\n",
         0},
        {"at_beyond_range_json",
         {"--format", "json", "--at", "1e308", "steep.csv"},
         "",
         R"({"lines": 1, "envelope": [{"id": 1, "slope": 1e+300, "intercept": 0, "from": null, )"
         R"("to": null}], "at": [{"x": 1e+308, "id": 1, "y": null}]})"
         "\n",
         "Warning: the y at x=1e+308 is beyond the range of a double; it is left out\n",
         0},
        {"columns_by_name_csv",
         {"--format", "csv", "--columns", "slope,intercept", "columns.csv"},
         "",
         two_csv,
         "",
         0},
        {"columns_by_number_text_from_standard_input",
         {"--no-plot", "--columns", "4,3", "-"},
         fixtures.at("columns.csv"),
         two_text,
         "",
         0},
        {"columns_json_from_standard_input",
         {"--format", "json", "--columns=slope,3", "-"},
         fixtures.at("columns.csv"),
         two_json + "\n",
         "",
         0},
        {"columns_name_missing",
         {"--format", "csv", "--columns", "slope,ycept", "columns.csv"},
         "",
         "",
         usage_error("--columns: the header has no column \"ycept\"; its columns are \"id\", "
                     "\"note\", \"intercept\", \"slope\""),
         2},
        {"columns_named_without_a_header",
         {"--format", "csv", "--no-header", "--columns", "slope,2", "columns.csv"},
         "",
         "",
         usage_error("--columns: \"slope\" is no number from 1, and without a header no column "
                     "has a name"),
         2},
        {"columns_not_two",
         {"--columns", "slope"},
         "",
         "",
         usage_error("--columns: \"slope\" is not A,B: the slope's and the intercept's columns, "
                     "each a name of the header or a number from 1"),
         2},
        {"quoted_fields_csv", {"--format", "csv", "--strict", "quoted.csv"}, "", two_csv, "", 0},
        {"quoted_fields_text", {"--no-plot", "quoted.csv"}, "", two_text, "", 0},
        {"blanks_separate_text", {"--no-plot", "blanks.csv"}, "", three_four_text, "", 0},
        {"blanks_separate_csv", {"--format", "csv", "blanks.csv"}, "", three_four_csv, "", 0},
        {"tabs_separate_csv", {"--format", "csv", "tabs.csv"}, "", three_four_csv, "", 0},
        {"header_of_data_warned",
         {"--format", "csv", "no_header.csv"},
         "",
         "id,slope,intercept,from,to\n1,3,4,-inf,inf\n",
         "Warning: line 1 looks like data but is read as the header; --no-header reads it\n",
         0},
        {"no_header_reads_the_first_line_text",
         {"--no-plot", "--no-header", "no_header.csv"},
         "",
         three_four_text,
         "",
         0},
        {"no_header_reads_the_first_line_csv",
         {"--format", "csv", "--no-header", "no_header.csv"},
         "",
         three_four_csv,
         "",
         0},
        {"no_header_after_a_byte_order_mark",
         {"--format", "csv", "--no-header", "byte_order_mark_no_header.csv"},
         "",
         three_four_csv,
         "",
         0},
        {"rows_of_three_warned_text",
         {"--no-plot", "rows_of_three.csv"},
         "",
         text_of({"Line 1 has slope 1 and a y-intercept of 2",
                  "Line 3 has slope 4 and a y-intercept of 6",
                  "Line 2 has slope 5 and a y-intercept of 3"},
                 {"Line ID 1 visible from x=-inf to x=-1.333333",
                  "Line ID 3 visible from x=-1.333333 to x=3.000000",
                  "Line ID 2 visible from x=3.000000 to x=inf"}),
         "Warning: line 2 holds 3 numbers; the values are paired in file order (and 1 more like "
         "it)\n",
         0},
        {"rows_of_three_strict_csv",
         {"--format", "csv", "--strict", "rows_of_three.csv"},
         "",
         "",
         "Error in CSV file: line 2 holds 3 numbers; the values are paired in file order (and 1 "
         "more like it). Please correct the CSV file and try again.\n",
         255},
        {"text_after_numbers_warned_and_escaped",
         {"--format", "csv", "text_after_numbers.csv"},
         "",
         "id,slope,intercept,from,to\n1,1,2,-inf,-1\n3,5,6,-1,inf\n",
         "Warning: \"1abc\" on line 2: only 1 was read (and 1 more like it)\n",
         0},
        {"text_after_numbers_strict_text",
         {"--no-plot", "--strict", "text_after_numbers.csv"},
         "",
         "Constructing Problem...\n\nError in CSV file: \"1abc\" on line 2: only 1 was read (and "
         "1 more like it). Please correct the CSV file and try again.\n",
         "",
         255},
        {"semicolons_warned",
         {"--format", "csv", "semicolons.csv"},
         "",
         "id,slope,intercept,from,to\n1,1,3,-inf,inf\n",
         "Warning: \"1;2\" on line 2: only 1 was read (and 1 more like it)\n"
         "Warning: line 2 holds 1 number; the values are paired in file order (and 1 more like "
         "it)\n",
         0},
        {"empty_input_warned_text",
         {"--no-plot", "nothing.csv"},
         "",
         empty_text,
         "Warning: the input is empty\n",
         0},
        {"header_only_strict_csv",
         {"--format", "csv", "--strict", "empty.csv"},
         "",
         "",
         "Error in CSV file: the input holds no numbers after its header line. Please correct the "
         "CSV file and try again.\n",
         255},
        {"one_line_of_all_values_strict",
         {"--format", "csv", "--strict", "one_line_of_all.csv"},
         "",
         three_four_csv,
         "",
         0},
        {"final_commas_strict",
         {"--format", "csv", "--strict", "final_commas.csv"},
         "",
         three_four_csv,
         "",
         0},
        {"at_without_value", {"--at"}, "", "", usage_error("--at: 1 required X missing"), 2},
        {"view_lines_without_plot",
         {"--view", "lines", "--no-plot", "two.csv"},
         "",
         two_text,
         "",
         0},
        {"ranges_negative_and_exponent",
         {"--xrange", "-5:5", "--yrange=-1e3:2.5e-1", "--no-plot", "two.csv"},
         "",
         two_text,
         "",
         0},
        {"view_unknown",
         {"--view", "dots"},
         "",
         "",
         usage_error("--view: dots not in {lines,envelope}"),
         2},
        {"view_without_value",
         {"--view"},
         "",
         "",
         usage_error("--view: 1 required VIEW missing"),
         2},
        {"xrange_backwards",
         {"--xrange", "5:1"},
         "",
         "",
         usage_error("--xrange: \"5:1\" is not A:B of two finite numbers with A < B"),
         2},
        {"xrange_empty",
         {"--xrange", "1:1"},
         "",
         "",
         usage_error("--xrange: \"1:1\" is not A:B of two finite numbers with A < B"),
         2},
        {"xrange_one_number",
         {"--xrange", "1"},
         "",
         "",
         usage_error("--xrange: \"1\" is not A:B of two finite numbers with A < B"),
         2},
        {"xrange_three_numbers",
         {"--xrange", "1:2:3"},
         "",
         "",
         usage_error("--xrange: \"1:2:3\" is not A:B of two finite numbers with A < B"),
         2},
        {"yrange_not_numbers",
         {"--yrange", "a:b"},
         "",
         "",
         usage_error("--yrange: \"a:b\" is not A:B of two finite numbers with A < B"),
         2},
        {"yrange_infinite",
         {"--yrange", "0:inf"},
         "",
         "",
         usage_error("--yrange: \"0:inf\" is not A:B of two finite numbers with A < B"),
         2},
        {"yrange_out_of_range",
         {"--yrange=-1e400:0"},
         "",
         "",
         usage_error("--yrange: \"-1e400:0\" is not A:B of two finite numbers with A < B"),
         2},
        {"picture_of_unknown_kind",
         {"--output", "picture.gif"},
         "",
         "",
         usage_error("--output: \"picture.gif\" does not end in .png, .svg or .pdf"),
         2},
        {"picture_name_with_line_feed",
         {"--output", "a\nb.png"},
         "",
         "",
         usage_error("--output: a picture file name cannot hold control characters"),
         2},
        {"picture_and_no_plot",
         {"--no-plot", "--output", "a.png"},
         "",
         "",
         usage_error("--no-plot excludes --output"),
         2},
        {"picture_that_gnuplot_did_not_draw",
         {"--output", "views.png", "two.csv"},
         "",
         two_text,
         "Error: gnuplot did not draw views.png\n",
         1,
         standin},
        {"missing_file",
         {"--no-plot", "missing.csv"},
         "",
         "",
         "Error: cannot read missing.csv: No such file or directory\n",
         1},
        {"file_is_a_directory",
         {"--format", "csv", "."},
         "",
         "",
         "Error: cannot read .: Is a directory\n",
         1},
        {"csv_error_text_on_standard_output",
         {"--no-plot", "odd_count.csv"},
         "",
         "Constructing Problem...\n\n" + odd_count,
         "",
         255},
        {"csv_error_csv_on_standard_error",
         {"--format", "csv", "odd_count.csv"},
         "",
         "",
         odd_count,
         255},
        {"csv_error_json_from_standard_input",
         {"--format", "json", "-"},
         fixtures.at("odd_count.csv"),
         "",
         odd_count,
         255},
        {"not_finite_in_a_machine_format",
         {"--format", "csv", "infinite_intercept.csv"},
         "",
         "",
         "Error in CSV file: Line 2 has a slope or a y-intercept that is not finite; the csv and "
         "json formats take finite numbers only. Please correct the CSV file and try again.\n",
         255},
        {"not_finite_in_the_text_run_warned",
         {"--no-plot", "infinite_intercept.csv"},
         "",
         text_of(
             {"Line 1 has slope 1 and a y-intercept of 2",
              "Line 2 has slope 3 and a y-intercept of inf"},
             {"Line ID 1 visible from x=-inf to x=-inf", "Line ID 2 visible from x=-inf to x=inf"}),
         not_finite_warning,
         0},
        {"not_finite_in_the_text_run_strict",
         {"--no-plot", "--strict", "infinite_intercept.csv"},
         "",
         "Constructing Problem...\n\nError in CSV file: line 3 holds a value that is not finite; "
         "the envelope of values that are not finite is not meaningful. Please correct the CSV "
         "file and try again.\n",
         "",
         255},
        {"json_of_lines_whose_terms_overflow",
         {"--format", "json", "meet_beyond_range.csv"},
         "",
         "{\"lines\": 2, \"envelope\": [{\"id\": 2, \"slope\": -1e+308, \"intercept\": -1e+308, "
         "\"from\": null, \"to\": -1}, {\"id\": 1, \"slope\": 1e+308, \"intercept\": 1e+308, "
         "\"from\": -1, \"to\": null}]}\n",
         "",
         0},
    };
    return cases;
}

// A workspace with the worked example as the default input and the fixtures in run/.
class Fixtures {
public:
    // The workspace is a member, so its directories exist before this body runs. The copy throws
    // if the golden input is missing, which fails the test at once instead of letting it run on an
    // empty default input.
    Fixtures() {
        fs::copy_file(fs::path(GOLDEN_DIR) / "worked_example" / "data.csv", space.data_csv());
        // Written into the directory the program runs in, so that the cases can name a file
        // without a path and the messages expected from the program hold that bare name.
        for (const auto &[name, text] : fixtures) {
            write_all(space.run_dir() / name, text);
        }
    }

    // Runs the program with the arguments and the text as standard input.
    Outcome run(const std::vector<std::string> &args, const std::string &stdin_text = "",
                Surroundings surroundings = Surroundings::bare) const {
        // The file lies in the root of the workspace, beside run/ and not in it. A later call
        // reuses it, which is fine as long as runs of one fixture follow one another: run_program
        // returns after the program has ended, so no program is still reading the file when it is
        // written again.
        write_all(space.file("stdin"), stdin_text);
        Invocation invocation;
        invocation.args = args;
        invocation.stdin_path = space.file("stdin").string();
        invocation.surroundings = surroundings;
        // The environment of the invocation stays empty here. A test that has to set a variable
        // builds its own Invocation and calls run_program on the workspace directly, as the test
        // of the thread variable does.
        return run_program(space, invocation);
    }

    // Open to the tests, which add input files of their own to run/ or take the default input
    // away. Workspace cannot be copied, so neither can this class; its directory goes when the
    // fixture leaves the test's scope.
    Workspace space;
};

// Adds nothing to the base; it gives the suite its name and the type of its parameter.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// A new workspace is made for the case, so a file that one run leaves behind cannot change the
// result of another, and the cases can run in any order.
TEST_P(CommandLine, GivesExactOutputAndStatus) {
    const CommandCase &c = GetParam();
    const Fixtures fixture;
    const Outcome run = fixture.run(c.args, c.stdin_text, c.surroundings);
    // Expectations and not assertions, so that one failing run shows standard output, standard
    // error and status together. An unexpected error message is often what explains a wrong
    // output.
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(c.status, run.status);
}

// case_name makes the test's name from the case, in place of a running number. GoogleTest takes
// letters, digits and underscores in such names and needs them to be unique, which binds the names
// in the table.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases()), case_name);

// A default input that cannot be read is an empty problem, as ever, but the reason is told;
// read whole for the text, in blocks for csv; data on standard input is read only with "-",
// which the warning then says.
TEST(DefaultInput, ThatCannotBeReadIsTold) {
    const Fixtures fixture;
    fs::remove(fixture.space.data_csv());
    // The order of the two reasons matters: the first pass finds no file at all, the second puts a
    // directory in its place, and that directory stays for the run after the loop.
    for (const char *reason : {"No such file or directory", "Is a directory"}) {
        // The conversion makes this a comparison of characters; two plain pointers would be
        // compared by address.
        if (std::string(reason) == "Is a directory") {
            fs::create_directory(fixture.space.data_csv());
        }
        // Two warnings in this order: why the file could not be read, then what the run makes of
        // it, a problem without lines.
        const std::string err = "Warning: cannot read ../data/data.csv: " + std::string(reason) +
                                "\nWarning: the input is empty\n";
        const Outcome text = fixture.run({"--no-plot"});
        EXPECT_EQ(empty_text, text.out);
        EXPECT_EQ(err, text.err);
        EXPECT_EQ(0, text.status);
        // Without lines the csv output is its header row alone. The status is still 0, unlike the
        // 1 that a missing file gets when it is named on the command line.
        const Outcome csv = fixture.run({"--format", "csv"});
        EXPECT_EQ("id,slope,intercept,from,to\n", csv.out);
        EXPECT_EQ(err, csv.err);
        EXPECT_EQ(0, csv.status);
    }
    // The arguments are those of the csv run in the loop; the difference is that standard input
    // now holds data. That adds the hint about "-" to the warning, while the runs above, with an
    // empty standard input, must not show it.
    const Outcome piped = fixture.run({"--format", "csv"}, fixtures.at("two.csv"));
    EXPECT_EQ("Warning: cannot read ../data/data.csv: Is a directory; \"-\" reads standard "
              "input\nWarning: the input is empty\n",
              piped.err);
}

// HIDDEN_LINES_THREADS sets the threads of the solver, which never change an answer; a value
// that is not a whole number from 1 on is told once on standard error, and the run goes on with
// one thread per core.
TEST(ThreadVariable, ChangesNoAnswerAndATypoIsTold) {
    // The runs only read the workspace, so one fixture serves all of them.
    const Fixtures fixture;
    const std::string warning = "Warning: HIDDEN_LINES_THREADS is not a whole number from 1 on; "
                                "solving on one thread per core\n";
    // The empty value counts as not set and brings no warning, and neither does 2000, however many
    // cores there are. "2x" shows that the whole text has to be a number, and the last value,
    // about 1e20, is beyond what 64 bits hold (about 1.8e19), so it must be refused and not wrap
    // to some other count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3", ""},      {"2000", ""},    {"", ""},        {"abc", warning},
        {"0", warning}, {"-2", warning}, {"2x", warning}, {"99999999999999999999", warning}};
    // The output must be that of a plain run for both ways of printing, whatever the value.
    // --no-plot is given with csv too, where it is accepted and changes nothing.
    for (const auto &format : {"text", "csv"}) {
        for (const auto &[value, err] : cases) {
            Invocation invocation;
            invocation.args = {"--no-plot", "--format", format, "two.csv"};
            invocation.surroundings = Surroundings::bare;
            // Set for this one run, so a value in the environment of the test itself does not
            // reach the program here.
            invocation.environment = {"HIDDEN_LINES_THREADS=" + value};
            const Outcome run = run_program(fixture.space, invocation);
            EXPECT_EQ(std::string(format) == "csv" ? two_csv : two_text, run.out) << value;
            EXPECT_EQ(err, run.err) << value;
            EXPECT_EQ(0, run.status) << value;
        }
    }
}

// Lines with awkward values near the tangents of a parabola, so that many are visible and many
// hidden in the upper envelope (the lower one with `lower`), and many slopes repeat; fixed seed.
std::vector<Given> awkward_lines(unsigned seed, int count, bool lower = false) {
    // The tangent of y = x * x with slope s has the intercept -s * s / 4, and the tangents of y =
    // -x * x have +s * s / 4, hence the sign. Exact tangents would all be visible. Neighbouring
    // slopes are 1/7 apart, so lowering one line by more than (1/7) * (1/7) / 4, about 0.005,
    // hides it behind its neighbours; the noise reaches 40/3000, about 0.013, and so hides some
    // and leaves others.
    std::mt19937 random(seed);
    // 81 values are possible, so 200 lines repeat a slope at least 119 times. How the distribution
    // maps the generator's numbers is left to the standard library, so another library may give
    // other lines from the same seed; the tests therefore check the size of the envelope before
    // they rely on it.
    std::uniform_int_distribution<int> small(-40, 40);
    std::vector<Given> lines;
    for (int i = 0; i < count; ++i) {
        // Most sevenths have no exact double, which makes the values need their full digits in the
        // input file.
        const double slope = small(random) / 7.0;
        const double intercept = (lower ? 1 : -1) * slope * slope / 4 + small(random) / 3000.0;
        // The ID counts from 1 in the order of the file, as the program numbers its lines.
        lines.push_back({i + 1, slope, intercept});
    }
    return lines;
}

// An input file of the lines.
std::string csv_of(const std::vector<Given> &lines) {
    std::ostringstream text;
    // 17 significant digits bring any double back unchanged. With the default of six, 1/7 would be
    // written as 0.142857, and the program would solve other lines than the library is given.
    text.precision(17);
    // The program takes the first line as the header, so without this row the first line of data
    // would be lost.
    text << "slope,ycept\n";
    for (const Given &line : lines) {
        text << line.slope << "," << line.ycept << "\n";
    }
    return text.str();
}

// The rows of a csv output after its header, each split at its commas.
std::vector<std::vector<std::string>> rows_of(const std::string &csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string row;
    // Takes the header off, so that row 0 is the first piece. If a failed run printed nothing, the
    // row stays empty, the expectation below fails, and no rows are returned; the callers' checks
    // of the size then stop them before they index.
    std::getline(in, row);
    EXPECT_EQ("id,slope,intercept,from,to", row);
    // Rows of --at answers are split in the same way and follow those of the envelope.
    while (std::getline(in, row)) {
        std::vector<std::string> fields;
        std::istringstream cells(row);
        // A row that ends in a comma loses its empty last field: "at,0,," gives "at", "0" and one
        // empty field, three in all. Callers check the number of fields before they use them.
        for (std::string field; std::getline(cells, field, ',');) {
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    return rows;
}

double number(const std::string &text) {
    // strtod also reads "inf" and "-inf", which the outer ends of the csv rows need. Text that is
    // no number gives 0 and no error, so the number alone does not show that the field was well
    // formed.
    return std::strtod(text.c_str(), nullptr);
}

// The envelope that the library gives for the lines.
std::vector<hidden_lines::Piece> library_envelope(const std::vector<Given> &lines, bool lower) {
    // The two vectors run in parallel, and the index in a resulting piece is the place in them,
    // from 0. The program's ID is therefore that index plus 1.
    std::vector<double> slopes;
    std::vector<double> intercepts;
    for (const Given &line : lines) {
        slopes.push_back(line.slope);
        intercepts.push_back(line.ycept);
    }
    return lower ? hidden_lines::lower_envelope(slopes, intercepts)
                 : hidden_lines::upper_envelope(slopes, intercepts);
}

// Every number of csv and json output reads back to the double of the library's envelope.
TEST(MachineFormats, ReadBackToTheSameDoubles) {
    const std::vector<Given> lines = awkward_lines(7, 300);
    Fixtures fixture;
    write_all(fixture.space.run_dir() / "awkward.csv", csv_of(lines));
    const std::vector<hidden_lines::Piece> expected = library_envelope(lines, false);
    // Keeps the test from passing on next to nothing: with a few pieces hardly any long breakpoint
    // would be compared.
    ASSERT_GT(expected.size(), 20u);

    const Outcome csv = fixture.run({"--format", "csv", "awkward.csv"});
    ASSERT_EQ(0, csv.status) << csv.err;
    const auto rows = rows_of(csv.out);
    // An assertion, because the loop below indexes both lists with one counter.
    ASSERT_EQ(expected.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(5u, rows[i].size());
        EXPECT_EQ(std::to_string(expected[i].index + 1), rows[i][0]);
        // The outer ends need no special case in csv: the first from and the last to are read back
        // as infinities, which is what the library's pieces hold there. The json part below has to
        // treat them apart.
        EXPECT_TRUE(identical(expected[i].slope, number(rows[i][1]))) << rows[i][1];
        EXPECT_TRUE(identical(expected[i].intercept, number(rows[i][2]))) << rows[i][2];
        EXPECT_TRUE(identical(expected[i].from, number(rows[i][3]))) << rows[i][3];
        EXPECT_TRUE(identical(expected[i].to, number(rows[i][4]))) << rows[i][4];
    }

    const Outcome json = fixture.run({"--format", "json", "awkward.csv"});
    ASSERT_EQ(0, json.status) << json.err;
    const nlohmann::json read = nlohmann::json::parse(json.out);
    // This counts the lines of the input, 300 here, and not the pieces of the envelope.
    EXPECT_EQ(lines.size(), read.at("lines").get<std::size_t>());
    const nlohmann::json &envelope = read.at("envelope");
    ASSERT_EQ(expected.size(), envelope.size());
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const nlohmann::json &piece = envelope[i];
        EXPECT_EQ(expected[i].index + 1, piece.at("id").get<std::size_t>());
        EXPECT_TRUE(identical(expected[i].slope, piece.at("slope").get<double>()));
        EXPECT_TRUE(identical(expected[i].intercept, piece.at("intercept").get<double>()));
        // The first piece begins at -inf, which json gives as null. Asking null for a double would
        // throw, so the two ends are tested for null and the breakpoints between them as numbers.
        if (i == 0) {
            EXPECT_TRUE(piece.at("from").is_null());
        } else {
            EXPECT_TRUE(identical(expected[i].from, piece.at("from").get<double>()));
        }
        // Likewise for the last piece, which ends at inf. The first and the last are tested
        // separately, so that an envelope of one piece would be checked for null at both ends.
        if (i + 1 == envelope.size()) {
            EXPECT_TRUE(piece.at("to").is_null());
        } else {
            EXPECT_TRUE(identical(expected[i].to, piece.at("to").get<double>()));
        }
    }
}

// The lines reflected in the x axis.
std::vector<Given> mirrored(std::vector<Given> lines) {
    // The vector is a copy, so the caller's lines stay as they are. The IDs are kept, which lets a
    // line be compared with its mirror image by ID. A zero becomes -0, which compares equal to 0.
    for (Given &line : lines) {
        line.slope = -line.slope;
        line.ycept = -line.ycept;
    }
    return lines;
}

// The lower envelope is the upper envelope of the lines reflected in the x axis: the same
// lines on the same intervals, as the exact oracle finds them, in every format.
TEST(LowerEnvelope, IsTheUpperEnvelopeOfTheMirroredLines) {
    std::mt19937 random(11);
    // Whole numbers from -6 to 6 are exact as doubles, and so are their negatives. With 13 slopes
    // for 120 lines many lines are parallel, and with 13 intercepts equal lines and several lines
    // through one point are likely, the cases in which a choice between equals shows.
    std::uniform_int_distribution<int> small(-6, 6);
    std::vector<Given> lines;
    for (int i = 0; i < 120; ++i) {
        // The values inside braces are evaluated from left to right, so the slope is always drawn
        // before the intercept.
        lines.push_back(
            {i + 1, static_cast<double>(small(random)), static_cast<double>(small(random))});
    }
    Fixtures fixture;
    write_all(fixture.space.run_dir() / "lines.csv", csv_of(lines));
    write_all(fixture.space.run_dir() / "mirrored.csv", csv_of(mirrored(lines)));

    // The status is not looked at here; a run that printed nothing fails at the header in rows_of.
    const auto lower = rows_of(fixture.run({"--format", "csv", "--lower", "lines.csv"}).out);
    const auto upper = rows_of(fixture.run({"--format", "csv", "mirrored.csv"}).out);
    // The oracle is given the mirrored lines and their upper envelope, so it checks the lower
    // envelope without sharing the program's own way of handling --lower.
    const std::vector<Visible> exact = exact_envelope(mirrored(lines));
    // Both sizes are settled before the loop, which uses one index for the three lists.
    ASSERT_EQ(exact.size(), lower.size());
    ASSERT_EQ(upper.size(), lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        EXPECT_EQ(upper[i][0], lower[i][0]);
        EXPECT_EQ(std::to_string(exact[i].id), lower[i][0]);
        // The output with --lower shows the lines as the input has them, not negated, so their
        // signs are opposite to those of the mirrored file.
        EXPECT_EQ(-number(upper[i][1]), number(lower[i][1]));
        EXPECT_EQ(-number(upper[i][2]), number(lower[i][2]));
        // The breakpoints are compared as text, a stricter test than by value. Two lines meet at x
        // = (b1 - b2) / (m2 - m1); mirroring changes the sign above and below, so x stays the
        // same. For example y = x and y = -x + 2 meet at x = 1, and so do y = -x and y = x - 2.
        EXPECT_EQ(upper[i][3], lower[i][3]);
        EXPECT_EQ(upper[i][4], lower[i][4]);
        // The oracle's values are used for the inner ends. For the outer ones the infinity is
        // written out here, as the csv output shows -inf and inf there whatever the oracle keeps
        // in those fields.
        EXPECT_EQ(i == 0 ? -HUGE_VAL : exact[i].start, number(lower[i][3]));
        EXPECT_EQ(i + 1 == lower.size() ? HUGE_VAL : exact[i].end, number(lower[i][4]));
    }

    // The text reports the same visible lines.
    const std::string lower_text = fixture.run({"--no-plot", "--lower", "lines.csv"}).out;
    const std::string upper_text = fixture.run({"--no-plot", "mirrored.csv"}).out;
    // The lists before this mark differ by design, since mirroring reverses the order of the
    // slopes and changes the values printed. From the mark on there are IDs and intervals, which
    // must agree. If the mark were absent, substr would throw and the test would fail.
    const std::string mark = "Solution is: \n";
    EXPECT_EQ(upper_text.substr(upper_text.find(mark)), lower_text.substr(lower_text.find(mark)));
}

// --at names the line of the piece that holds x, the one to the right at a breakpoint, and
// its y there, exactly: at every breakpoint, inside every piece, and beyond both ends.
TEST(At, BreakpointsInsidePiecesAndBeyond) {
    Fixtures fixture;
    for (const bool lower : {false, true}) {
        // The lines are made for the side under test: those near the tangents of the upward
        // parabola would leave few pieces in the lower envelope. The file of the second pass
        // replaces that of the first.
        const std::vector<Given> lines = awkward_lines(5, 200, lower);
        write_all(fixture.space.run_dir() / "awkward.csv", csv_of(lines));
        const std::vector<hidden_lines::Piece> pieces = library_envelope(lines, lower);
        // More than a handful of pieces also makes sure that the first and the last are different
        // ones with a finite inner end, which the points beyond both ends are built from.
        ASSERT_GT(pieces.size(), 20u);
        // These two grow together: holders[k] is the index in pieces of the piece that has to
        // answer xs[k]. A push to one without the other would shift all later answers.
        std::vector<double> xs;
        std::vector<std::size_t> holders;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                xs.push_back(pieces[i].from);
                holders.push_back(i);
            }
            // A midpoint exists for pieces with two finite ends, so the first and the last are
            // left out; the points added after the loop cover them.
            if (i > 0 && i + 1 < pieces.size()) {
                xs.push_back((pieces[i].from + pieces[i].to) / 2);
                holders.push_back(i);
            }
        }
        // A million to the left of the first breakpoint lies in the first piece, and as far to the
        // right of the last one in the last piece.
        xs.push_back(pieces.front().to - 1e6);
        holders.push_back(0);
        xs.push_back(pieces.back().from + 1e6);
        holders.push_back(pieces.size() - 1);

        // The options come after the file name, which the program has to accept as well as the
        // other order.
        std::vector<std::string> args = {"--format", "csv", "awkward.csv"};
        if (lower) {
            args.push_back("--lower");
        }
        for (const double x : xs) {
            std::ostringstream text;
            // The program must read the very double that was meant. At a breakpoint the next
            // smaller double already belongs to the piece on the left, so a rounded digit would
            // change the expected ID.
            text.precision(17);
            text << x;
            args.push_back("--at=" + text.str());
        }
        const Outcome run = fixture.run(args);
        ASSERT_EQ(0, run.status) << run.err;
        const auto rows = rows_of(run.out);
        // The output holds the rows of the envelope first and then one answer for each --at, in
        // the order of the arguments. That is why answer k is found at pieces.size() + k.
        ASSERT_EQ(pieces.size() + xs.size(), rows.size());
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const std::vector<std::string> &row = rows[pieces.size() + k];
            const hidden_lines::Piece &holder = pieces[holders[k]];
            // An answer has four fields, the word "at", x, the ID and y, where a row of the
            // envelope has five.
            ASSERT_EQ(4u, row.size());
            EXPECT_EQ("at", row[0]);
            EXPECT_TRUE(identical(xs[k], number(row[1])));
            EXPECT_EQ(std::to_string(holder.index + 1), row[2]) << "at x=" << row[1];
            // The expected y is computed here in doubles from the library's slope and intercept,
            // and the printed number has to read back to the same value, so neither the arithmetic
            // nor the digits of the output may lose anything.
            EXPECT_TRUE(identical(holder.slope * xs[k] + holder.intercept, number(row[3])));
        }
    }
}

} // namespace
