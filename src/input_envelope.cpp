#include "input_envelope.h"

#include <cmath>
#include <string>

namespace {

// Throws CsvError for the first line whose slope or intercept is not finite: no envelope
// holds it, and json cannot write it.
void check_finite(const std::vector<Line> &pairs) {
    for (const Line &line : pairs) {
        if (!std::isfinite(line.get_slope()) || !std::isfinite(line.get_ycept())) {
            throw CsvError("Error in CSV file: Line " + std::to_string(line.get_id()) +
                           " has a slope or a y-intercept that is not finite; the csv and json "
                           "formats take finite numbers only. Please correct the CSV file and "
                           "try again.");
        }
    }
}

} // namespace

InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem) {
    std::vector<Line> pairs = parse_pairs(read_input(source));
    check_finite(pairs);
    InputEnvelope result;
    result.problem = unique_by_slope(std::move(pairs), side);
    result.lines = result.problem.size();
    std::vector<double> slopes;
    std::vector<double> intercepts;
    slopes.reserve(result.lines);
    intercepts.reserve(result.lines);
    for (const Line &line : result.problem) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    result.pieces = side == Side::upper ? hidden_lines::upper_envelope(slopes, intercepts)
                                        : hidden_lines::lower_envelope(slopes, intercepts);
    for (hidden_lines::Piece &piece : result.pieces) {
        piece.index = static_cast<std::size_t>(result.problem[piece.index].get_id()) - 1;
    }
    if (!keep_problem) {
        std::vector<Line>().swap(result.problem);
    }
    return result;
}
