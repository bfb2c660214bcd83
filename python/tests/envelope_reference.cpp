// What the C++ API answers, for the Python tests to compare with. Reads from standard input
// a count n, n slopes, n intercepts, a count q and q values of x (counts as 64-bit integers,
// values as doubles, in the machine's byte order); writes to standard output the upper and
// then the lower envelope, each as its count and its pieces as they lie in memory, followed by
// the position that piece_at gives for every x, -1 for none and -2 for an x that it refuses,
// and what evaluate gives for the values of x that are not NaN (indexes, then values of y), none
// for an empty envelope.
// With the argument "segments" it reads a count n, the arrays x0, y0, x1 and y1 of n segments,
// a count m and m starts, a count q and q values of x, and writes the same for the upper and
// the lower envelope of the segments and then of the polylines through the points (x0, y0) with
// those starts (evaluate on every x that is not NaN, also for an empty envelope).
#include "hidden_lines/envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads count values of a type from standard input; ends the process when they are not there.
template <typename T> std::vector<T> read_values(std::size_t count) {
    std::vector<T> values(count);
    if (std::fread(values.data(), sizeof(T), count, stdin) != count) {
        std::fputs("envelope_reference: input ends early\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return values;
}

std::size_t read_count() {
    return static_cast<std::size_t>(read_values<std::uint64_t>(1)[0]);
}

template <typename T> void write_values(const std::vector<T> &values) {
    std::fwrite(values.data(), sizeof(T), values.size(), stdout);
}

// The piece that holds x, and the answers at many x, for an envelope of lines or of segments.
const hidden_lines::Piece *holder_of(const std::vector<hidden_lines::Piece> &envelope, double x) {
    return hidden_lines::piece_at(envelope, x);
}
const hidden_lines::SegmentPiece *holder_of(const std::vector<hidden_lines::SegmentPiece> &envelope,
                                            double x) {
    return hidden_lines::segment_piece_at(envelope, x);
}
hidden_lines::Evaluation answers_of(const std::vector<hidden_lines::Piece> &envelope,
                                    const std::vector<double> &xs) {
    return hidden_lines::evaluate(envelope, envelope.empty() ? std::vector<double>() : xs);
}
hidden_lines::Evaluation answers_of(const std::vector<hidden_lines::SegmentPiece> &envelope,
                                    const std::vector<double> &xs) {
    return hidden_lines::evaluate_segments(envelope, xs);
}

// Writes an envelope, the piece that holds each x (-1 for none, -2 for a refused x) and the
// answers at the x that are no NaN.
template <class Piece>
void write_envelope(const std::vector<Piece> &envelope, const std::vector<double> &xs) {
    write_values(std::vector<std::uint64_t>{envelope.size()});
    write_values(envelope);
    std::vector<std::int64_t> holders;
    for (const double x : xs) {
        try {
            const Piece *holder = holder_of(envelope, x);
            holders.push_back(holder == nullptr ? -1 : holder - envelope.data());
        } catch (const std::invalid_argument &) {
            holders.push_back(-2);
        }
    }
    write_values(holders);
    std::vector<double> numbers;
    std::copy_if(xs.begin(), xs.end(), std::back_inserter(numbers),
                 [](double x) { return !std::isnan(x); });
    const hidden_lines::Evaluation answers = answers_of(envelope, numbers);
    write_values(answers.index);
    write_values(answers.y);
}

// The envelopes of segments and of polylines that main answers with "segments".
void write_segment_envelopes() {
    const std::size_t n = read_count();
    const std::vector<double> x0 = read_values<double>(n);
    const std::vector<double> y0 = read_values<double>(n);
    const std::vector<double> x1 = read_values<double>(n);
    const std::vector<double> y1 = read_values<double>(n);
    const std::vector<std::uint64_t> given = read_values<std::uint64_t>(read_count());
    const std::vector<std::size_t> starts(given.begin(), given.end());
    const std::vector<double> xs = read_values<double>(read_count());
    write_envelope(hidden_lines::upper_envelope_of_segments(x0, y0, x1, y1), xs);
    write_envelope(hidden_lines::lower_envelope_of_segments(x0, y0, x1, y1), xs);
    write_envelope(hidden_lines::upper_envelope_of_polylines(x0, y0, starts), xs);
    write_envelope(hidden_lines::lower_envelope_of_polylines(x0, y0, starts), xs);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "segments") {
        write_segment_envelopes();
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const std::size_t n = read_count();
    const std::vector<double> slopes = read_values<double>(n);
    const std::vector<double> intercepts = read_values<double>(n);
    const std::vector<double> xs = read_values<double>(read_count());
    write_envelope(hidden_lines::upper_envelope(slopes, intercepts), xs);
    write_envelope(hidden_lines::lower_envelope(slopes, intercepts), xs);
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
