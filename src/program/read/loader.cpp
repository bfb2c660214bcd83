// The loader: reading the input, its pieces and numbers, its warnings and errors, one line per
// slope.
#include "read/loader.h"
#include "base/escaped.h"
#include "base/progress.h"
#include "hull.h"
#include "memory.h"
#include "read/line_memory.h"
#include "read/parallel_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hidden_lines::detail::advise_huge_pages;

constexpr std::size_t shown_piece_length = 40;

// A piece as messages show it: its first characters, "..." for the rest, control bytes escaped.
std::string shown(std::string_view piece) {
    std::string text = escaped(piece.substr(0, shown_piece_length));
    if (piece.size() > shown_piece_length) {
        text.append("...");
    }
    return text;
}

// Builds the message for a piece of the file that gives no usable number.
CsvError piece_error(std::string_view piece, std::size_t line, const char *fault) {
    std::string message = "Error in CSV file: \"";
    message.append(shown(piece));
    message.append("\" on line ");
    message.append(std::to_string(line));
    message.append(fault);
    message.append(" Please correct the CSV file and try again.");
    return CsvError(message);
}

// The mark that some editors write at the start of a UTF-8 file; it is no part of the first
// line's text.
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// The first line of a file without the byte order mark it may start with.
std::string_view without_byte_order_mark(std::string_view first_line) {
    return first_line.substr(0, byte_order_mark.size()) == byte_order_mark
               ? first_line.substr(byte_order_mark.size())
               : first_line;
}

// Commas, blanks, tabs and line ends all end a piece of the file.
bool is_separator(char c) {
    return c == ',' || c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// Reads plain decimal text at the start of [first, last) with from_chars, which rounds as
// strtod does, when its value is a normal double; gives where the number ends. Gives null for
// everything else (signs and blanks in front, hexadecimal, inf, nan, zeros, subnormals, range
// errors), which is left to strtod.
const char *read_plain_number(const char *first, const char *last, double &value) {
    const char c = *first;
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
        return nullptr;
    }
    const auto parsed = std::from_chars(first, last, value);
    const double magnitude = std::fabs(value);
    if (parsed.ec != std::errc() || !(magnitude >= std::numeric_limits<double>::min()) ||
        !(magnitude <= std::numeric_limits<double>::max())) {
        return nullptr;
    }
    return parsed.ptr;
}

// The error for a piece longer than any number needs.
CsvError too_long(std::size_t line) {
    return CsvError("Error in CSV file: the piece on line " + std::to_string(line) +
                    " is longer than 1 MiB, more than any number needs. Please correct the CSV "
                    "file and try again.");
}

// True when the text holds anything but white space.
bool holds_text(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

// Notes a doubt met on the line; the words are made only for the first.
template <typename Words> void note(Doubt &doubt, std::size_t line, const Words &words) {
    if (doubt.line == 0) {
        doubt.line = line;
        doubt.words = words();
        return;
    }
    ++doubt.more;
}

// Takes the later reader's doubt of a kind after this one's.
void merge_doubt(Doubt &doubt, const Doubt &later) {
    if (later.line == 0) {
        return;
    }
    if (doubt.line == 0) {
        doubt = later;
        return;
    }
    doubt.more += later.more + 1;
}

} // namespace

void note_no_numbers(ReadingWarnings &warnings, bool empty, bool header) {
    note(warnings.no_numbers, 1, [&] {
        return std::string(empty    ? "the input is empty"
                           : header ? "the input holds no numbers after its header line"
                                    : "the input holds no numbers");
    });
}

namespace {

// An upper bound of the pairs in a text, to reserve for them at once: half its non-empty
// pieces. Counting the pieces, not the separators, keeps a file of empty pieces from
// reserving room for lines it does not hold.
std::size_t count_pairs_at_most(std::string_view text) {
    std::size_t pieces = 0;
    bool in_piece = false;
    for (const char c : text) {
        const bool separator = is_separator(c);
        pieces += !separator && !in_piece;
        in_piece = !separator;
    }
    return pieces / 2 + 1;
}

// Keeps one line per slope, sorted by slope: of lines with equal slopes the one that a walk in
// file order keeps when it takes each later line with a greater intercept. That is the first
// line of the slope when its intercept is NaN, and otherwise the first of those with the
// greatest intercept that is no NaN. Neither depends on the order of the lines within a slope,
// so one sort by slope alone is enough.
std::vector<Line> highest_by_slope(std::vector<Line> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(hidden_lines::detail::keep_one_per_slope(
                    lines.begin(), lines.end(), [](const Line &l) { return l.get_slope(); },
                    [](const Line &l) { return l.get_ycept(); },
                    [](const Line &a, const Line &b) { return a.get_id() < b.get_id(); }),
                lines.end());
    return lines;
}

// The reason that the last failed call left in errno, as "cannot read NAME: REASON".
std::runtime_error read_error(const std::string &name) {
    return std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
}

// True when standard input may bring data: a pipe, a socket or a file that is not empty.
bool data_on_standard_input() {
    struct stat status {};
    return fstat(STDIN_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
            (S_ISREG(status.st_mode) && status.st_size > 0));
}

// Tells on standard error that the default input could not be read, which leaves the input
// empty or ends it there; the run goes on with what was read. Data given on standard input
// instead is read only with "-", which the warning then says.
void warn_of_unread_default(const std::runtime_error &error) {
    const std::string line = "Warning: " + escaped(error.what()) +
                             (data_on_standard_input() ? "; \"-\" reads standard input" : "") +
                             "\n";
    const progress::Quiet quiet;
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void ReadingWarnings::merge(const ReadingWarnings &later) {
    merge_doubt(text_after_number, later.text_after_number);
    merge_doubt(not_a_pair, later.not_a_pair);
    merge_doubt(header_is_data, later.header_is_data);
    merge_doubt(no_numbers, later.no_numbers);
    merge_doubt(not_finite, later.not_finite);
    lines_with_numbers += later.lines_with_numbers;
}

std::vector<std::string> ReadingWarnings::messages() const {
    std::vector<const Doubt *> counted;
    for (const Doubt *doubt :
         {&header_is_data, &text_after_number, &not_a_pair, &not_finite, &no_numbers}) {
        if (doubt->line != 0 && (doubt != &not_a_pair || lines_with_numbers > 1) &&
            (doubt != &not_finite || not_finite_counts)) {
            counted.push_back(doubt);
        }
    }
    std::stable_sort(counted.begin(), counted.end(),
                     [](const Doubt *a, const Doubt *b) { return a->line < b->line; });
    std::vector<std::string> texts;
    for (const Doubt *doubt : counted) {
        texts.push_back(doubt->words);
        if (doubt->more > 0) {
            texts.back() += " (and " + std::to_string(doubt->more) + " more like it)";
        }
    }
    return texts;
}

void ReadingWarnings::throw_first() const {
    const std::vector<std::string> texts = messages();
    if (!texts.empty()) {
        throw CsvError("Error in CSV file: " + escaped(texts.front()) +
                       ". Please correct the CSV file and try again.");
    }
}

void print_warnings(const ReadingWarnings &warnings) {
    const progress::Quiet quiet;
    for (const std::string &text : warnings.messages()) {
        const std::string line = "Warning: " + escaped(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void HeaderLine::add(std::string_view part) {
    for (const char c : part) {
        piece_ = is_separator(c) ? 0 : piece_ + 1;
        if (piece_ > max_piece_length) {
            throw too_long(1);
        }
    }
    if (text_.size() <= max_piece_length) {
        text_.append(part.substr(0, max_piece_length + 1 - text_.size()));
    }
}

std::length_error too_many_lines() {
    return std::length_error("the input holds more than " +
                             std::to_string(std::numeric_limits<std::int32_t>::max() - 1) +
                             " lines, the most that the ids can number");
}

std::size_t line_ends_in(std::string_view text) {
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (text.find('\r') == std::string_view::npos) {
        return feeds;
    }
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ends += text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
    }
    return ends;
}

std::size_t header_end(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() &&
        text[end + 1] == '\n') {
        return end + 1;
    }
    return end;
}

void check_encoding(std::string_view start) {
    const auto ascii_then_nul = [&](std::size_t i) {
        return start[i] != '\0' && start[i + 1] == '\0';
    };
    const auto nul_then_ascii = [&](std::size_t i) {
        return start[i] == '\0' && start[i + 1] != '\0';
    };
    const bool mark = start.substr(0, 2) == "\xff\xfe" || start.substr(0, 2) == "\xfe\xff";
    const bool wide = start.size() >= 4 && ((ascii_then_nul(0) && ascii_then_nul(2)) ||
                                            (nul_then_ascii(0) && nul_then_ascii(2)));
    if (mark || wide) {
        throw CsvError("Error in CSV file: the input is UTF-16; save it as UTF-8. Please "
                       "correct the CSV file and try again.");
    }
}

void check_header(std::string_view header, ReadingWarnings &warnings) {
    if (header.size() > max_piece_length) {
        return;
    }
    header = without_byte_order_mark(header);
    std::size_t numbers = 0;
    for (std::size_t start = 0; start <= header.size();) {
        std::size_t stop = start;
        while (stop < header.size() && !is_separator(header[stop])) {
            ++stop;
        }
        const std::string_view piece = header.substr(start, stop - start);
        if (!piece.empty()) {
            const PieceNumber number = read_piece_number(piece);
            if (number.fault != NumberFault::none || number.length != piece.size()) {
                return;
            }
            ++numbers;
        }
        start = stop + 1;
    }
    if (numbers > 0) {
        note(warnings.header_is_data, 1, [] {
            return std::string(
                "line 1 looks like data but is read as the header; --no-header reads it");
        });
    }
}

PieceNumber read_piece_number(std::string_view piece) {
    PieceNumber number;
    const char *const first = piece.data();
    const char *end = read_plain_number(first, first + piece.size(), number.value);
    if (end != nullptr) {
        number.length = static_cast<std::size_t>(end - first);
        return number;
    }
    const std::string text(piece);
    char *stop = nullptr;
    errno = 0;
    number.value = std::strtod(text.c_str(), &stop);
    number.length = static_cast<std::size_t>(stop - text.c_str());
    if (number.length == 0) {
        number.fault = NumberFault::not_a_number;
    } else if (errno == ERANGE && (number.value == 0.0 || std::isinf(number.value))) {
        number.fault = NumberFault::out_of_range;
    }
    return number;
}

// The size that the end position gives is trusted only once a first byte has been read: a
// directory opens too, and may give an end far beyond anything that could be held.
std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in.seekg(0, std::ios::end)) {
        return text;
    }
    const std::streamoff size = in.tellg();
    in.seekg(0);
    char first = 0;
    if (size > 0 && in.get(first)) {
        text.reserve(static_cast<std::size_t>(size));
        advise_huge_pages(text.data(), static_cast<std::size_t>(size));
        text.resize(static_cast<std::size_t>(size));
        text[0] = first;
        in.read(text.data() + 1, size - 1);
        text.resize(1 + static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

BodyReader::BodyReader(std::size_t expected_pairs, std::size_t first_line,
                       std::size_t held_piece_limit, Numbers numbers, Columns columns)
    : numbers_(numbers), held_piece_limit_(held_piece_limit), line_(first_line),
      at_start_of_file_(first_line == 1), columns_(columns) {
    reserve_lines(lines_, expected_pairs);
}

BodyReader::BodyReader(const BodyPart &part, std::size_t expected_pairs)
    : held_piece_limit_(part.held_piece_limit), line_(part.first_line),
      at_start_of_file_(part.at_start_of_file), numbered_(part.numbered), columns_(part.columns) {
    reserve_lines(lines_, expected_pairs);
}

namespace {

// Where a piece that opens with a quote ends in the text: at the separator after the quote that
// closes it, RFC 4180's way (a doubled quote inside is a quote, and separators are text); npos
// when the text ends first, also right after a quote, which the next block may double.
std::size_t quoted_piece_end(std::string_view text, bool (*ends)(char) = is_separator) {
    for (std::size_t at = 1;;) {
        const std::size_t quote = text.find('"', at);
        if (quote == std::string_view::npos || quote + 1 == text.size()) {
            return std::string_view::npos;
        }
        if (text[quote + 1] == '"') {
            at = quote + 2;
            continue;
        }
        const auto stop =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(quote) + 1, text.end(), ends);
        return stop == text.end() ? std::string_view::npos
                                  : static_cast<std::size_t>(stop - text.begin());
    }
}

// The text of a piece that opens with a quote: what the quotes hold, a doubled quote read as
// one, then what follows the closing quote.
std::string unquoted(std::string_view raw) {
    std::string text;
    for (std::size_t at = 1; at < raw.size();) {
        const std::size_t quote = raw.find('"', at);
        text.append(raw.substr(at, quote - at));
        if (quote == std::string_view::npos) {
            break;
        }
        if (quote + 1 < raw.size() && raw[quote + 1] == '"') {
            text += '"';
            at = quote + 2;
            continue;
        }
        text.append(raw.substr(quote + 1));
        break;
    }
    return text;
}

// Commas, tabs and line ends end a field of a row whose columns are picked.
bool ends_field(char c) {
    return c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// The fields of a header line, each without the blanks around it and the quotes it may be in.
std::vector<std::string> header_fields(std::string_view header) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at <= header.size();) {
        std::size_t stop = header.size();
        std::string field;
        if (at < header.size() && header[at] == '"') {
            stop = std::min(quoted_piece_end(header.substr(at), ends_field), header.size() - at);
            field = unquoted(header.substr(at, stop));
            stop += at;
        } else {
            stop = std::min(header.find_first_of(",\t", at), header.size());
            field = std::string(header.substr(at, stop - at));
        }
        const std::size_t first = field.find_first_not_of(" \r\n");
        const std::size_t last = field.find_last_not_of(" \r\n");
        fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
        at = stop + 1;
    }
    return fields;
}

// The column, from 0, that a name of --columns stands for: a field of the header of that name,
// else a number from 1.
std::size_t column_of(const std::string &name, const std::vector<std::string> &fields) {
    const auto found = std::find(fields.begin(), fields.end(), name);
    if (found != fields.end()) {
        return static_cast<std::size_t>(found - fields.begin());
    }
    std::size_t number = 0;
    const auto parsed = std::from_chars(name.data(), name.data() + name.size(), number);
    if (parsed.ec == std::errc() && parsed.ptr == name.data() + name.size() && number >= 1) {
        return number - 1;
    }
    if (fields.empty()) {
        throw ColumnsError("--columns: \"" + escaped(name) +
                           "\" is no number from 1, and without a header no column has a name");
    }
    std::string names;
    for (const std::string &field : fields) {
        names += (names.empty() ? "" : ", ") + ("\"" + escaped(field) + "\"");
    }
    throw ColumnsError("--columns: the header has no column \"" + escaped(name) +
                       "\"; its columns are " + names);
}

} // namespace

Columns picked_columns(const ReadingRules &rules, std::string_view header) {
    Columns columns;
    if (!rules.columns) {
        return columns;
    }
    const std::vector<std::string> fields =
        rules.header ? header_fields(without_byte_order_mark(header)) : std::vector<std::string>();
    columns.picked = true;
    columns.slope = column_of(rules.columns->slope, fields);
    columns.intercept = column_of(rules.columns->intercept, fields);
    if (columns.slope == columns.intercept) {
        throw ColumnsError("--columns: the slope and the intercept are in one column");
    }
    return columns;
}

// Reads a piece that opens with a quote as the text it quotes, skipped when empty as empty
// pieces are; the line ends it holds are lines of the file all the same.
void BodyReader::add_quoted_piece(std::string_view raw) {
    const std::string text = unquoted(raw);
    if (!text.empty()) {
        add_piece(text);
    }
    line_ += line_ends_in(raw);
}

// Goes on with a quoted piece or field that the last block cut, which the characters given end
// after its closing quote: leaves it whole in cut_ and gives where the block goes on after the
// character that ends it, or nothing when the block ends first.
std::optional<std::size_t> BodyReader::go_on_quoted(std::string_view block, bool (*ends)(char)) {
    const std::size_t before = cut_.size();
    const std::size_t room = held_piece_limit_ - before;
    cut_.append(block.substr(0, std::min(block.size(), room + 1)));
    const std::size_t stop = quoted_piece_end(cut_, ends);
    if (stop == std::string_view::npos ? cut_.size() > held_piece_limit_
                                       : stop > held_piece_limit_) {
        throw too_long(line_);
    }
    if (stop == std::string_view::npos) {
        return std::nullopt;
    }
    cut_.resize(stop);
    return stop - before + 1;
}

// A line feed ends a line, and so does a carriage return, the line feed right after it then
// ending nothing more.
void BodyReader::at_separator(char c, bool after_piece) {
    if (c == '\r' || (c == '\n' && (after_piece || !after_carriage_return_))) {
        end_line();
    }
    after_carriage_return_ = c == '\r';
}

// Most pieces are a plain number alone, read where it stands in one pass; any other piece is
// cut out first. A piece that reaches the end of the block may go on in the next one, so it is
// kept until a separator or the end of the body ends it.
void BodyReader::read(std::string_view block) {
    if (columns_.picked) {
        read_fields(block);
        return;
    }
    const char *piece = block.data();
    const char *const end = piece + block.size();
    if (!cut_.empty() && cut_.front() == '"') {
        const std::optional<std::size_t> next = go_on_quoted(block, is_separator);
        if (!next) {
            return;
        }
        add_quoted_piece(cut_);
        cut_.clear();
        at_separator(block[*next - 1], true);
        piece += *next;
    } else if (!cut_.empty()) {
        const char *const stop = std::find_if(piece, end, is_separator);
        if (static_cast<std::size_t>(stop - piece) > held_piece_limit_ - cut_.size()) {
            throw too_long(line_);
        }
        cut_.append(piece, stop);
        if (stop == end) {
            return;
        }
        add_piece(cut_);
        cut_.clear();
        at_separator(*stop, true);
        piece = stop + 1;
    }
    while (piece != end) {
        double value = 0.0;
        const char *stop = read_plain_number(piece, end, value);
        const bool plain = stop != nullptr && stop != end && is_separator(*stop);
        if (!plain && *piece == '"') {
            const std::string_view rest(piece, static_cast<std::size_t>(end - piece));
            const std::size_t length = quoted_piece_end(rest);
            if (std::min(length, rest.size()) > held_piece_limit_) {
                throw too_long(line_);
            }
            if (length == std::string_view::npos) {
                cut_.assign(rest);
                return;
            }
            add_quoted_piece(rest.substr(0, length));
            at_separator(piece[length], true);
            piece += length + 1;
            continue;
        }
        if (!plain) {
            stop = std::find_if(piece, end, is_separator);
        }
        // A piece is refused for its length wherever the blocks end.
        if (static_cast<std::size_t>(stop - piece) > held_piece_limit_) {
            throw too_long(line_);
        }
        if (plain) {
            add(value);
        } else if (stop == end) {
            cut_.assign(piece, end);
            return;
        } else if (stop != piece) {
            add_piece(std::string_view(piece, static_cast<std::size_t>(stop - piece)));
        }
        at_separator(*stop, stop != piece);
        piece = stop + 1;
    }
}

// Reads the rows of picked columns: each field up to a comma, a tab or a line end, one that
// opens with a quote up to the one that closes it, the start of a field that the end of the
// block cuts kept until the next block ends it.
void BodyReader::read_fields(std::string_view block) {
    std::size_t at = 0;
    if (!cut_.empty() && cut_.front() == '"') {
        const std::optional<std::size_t> next = go_on_quoted(block, ends_field);
        if (!next) {
            return;
        }
        take_field(unquoted(cut_));
        line_ += line_ends_in(cut_);
        cut_.clear();
        end_field(block[*next - 1], true);
        at = *next;
    }
    while (at < block.size()) {
        if (cut_.empty() && block[at] == '"') {
            at = quoted_field_at(block, at);
            continue;
        }
        const auto stop = static_cast<std::size_t>(
            std::find_if(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), ends_field) -
            block.begin());
        if (cut_.size() + (stop - at) > held_piece_limit_) {
            throw too_long(line_);
        }
        if (stop == block.size()) {
            cut_.append(block.substr(at));
            return;
        }
        if (cut_.empty()) {
            take_field(block.substr(at, stop - at));
        } else {
            cut_.append(block.substr(at, stop - at));
            take_field(cut_);
            cut_.clear();
        }
        end_field(block[stop], stop > at);
        at = stop + 1;
    }
}

// Reads the quoted field that starts at the offset; gives where the block goes on after it,
// its end when the block ends first and the field is kept for the next.
std::size_t BodyReader::quoted_field_at(std::string_view block, std::size_t at) {
    const std::string_view rest = block.substr(at);
    const std::size_t length = quoted_piece_end(rest, ends_field);
    if (std::min(length, rest.size()) > held_piece_limit_) {
        throw too_long(line_);
    }
    if (length == std::string_view::npos) {
        cut_.assign(rest);
        return block.size();
    }
    const std::string field = unquoted(rest.substr(0, length));
    take_field(field);
    line_ += line_ends_in(rest.substr(0, length));
    end_field(rest[length], true);
    return at + length + 1;
}

// Reads a field of a row: a picked one as a piece, the others, whatever they hold, noted only
// as text of the row.
void BodyReader::take_field(std::string_view field) {
    row_has_text_ = row_has_text_ || holds_text(field);
    if ((field_ == columns_.slope || field_ == columns_.intercept) && holds_text(field)) {
        add_piece(field);
    }
}

// Ends a field at the character given: a comma or a tab starts the next field of the row, a
// line end ends the row as at_separator ends a line.
void BodyReader::end_field(char c, bool after_field) {
    if (c == ',' || c == '\t') {
        ++field_;
        after_carriage_return_ = false;
        return;
    }
    if (c == '\r' || after_field || !after_carriage_return_) {
        end_row();
    }
    after_carriage_return_ = c == '\r';
}

// Ends a row: one that holds text gives its line, and must hold both picked fields.
void BodyReader::end_row() {
    if (row_has_text_) {
        if (!have_slope_ || !have_intercept_) {
            throw CsvError("Error in CSV file: line " + std::to_string(line_) + " has no " +
                           (have_slope_
                                ? "intercept in column " + std::to_string(columns_.intercept + 1)
                                : "slope in column " + std::to_string(columns_.slope + 1)) +
                           ". Please correct the CSV file and try again.");
        }
        ++doubts_.lines_with_numbers;
        add_line(intercept_);
    }
    field_ = 0;
    row_has_text_ = false;
    have_slope_ = false;
    have_intercept_ = false;
    ++line_;
}

// Converts a piece as strtod does, its errors included; text after its number is noted. The
// first piece of a file read from its first line may start with a byte order mark, which is
// dropped, before the quote of a quoted piece too.
void BodyReader::add_piece(std::string_view piece) {
    std::string quoted;
    if (at_start_of_file_) {
        const std::size_t marked = piece.size();
        piece = without_byte_order_mark(piece);
        if (piece.empty()) {
            return;
        }
        if (piece.size() < marked && piece.front() == '"') {
            quoted = unquoted(piece);
            piece = quoted;
        }
    }
    const PieceNumber number = read_piece_number(piece);
    if (number.fault == NumberFault::not_a_number) {
        throw piece_error(piece, line_, " is not a number.");
    }
    if (number.fault == NumberFault::out_of_range) {
        throw piece_error(piece, line_, " is out of the range of a double.");
    }
    if (numbers_ == Numbers::values && !std::isfinite(number.value)) {
        throw piece_error(piece, line_, " is not a finite number.");
    }
    if (!std::isfinite(number.value)) {
        note(doubts_.not_finite, line_, [&] {
            return "line " + std::to_string(line_) +
                   " holds a value that is not finite; the envelope of values that are not "
                   "finite is not meaningful";
        });
    }
    if (number.length < piece.size() && holds_text(piece.substr(number.length))) {
        note(doubts_.text_after_number, line_, [&] {
            return "\"" + std::string(piece.substr(0, shown_piece_length)) +
                   (piece.size() > shown_piece_length ? "..." : "") + "\" on line " +
                   std::to_string(line_) + ": only " +
                   std::string(piece.substr(0, std::min(number.length, shown_piece_length))) +
                   " was read";
        });
    }
    add(number.value);
}

// Ends a line of the file: one that holds numbers but not two is noted.
void BodyReader::end_line() {
    if (numbers_on_line_ > 0) {
        ++doubts_.lines_with_numbers;
        if (numbers_on_line_ != 2) {
            note(doubts_.not_a_pair, line_, [&] {
                return "line " + std::to_string(line_) + " holds " +
                       std::to_string(numbers_on_line_) +
                       (numbers_on_line_ == 1 ? " number" : " numbers") +
                       "; the values are paired in file order";
            });
        }
    }
    numbers_on_line_ = 0;
    ++line_;
}

// The next block most likely holds about as many lines as this one, give or take a few.
std::vector<Line> BodyReader::take_lines() {
    std::vector<Line> taken = std::move(lines_);
    lines_ = std::vector<Line>();
    lines_.reserve(taken.size() + taken.size() / 16 + 16);
    return taken;
}

std::vector<double> BodyReader::take_values() {
    std::vector<double> taken = std::move(values_);
    values_.clear();
    return taken;
}

void BodyReader::finish() {
    if (columns_.picked) {
        take_field(!cut_.empty() && cut_.front() == '"' ? unquoted(cut_) : cut_);
        cut_.clear();
        end_row();
    } else {
        if (!cut_.empty() && cut_.front() == '"') {
            add_quoted_piece(cut_);
        } else if (!cut_.empty()) {
            add_piece(cut_);
        }
        cut_.clear();
        end_line();
    }
    if (nan_slope_line_ != 0) {
        std::string message = "Error in CSV file: the slope on line ";
        message.append(std::to_string(nan_slope_line_));
        message.append(" is not a number. Please correct the CSV file and try again.");
        throw CsvError(message);
    }
    if (have_slope_) {
        throw CsvError("Error in CSV file: Number of slope entries does not match the number "
                       "of y-intercept entries. Please correct the CSV file and try again.");
    }
}

// The ids are 32-bit: an input of more lines is refused before an id could overflow.
void BodyReader::add(double number) {
    at_start_of_file_ = false;
    if (numbers_ == Numbers::values) {
        values_.push_back(number);
        return;
    }
    if (columns_.picked) {
        if (field_ == columns_.slope) {
            slope_ = number;
            slope_line_ = line_;
            have_slope_ = true;
        } else {
            intercept_ = number;
            have_intercept_ = true;
        }
        return;
    }
    ++numbers_on_line_;
    if (!have_slope_) {
        slope_ = number;
        slope_line_ = line_;
        have_slope_ = true;
        return;
    }
    add_line(number);
}

// Makes the line of the slope held and the intercept given.
void BodyReader::add_line(double number) {
    if (std::isnan(slope_) && nan_slope_line_ == 0) {
        nan_slope_line_ = slope_line_;
    }
    if (numbered_ && Line::current_id == std::numeric_limits<std::int32_t>::max()) {
        throw too_many_lines();
    }
    lines_.emplace_back(slope_, number);
    if (numbered_) {
        lines_.back().set_id();
    }
    have_slope_ = false;
}

InputStream::InputStream(const InputSource &source)
    : owned_(!source.named || source.path != "-"), name_(owned_ ? source.path : "standard input"),
      quiet_(!source.named) {
    if (!owned_) {
        fd_ = STDIN_FILENO;
        return;
    }
    fd_ = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && !quiet_) {
        throw read_error(name_);
    }
    if (fd_ < 0) {
        warn_of_unread_default(read_error(name_));
    }
}

InputStream::~InputStream() {
    if (fd_ >= 0 && owned_) {
        close(fd_);
    }
}

std::size_t InputStream::read(char *buffer, std::size_t size) {
    while (fd_ >= 0) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && !quiet_) {
            throw read_error(name_);
        }
        if (got < 0) {
            warn_of_unread_default(read_error(name_));
        }
        if (owned_) {
            close(fd_);
        }
        fd_ = -1;
    }
    return 0;
}

void InputStream::widen_pipe(std::size_t bytes) {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return;
    }
    // Beyond the system's limit the kernel refuses the size: halve it until it is taken.
    for (std::size_t size = bytes; size >= 65536; size /= 2) {
        if (fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(std::min<std::size_t>(size, 1 << 30))) >= 0) {
            return;
        }
    }
}

std::optional<std::uint64_t> InputStream::regular_size() const {
    struct stat status {};
    if (fd_ < 0 || quiet_ || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t InputStream::read_at(char *buffer, std::size_t size, std::uint64_t offset) const {
    while (true) {
        const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw read_error(name_);
        }
    }
}

void InputStream::seek(std::uint64_t offset) {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw read_error(name_);
    }
}

// The reader's doubts join the header's also when it throws, so that they can explain the error.
std::vector<Line> parse_pairs(std::string_view text, const ReadingRules &rules,
                              ReadingWarnings *warnings, unsigned threads) {
    ReadingWarnings doubts;
    doubts.not_finite_counts = rules.not_finite_is_doubt;
    std::string_view body = text;
    check_encoding(text.substr(0, 4));
    Columns columns;
    if (!rules.header) {
        columns = picked_columns(rules, "");
    } else {
        const std::size_t end = header_end(text);
        HeaderLine header;
        header.add(text.substr(0, end));
        check_header(header.text(), doubts);
        columns = picked_columns(rules, header.text());
        body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    ParallelBodyReader reader(threads, rules.header ? 2 : 1, max_piece_length,
                              threads == 1 ? count_pairs_at_most(body) : 0, columns);
    try {
        reader.read(body);
        reader.finish();
    } catch (const CsvError &) {
        doubts.merge(reader.warnings());
        if (warnings != nullptr) {
            *warnings = doubts;
        }
        throw;
    }
    doubts.merge(reader.warnings());
    std::vector<Line> lines = reader.take_lines();
    if (lines.empty()) {
        note_no_numbers(doubts, text.empty(), rules.header);
    }
    if (warnings != nullptr) {
        *warnings = doubts;
    }
    if (rules.strict) {
        doubts.throw_first();
    }
    return lines;
}

std::vector<Line> unique_by_slope(std::vector<Line> lines, Side side) {
    if (side == Side::upper) {
        return highest_by_slope(std::move(lines));
    }
    reflect(lines);
    std::vector<Line> kept = highest_by_slope(std::move(lines));
    reflect(kept);
    std::reverse(kept.begin(), kept.end());
    return kept;
}

std::vector<Line> parse_lines(std::string_view text, Side side, const ReadingRules &rules,
                              ReadingWarnings *warnings, unsigned threads) {
    return unique_by_slope(parse_pairs(text, rules, warnings, threads), side);
}

void reflect(std::vector<Line> &lines) {
    for (Line &line : lines) {
        line.set_slope(-line.get_slope());
        line.set_ycept(-line.get_ycept());
    }
}
