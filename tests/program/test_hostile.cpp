// Hostile input files run through the whole program: each ends with the expected output or
// error message and exit status, and the program's peak memory stays within a small multiple
// of the input's size. The small inputs are the files in tests/fixtures/hostile; the large ones are
// made here. Each run gets a fresh directory laid out as the program expects (data/data.csv beside
// run/, the working directory), standard input at its end, the recording gnuplot stand-in first
// in PATH and a DISPLAY set. Of a run that gets past the solver only the standard output up to
// and including "Solution is: " is compared: what follows belongs to the report. Each input goes
// once more through standard input in csv mode, without a display or gnuplot.

#include "program_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

constexpr std::size_t ten_mb = 10 * 1024 * 1024;

// The standard output of a run that reads the lines given (each a printed text line), sorts
// them and solves them, up to and including "Solution is: ".
std::string solved(const std::vector<std::string> &sorted) {
    std::string out = "Constructing Problem...\n\n"
                      "---------------Sorted Lines by slope:---------------\n";
    for (const std::string &line : sorted) {
        out += line + "\n";
    }
    return out + "-----------------------------------------------------\n\n"
                 "Generating Solution.\n\nSolution is: \n";
}

// The whole standard output of a run that stops at an error of the input file.
std::string rejected(const std::string &message) {
    return "Constructing Problem...\n\nError in CSV file: " + message +
           " Please correct the CSV file and try again.\n";
}

// A run's standard output cut after the "Solution is: " line, where there is one.
std::string up_to_solution(const std::string &out) {
    const std::string mark = "\nSolution is: \n";
    const std::size_t at = out.find(mark);
    return at == std::string::npos ? out : out.substr(0, at + mark.size());
}

// One hostile input: how the data file is laid out, and what the program must do with it.
// Through standard input in csv mode it ends with the same status and the message on standard
// error, unless the case says otherwise.
struct Hostile {
    enum Kind { bytes, directory } kind = bytes;
    std::string content;  // the data file's bytes
    std::string expected; // as solved() or rejected() give it
    int status = 0;
    int csv_status = -1;  // -1: the same as status
    std::string csv_err;  // standard error in csv mode when csv_status is set
    std::string warnings; // standard error of a csv run that reads the input
};

Hostile hostile(Hostile::Kind kind, std::string content, std::string expected, int status) {
    Hostile h;
    h.kind = kind;
    h.content = std::move(content);
    h.expected = std::move(expected);
    h.status = status;
    return h;
}

Hostile fixture(const char *name, std::string expected, int status) {
    return hostile(Hostile::bytes, read_all(fs::path(HOSTILE_DIR) / name), std::move(expected),
                   status);
}

// A million lines, slopes -500 to 499 repeating, intercepts scattered: of each slope the line
// with the greatest intercept stays, the first of them on a tie.
Hostile million_lines() {
    constexpr int count = 1000000;
    constexpr int slopes = 1000;
    Hostile h;
    h.content = "slope,ycept\n";
    h.content.reserve(12 * count);
    std::map<int, std::pair<int, int>> best; // slope -> (intercept, id)
    for (int i = 0; i < count; ++i) {
        const int slope = i % slopes - slopes / 2;
        const int ycept = static_cast<int>((static_cast<long long>(i) * 7919) % 100003) - 50000;
        h.content += std::to_string(slope) + "," + std::to_string(ycept) + "\n";
        auto found = best.find(slope);
        if (found == best.end() || ycept > found->second.first) {
            best[slope] = {ycept, i + 1};
        }
    }
    std::vector<std::string> sorted;
    for (const auto &[slope, kept] : best) {
        sorted.push_back("Line " + std::to_string(kept.second) + " has slope " +
                         std::to_string(slope) + " and a y-intercept of " +
                         std::to_string(kept.first));
    }
    h.expected = solved(sorted);
    return h;
}

std::string repeated(const std::string &unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

// The error of a piece longer than any number needs.
std::string too_long_on_line(int line) {
    return "the piece on line " + std::to_string(line) +
           " is longer than 1 MiB, more than any number needs.";
}

const std::map<std::string, std::function<Hostile()>> hostile_cases = {
    {"nul_in_a_piece",
     [] {
         return fixture("nul_piece.csv", rejected("\"\\x00x\" on line 3 is not a number."), 255);
     }},
    {"nul_in_the_header_and_after_a_number",
     [] {
         Hostile h = fixture("nul_after_number.csv",
                             solved({"Line 1 has slope 1 and a y-intercept of 5",
                                     "Line 2 has slope 2 and a y-intercept of 3"}),
                             0);
         h.warnings = "Warning: \"5\\x00x\" on line 2: only 5 was read (and 1 more like it)\n";
         return h;
     }},
    {"too_large",
     [] {
         return fixture("too_large.csv",
                        rejected("\"1e400\" on line 2 is out of the range of a double."), 255);
     }},
    {"too_small",
     [] {
         return fixture("too_small.csv",
                        rejected("\"1e-400\" on line 2 is out of the range of a double."), 255);
     }},
    {"saved_as_utf16",
     [] { return fixture("utf16.csv", rejected("the input is UTF-16; save it as UTF-8."), 255); }},
    {"lone_carriage_return_line_ends",
     [] {
         return fixture("lone_carriage_returns.csv",
                        solved({"Line 2 has slope -1 and a y-intercept of 3",
                                "Line 3 has slope 1 and a y-intercept of 5"}),
                        0);
     }},
    {"minus_nan_slope",
     [] {
         return fixture("minus_nan_slope.csv", rejected("the slope on line 3 is not a number."),
                        255);
     }},
    {"infinities_nans_hexadecimal_signs_and_blanks",
     [] {
         Hostile h = fixture("strtod_forms.csv",
                             solved({"Line 2 has slope -inf and a y-intercept of -nan",
                                     "Line 4 has slope -0 and a y-intercept of 8",
                                     "Line 5 has slope 5 and a y-intercept of 7",
                                     "Line 6 has slope 7 and a y-intercept of 7",
                                     "Line 3 has slope 8 and a y-intercept of -0",
                                     "Line 1 has slope inf and a y-intercept of nan"}),
                             0);
         // No envelope holds a line of infinite slope or a NaN, and json cannot write them.
         h.csv_status = 255;
         h.csv_err = "Error in CSV file: Line 1 has a slope or a y-intercept that is not finite; "
                     "the csv and json formats take finite numbers only. Please correct the CSV "
                     "file and try again.\n";
         return h;
     }},
    {"header_only",
     [] {
         Hostile h = fixture("header_only.csv", solved({}), 0);
         h.warnings = "Warning: the input holds no numbers after its header line\n";
         return h;
     }},
    {"no_line_feed",
     [] {
         Hostile h = fixture("no_line_feed.csv", solved({}), 0);
         h.warnings = "Warning: the input holds no numbers after its header line\n";
         return h;
     }},
    {"data_file_is_a_directory",
     [] {
         // Only the default input file may be missing or unreadable.
         Hostile h = hostile(Hostile::directory, "", solved({}), 0);
         h.csv_status = 1;
         h.csv_err = "Error: cannot read standard input: Is a directory\n";
         return h;
     }},
    {"only_commas_and_line_ends_10mb",
     [] {
         Hostile h = hostile(Hostile::bytes, "slope,ycept\n" + repeated(",,\n,\r\n", ten_mb),
                             solved({}), 0);
         h.warnings = "Warning: the input holds no numbers after its header line\n";
         return h;
     }},
    // In every mode a piece longer than any number needs is refused before it is held, in the
    // header as in the body.
    {"one_piece_of_10mb_no_number",
     [] {
         return hostile(Hostile::bytes, "slope,ycept\n1," + std::string(ten_mb, 'x') + "\n",
                        rejected(too_long_on_line(2)), 255);
     }},
    {"one_piece_of_10mb_digits",
     [] {
         return hostile(Hostile::bytes, "slope,ycept\n0." + std::string(ten_mb, '3') + ",1\n",
                        rejected(too_long_on_line(2)), 255);
     }},
    {"header_of_one_10mb_piece",
     [] {
         return hostile(Hostile::bytes, std::string(ten_mb, 'h') + "\n1,2\n",
                        rejected(too_long_on_line(1)), 255);
     }},
    {"million_lines_repeating_slopes", million_lines},
};

// Peak resident size of the program when it reads no file at all, in bytes.
long baseline_bytes() {
    static const long baseline = [] {
        Workspace space;
        return run_program(space, {}).peak_kb * 1024;
    }();
    return baseline;
}

// Lays the input out at the path: its bytes in a file, or a directory.
void lay_out(const Hostile &h, const fs::path &path) {
    if (h.kind == Hostile::directory) {
        fs::create_directory(path);
    } else {
        write_all(path, h.content);
    }
}

// Fails when the run took more memory than its input allows. The input is held once as text
// and once as lines; a few copies of the lines and the allocator's slack stay well within
// eight times its size. A sanitized program keeps freed memory in quarantine, so there the
// bound says nothing.
void expect_within_memory([[maybe_unused]] const Outcome &run,
                          [[maybe_unused]] std::size_t input_size) {
#ifndef PROGRAM_SANITIZED
    const long input = static_cast<long>(input_size);
    const long allowed = baseline_bytes() + 8 * input + 4 * 1024 * 1024;
    EXPECT_LE(run.peak_kb * 1024, allowed)
        << "peak " << run.peak_kb << " KiB for an input of " << input / 1024 << " KiB";
#endif
}

// The text lines of the visible lines in a text run's output.
std::vector<std::string> visible_lines(const std::string &out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        if (out.compare(start, 8, "Line ID ") == 0) {
            lines.push_back(out.substr(start, end - start));
        }
    }
    return lines;
}

// The rows of a csv run written as the text report writes its visible lines.
std::vector<std::string> csv_as_visible_lines(const std::string &out) {
    std::vector<std::string> lines;
    std::size_t start = out.find('\n') + 1;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string row = out.substr(start, end - start);
        long id = 0;
        double slope = 0.0;
        double intercept = 0.0;
        char end_text[2][64];
        if (std::sscanf(row.c_str(), "%ld,%lf,%lf,%63[^,],%63s", &id, &slope, &intercept,
                        end_text[0], end_text[1]) != 5) {
            return {"bad csv row: " + row};
        }
        const double from = std::strtod(end_text[0], nullptr);
        const double to = std::strtod(end_text[1], nullptr);
        char from_text[400], to_text[400], line[900];
        std::snprintf(from_text, sizeof from_text, "%f", from);
        std::snprintf(to_text, sizeof to_text, "%f", to);
        std::snprintf(line, sizeof line, "Line ID %ld visible from x=%s to x=%s", id,
                      std::isinf(from) ? "-inf" : from_text, std::isinf(to) ? "inf" : to_text);
        lines.push_back(line);
    }
    return lines;
}

class HostileInput : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileInput, EndsAsExpectedWithinMemory) {
    Hostile h = hostile_cases.at(GetParam())();
    const std::size_t input = h.content.size();
    Workspace space;
    lay_out(h, space.data_csv());
    std::string().swap(h.content);
    const Outcome run = run_program(space, {});
    EXPECT_EQ(h.status, run.status) << run.err;
    EXPECT_EQ(h.expected, h.status == 0 ? up_to_solution(run.out) : run.out);
    expect_within_memory(run, input);
}

// Through standard input in csv mode: the status of the text run, its message on standard
// error and nothing on standard output; or every visible line of the text run, none lost.
TEST_P(HostileInput, ThroughStandardInputAsCsv) {
    Hostile h = hostile_cases.at(GetParam())();
    const std::size_t input = h.content.size();
    Workspace space;
    const fs::path input_path = space.file("input.csv");
    lay_out(h, input_path);
    std::string().swap(h.content);
    Invocation csv;
    csv.args = {"--format", "csv", "-"};
    csv.stdin_path = input_path.string();
    csv.surroundings = Surroundings::bare;
    const Outcome run = run_program(space, csv);
    expect_within_memory(run, input);
    if (h.csv_status != -1) {
        EXPECT_EQ(h.csv_status, run.status);
        EXPECT_EQ(h.csv_err, run.err);
        EXPECT_EQ("", run.out);
        return;
    }
    EXPECT_EQ(h.status, run.status) << run.err;
    if (h.status != 0) {
        const std::string shown = "Constructing Problem...\n\n";
        EXPECT_EQ(h.expected.substr(shown.size()), run.err);
        EXPECT_EQ("", run.out);
        return;
    }
    EXPECT_EQ(h.warnings, run.err);
    Invocation text = csv;
    text.args = {"--no-plot", "-"};
    const Outcome text_run = run_program(space, text);
    EXPECT_EQ(h.expected, up_to_solution(text_run.out));
    EXPECT_EQ(visible_lines(text_run.out), csv_as_visible_lines(run.out));
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto &entry : hostile_cases) {
        names.push_back(entry.first);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(case_names()),
                         [](const auto &instance) { return instance.param; });

// Output that cannot be written is a failure, not a normal run: the program must not end with
// status 0 when nothing it printed arrived.
TEST(HostileOutput, FullStandardOutputIsAFailure) {
    Workspace space;
    write_all(space.data_csv(), "slope,ycept\n1,0,\n-1,2\n");
    const std::vector<std::vector<std::string>> runs = {
        {}, {"--format", "csv"}, {"--format", "json"}, {"--help"}, {"--version"}};
    for (const std::vector<std::string> &args : runs) {
        Invocation full;
        full.args = args;
        full.stdout_path = "/dev/full";
        const Outcome run = run_program(space, full);
        const std::string what = args.empty() ? "no arguments" : args.back();
        EXPECT_EQ(1, run.status) << what;
        EXPECT_EQ(0u, run.err.rfind("Error: cannot write to standard output", 0))
            << what << ": " << run.err;
    }
}

} // namespace
