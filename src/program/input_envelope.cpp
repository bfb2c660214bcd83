#include "input_envelope.h"
#include "running_envelope.h"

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
InputEnvelope read_whole(const InputSource &source, Side side, const ReadingRules &rules,
                         ReadingWarnings *warnings) {
    std::vector<Line> pairs = parse_pairs(read_input(source), rules, warnings);
    check_finite(pairs);
    InputEnvelope result;
    result.lines = pairs.size();
    result.problem = unique_by_slope(std::move(pairs), side);
    RunningEnvelope envelope(side);
    envelope.add(result.problem);
    result.pieces = envelope.pieces();
    return result;
}

} // namespace

InputEnvelope read_envelope(const InputSource &source, Side side, bool keep_problem,
                            const ReadingRules &rules, ReadingWarnings *warnings) {
    return keep_problem ? read_whole(source, side, rules, warnings)
                        : read_envelope_in_chunks(source, side, default_chunk_lines,
                                                  default_block_bytes, rules, warnings);
}

InputEnvelope read_envelope_in_chunks(const InputSource &source, Side side, std::size_t chunk_lines,
                                      std::size_t block_bytes, const ReadingRules &rules,
                                      ReadingWarnings *warnings) {
    StreamedEnvelope read = read_in_chunks(source, side, chunk_lines, block_bytes, rules, warnings);
    if (read.first_not_finite != 0) {
        throw not_finite(read.first_not_finite);
    }
    InputEnvelope result;
    result.lines = read.lines;
    result.pieces = std::move(read.pieces);
    return result;
}
