// The machine formats read standard input in chunks through the whole program: an input of many
// chunks gives the envelope of reading it at once, while the program holds far less than the
// input.

#include "formats.h"
#include "input_envelope.h"
#include "program_runner.h"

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

} // namespace
