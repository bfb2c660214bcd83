/*
 * Turns an input source into the envelope of one side, by one of two routes. When the caller wants
 * the problem's lines, every pair is parsed into memory, checked, reduced to one line per slope
 * and solved; otherwise the source is read in chunks and only the line count and the pieces come
 * back. Both routes refuse a value that is not finite with the same CsvError.
 */
#include "input_envelope.h"
#include "stream_loader.h"

#include <cmath>
#include <string>

namespace {

// The error for a line whose slope or intercept is not finite: no envelope holds it, and json
// cannot write it.
CsvError not_finite(std::int32_t id) {
    return CsvError("Error in CSV file: Line " + std::to_string(id) +
                    " has a slope or a y-intercept that is not finite; the csv and json formats "
                    "take finite numbers only. Please correct the CSV file and try again.");
}

// Throws for the first line whose slope or intercept is not finite.
void check_finite(const std::vector<Line> &pairs) {
    for (const Line &line : pairs) {
        if (!std::isfinite(line.get_slope()) || !std::isfinite(line.get_ycept())) {
            throw not_finite(line.get_id());
        }
    }
}

// The whole input in memory, its problem kept.
InputEnvelope read_whole(const InputSource &source, Side side) {
    std::vector<Line> pairs = parse_pairs(read_input(source));
    // Must come before unique_by_slope: a bad line that shares its slope with a better one could
    // be dropped there and go unreported.
    check_finite(pairs);
    InputEnvelope result;
    // Read before the move below gives pairs away, so it counts the pairs as parsed.
    result.lines = pairs.size();
    result.problem = unique_by_slope(std::move(pairs), side);
    std::vector<double> slopes;
    std::vector<double> intercepts;
    slopes.reserve(result.problem.size());
    intercepts.reserve(result.problem.size());
    for (const Line &line : result.problem) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    result.pieces = side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts)
                                        : hidden_lines::lower_envelope(slopes, intercepts);
    // The solver's index is a position in the slope arrays, which run parallel to problem. It
    // becomes the place in the input, from 0: a piece at position 0 whose line has id 3 gets index
    // 2.
    for (hidden_lines::Piece &piece : result.pieces) {
        piece.index = static_cast<std::size_t>(result.problem[piece.index].get_id()) - 1;
    }
    return result;
}

} // namespace

InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem) {
    return keep_problem ? read_whole(source, side) : read_envelope_in_chunks(source, side);
}

InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side, std::size_t chunk_lines,
                                      std::size_t block_bytes) {
    StreamedEnvelope read = read_in_chunks(source, side, chunk_lines, block_bytes);
    // Ids count from 1, so 0 can stand for no such line.
    if (read.first_not_finite != 0) {
        throw not_finite(read.first_not_finite);
    }
    InputEnvelope result;
    result.lines = read.lines;
    result.pieces = std::move(read.pieces);
    return result;
}
