// Any bytes as the text of an input file. The loader must give lines sorted by strictly
// increasing slope, none with a NaN slope, or a CsvError with a whole message; and it must
// agree, bit for bit, with a plain reading of the format in which every piece goes through
// strtod, so that no faster path of the conversion reads a number differently. Read in blocks
// of a few bytes, as from a stream, the text must give the same lines or the same message, and
// the same warnings of its body.

#include "run/HiddenLines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_loader: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when two lists hold the same lines: the same ids and the same values, bit for bit.
bool same_lines(const std::vector<Line> &a, const std::vector<Line> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].get_id() != b[i].get_id() || !same_bits(a[i].get_slope(), b[i].get_slope()) ||
            !same_bits(a[i].get_ycept(), b[i].get_ycept())) {
            return false;
        }
    }
    return true;
}

// What reading a text gives: lines, or an error of one of three kinds.
enum class Outcome { lines, conversion_error, nan_slope, count_error, encoding_error };

struct Read {
    Outcome outcome = Outcome::lines;
    std::vector<Line> lines;
};

// True when a text opens as UTF-16 does: with its byte order mark, or with two characters each
// beside a NUL.
bool opens_as_utf16(std::string_view text) {
    if (text.substr(0, 2) == "\xff\xfe" || text.substr(0, 2) == "\xfe\xff") {
        return true;
    }
    if (text.size() < 4) {
        return false;
    }
    const bool nul_second =
        text[0] != '\0' && text[1] == '\0' && text[2] != '\0' && text[3] == '\0';
    const bool nul_first = text[0] == '\0' && text[1] != '\0' && text[2] == '\0' && text[3] != '\0';
    return nul_second || nul_first;
}

// The format read the simple way: refuse a text that opens as UTF-16, skip the header line
// (ended by a line feed or a carriage return), cut at commas, blanks, tabs and line ends, skip
// empty pieces, convert each piece with strtod, where only a value that underflows to zero or
// overflows is out of range; pairs of numbers, slope first, numbered from 1; a NaN slope in a
// whole pair is an error before an odd count is; of equal slopes the line with the greatest
// intercept, and of those the first, is kept. Quoted fields are not of this reading.
Read read_plainly(std::string_view text) {
    Read result;
    if (opens_as_utf16(text)) {
        result.outcome = Outcome::encoding_error;
        return result;
    }
    const std::size_t header_end = text.find_first_of("\r\n");
    if (header_end == std::string_view::npos) {
        return result;
    }
    std::vector<double> numbers;
    std::size_t start = header_end + 1;
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of(std::string_view(",\n\r \t", 5), start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        if (stop > start) {
            const std::string piece(text.substr(start, stop - start));
            char *end = nullptr;
            errno = 0;
            const double value = std::strtod(piece.c_str(), &end);
            const bool out_of_range = errno == ERANGE && (value == 0 || std::isinf(value));
            if (end == piece.c_str() || out_of_range) {
                result.outcome = Outcome::conversion_error;
                return result;
            }
            numbers.push_back(value);
        }
        start = stop + 1;
    }
    std::vector<Line> pairs;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        if (std::isnan(numbers[i])) {
            result.outcome = Outcome::nan_slope;
            return result;
        }
        pairs.emplace_back(numbers[i], numbers[i + 1]);
    }
    if (numbers.size() % 2 != 0) {
        result.outcome = Outcome::count_error;
        return result;
    }
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pairs[a].get_slope() < pairs[b].get_slope();
    });
    std::vector<std::size_t> kept;
    for (std::size_t i : order) {
        if (!kept.empty() && pairs[kept.back()].get_slope() == pairs[i].get_slope()) {
            if (pairs[i].get_ycept() > pairs[kept.back()].get_ycept()) {
                kept.back() = i;
            }
        } else {
            kept.push_back(i);
        }
    }
    for (std::size_t i : kept) {
        result.lines.push_back(pairs[i]);
        const std::int32_t saved = Line::current_id;
        Line::current_id = static_cast<std::int32_t>(i + 1);
        result.lines.back().set_id();
        Line::current_id = saved;
    }
    return result;
}

// The lines of a text read in blocks of the given size, or the message of its error.
struct InBlocks {
    std::vector<Line> lines;
    std::string message;
    ReadingWarnings warnings;
};

// True when two readings met the same doubts in the body of a text.
bool same_body_doubts(const ReadingWarnings &a, const ReadingWarnings &b) {
    const auto same = [](const Doubt &x, const Doubt &y) {
        return x.line == y.line && x.more == y.more && x.words == y.words;
    };
    return same(a.text_after_number, b.text_after_number) && same(a.not_a_pair, b.not_a_pair) &&
           a.lines_with_numbers == b.lines_with_numbers;
}

InBlocks read_in_blocks(std::string_view text, std::size_t block) {
    InBlocks result;
    const std::size_t header = header_end(text);
    if (header == std::string_view::npos) {
        return result;
    }
    try {
        BodyReader body;
        for (std::size_t start = header + 1; start < text.size(); start += block) {
            body.read(text.substr(start, block));
        }
        body.finish();
        result.lines = unique_by_slope(body.take_lines());
        result.warnings = body.warnings();
    } catch (const CsvError &error) {
        result.message = error.message();
    }
    return result;
}

// The kind of error a message names, judged by its wording.
Outcome kind_of(const std::string &message) {
    const std::string head = "Error in CSV file: ";
    const std::string tail = " Please correct the CSV file and try again.";
    if (message.size() < head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
        message.compare(message.size() - tail.size(), tail.size(), tail) != 0) {
        fail("an error message is not whole", message);
    }
    const std::string body = message.substr(head.size());
    if (body.rfind("Number of slope entries", 0) == 0) {
        return Outcome::count_error;
    }
    if (body.rfind("the slope on line ", 0) == 0) {
        return Outcome::nan_slope;
    }
    if (body.rfind("\"", 0) == 0) {
        return Outcome::conversion_error;
    }
    if (body.rfind("the input is UTF-16", 0) == 0) {
        return Outcome::encoding_error;
    }
    fail("an error message of no known kind", message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // The ids of a run start at 1; without this they would grow over millions of inputs.
    Line::current_id = 1;
    Read got;
    std::string message;
    ReadingWarnings warnings;
    try {
        got.lines = parse_lines(text, Side::upper, {}, &warnings);
    } catch (const CsvError &error) {
        message = error.message();
        got.outcome = kind_of(message);
    }

    for (std::size_t i = 0; i < got.lines.size(); ++i) {
        if (std::isnan(got.lines[i].get_slope())) {
            fail("a line with a NaN slope");
        }
        if (i > 0 && !(got.lines[i - 1].get_slope() < got.lines[i].get_slope())) {
            fail("slopes do not strictly increase");
        }
    }

    Line::current_id = 1;
    // Quoted fields are read as RFC 4180 has them, which the plain reading does not model.
    if (text.find('"') == std::string_view::npos) {
        const Read expected = read_plainly(text);
        if (got.outcome != expected.outcome) {
            fail("the loader and the plain reading disagree on the outcome");
        }
        if (!same_lines(got.lines, expected.lines)) {
            fail("the loader and the plain reading give different lines");
        }
    }

    Line::current_id = 1;
    // The encoding is told from the text's opening, before any block of the body is read.
    if (got.outcome == Outcome::encoding_error) {
        return 0;
    }
    const InBlocks in_blocks = read_in_blocks(text, 1 + size % 5);
    if (in_blocks.message != message) {
        fail("reading in blocks gives another message", in_blocks.message);
    }
    if (!same_lines(in_blocks.lines, got.lines)) {
        fail("reading in blocks gives different lines");
    }
    if (message.empty() && !same_body_doubts(in_blocks.warnings, warnings)) {
        fail("reading in blocks gives other warnings");
    }
    return 0;
}
