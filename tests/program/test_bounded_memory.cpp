// The machine formats read standard input in chunks through the whole program: an input of many
// chunks gives the envelope of reading it at once, while the program holds far less than the
// input; no run holds more of one piece than 1 MiB.

#include "program_runner.h"
#include "read/input_envelope.h"
#include "report/formats.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>

namespace {

constexpr std::size_t lines = std::size_t{1} << 21; // sixteen chunks

// Random lines with long numbers, few of them visible, as an input file.
std::string few_visible_input() {
    std::mt19937_64 random(20240610);
    std::uniform_real_distribution<double> slope(-1000.0, 1000.0);
    std::uniform_real_distribution<double> ycept(-1e9, 1e9);
    std::string text = "slope,ycept\n";
    for (std::size_t i = 0; i < lines; ++i) {
        append_shortest(text, slope(random));
        text += ',';
        append_shortest(text, ycept(random));
        text += '\n';
    }
    return text;
}

// The csv rows of an envelope, as write_csv writes them.
std::string csv_of(const std::vector<hidden_lines::Piece> &envelope) {
    std::string text = "id,slope,intercept,from,to\n";
    for (const hidden_lines::Piece &piece : envelope) {
        text += std::to_string(piece.index + 1);
        for (const double value : {piece.slope, piece.intercept, piece.from, piece.to}) {
            text += ',';
            append_shortest(text, value);
        }
        text += '\n';
    }
    return text;
}

TEST(BoundedMemory, CsvThroughStandardInputInChunks) {
    Workspace space;
    const std::filesystem::path input = space.file("input.csv");
    write_all(input, few_visible_input());
    // The run comes first: a child starts with the pages of this process, which reading at once
    // fills.
    Invocation csv;
    csv.args = {"--format", "csv", "-"};
    csv.stdin_path = input.string();
    csv.surroundings = Surroundings::bare;
    const Outcome run = run_program(space, csv);
    ASSERT_EQ(0, run.status) << run.err;
    Line::current_id = 1;
    EXPECT_EQ(csv_of(read_envelope({input.string(), true}, Side::upper, true).pieces), run.out);
#ifndef PROGRAM_SANITIZED
    // Read at once the input takes over 150 MB; in chunks a chunk, a block and the envelope.
    EXPECT_LE(run.peak_kb, 48 * 1024)
        << "for an input of " << std::filesystem::file_size(input) / 1024 << " KiB";
#endif
}

// Values of x of every size, as many as the lines above.
std::vector<double> random_xs() {
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> x(-1e6, 1e6);
    std::vector<double> values(lines);
    for (double &value : values) {
        value = x(random);
    }
    return values;
}

// --at-file through standard input: values of x in many blocks, each answered as --at does,
// while the program holds far less than the values or the answers.
TEST(BoundedMemory, AtFileThroughStandardInput) {
    Workspace space;
    write_all(space.file("two.csv"), "slope,ycept\n1,0\n-1,2\n");
    {
        std::string xs;
        for (const double value : random_xs()) {
            append_shortest(xs, value);
            xs += '\n';
        }
        write_all(space.file("xs.txt"), xs);
    }
    // The run comes before the expected text, which a child would start with.
    Invocation at_file;
    at_file.args = {"--format", "csv", "--at-file", "-", space.file("two.csv").string()};
    at_file.stdin_path = space.file("xs.txt").string();
    at_file.surroundings = Surroundings::bare;
    const Outcome run = run_program(space, at_file);
    ASSERT_EQ(0, run.status) << run.err;
    std::string expected = "id,slope,intercept,from,to\n2,-1,2,-inf,1\n1,1,0,1,inf\n";
    for (const double value : random_xs()) {
        expected += "at,";
        append_shortest(expected, value);
        expected += value < 1 ? ",2," : ",1,";
        append_shortest(expected, value < 1 ? -1 * value + 2 : 1 * value + 0);
        expected += '\n';
    }
    EXPECT_TRUE(expected == run.out) << "the answers differ from --at's";
#ifndef PROGRAM_SANITIZED
    // The values take over 35 MB as text, and their answers as much again.
    EXPECT_LE(run.peak_kb, 24 * 1024)
        << "for values of x of " << std::filesystem::file_size(space.file("xs.txt")) / 1024
        << " KiB";
#endif
}

// The text run holds no more of a piece than 1 MiB: a header of NUL bytes without end and a
// piece of digits many times that size are refused at once, naming their line, the program
// holding a few blocks.
TEST(BoundedMemory, TextRunRefusesAPieceOfAnySizeAtOnce) {
    Workspace space;
    write_all(space.file("piece.csv"), "slope,ycept\n0." + std::string(std::size_t{64} << 20, '3'));
    const std::pair<const char *, int> inputs[] = {{"/dev/zero", 1}, {"piece.csv", 2}};
    for (const auto &[input, line] : inputs) {
        Invocation text;
        text.args = {"--no-plot", "-"};
        text.stdin_path = input[0] == '/' ? std::string(input) : space.file(input).string();
        text.surroundings = Surroundings::bare;
        const Outcome run = run_program(space, text);
        EXPECT_EQ(255, run.status) << input;
        EXPECT_EQ("Constructing Problem...\n\nError in CSV file: the piece on line " +
                      std::to_string(line) +
                      " is longer than 1 MiB, more than any number needs. Please correct the "
                      "CSV file and try again.\n",
                  run.out)
            << input;
#ifndef PROGRAM_SANITIZED
        EXPECT_LE(run.peak_kb, 24 * 1024) << input;
#endif
    }
}

} // namespace
