#include "loader.h"
#include "line_memory.h"
#include "memory.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// Builds the message for a piece of the file that gives no usable number.
CsvError piece_error(std::string_view piece, std::size_t line, const char *fault) {
    std::string message = "Error in CSV file: \"";
    message.append(piece.substr(0, shown_piece_length));
    if (piece.size() > shown_piece_length) {
        message.append("...");
    }
    message.append("\" on line ");
    message.append(std::to_string(line));
    message.append(fault);
    message.append(" Please correct the CSV file and try again.");
    return CsvError(message);
}

// Converts a piece with strtod itself, its range errors included.
double convert_with_strtod(std::string_view piece, std::size_t line) {
    const std::string text(piece);
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        throw piece_error(piece, line, " is not a number.");
    }
    if (errno == ERANGE) {
        throw piece_error(piece, line, " is out of the range of a double.");
    }
    return value;
}

// Commas and line ends both end a piece of the file.
bool is_separator(char c) {
    return c == ',' || c == '\n' || c == '\r';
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
    std::size_t kept = 0;
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t earliest = first; // the lowest id
        std::size_t best = first;     // the greatest intercept that is no NaN, lowest id first
        std::size_t end = first + 1;
        for (; end < lines.size() && lines[end] == lines[first]; ++end) {
            const Line &line = lines[end];
            if (line.get_id() < lines[earliest].get_id()) {
                earliest = end;
            }
            const double y = line.get_ycept();
            const double best_y = lines[best].get_ycept();
            if (std::isnan(best_y) || y > best_y ||
                (y == best_y && line.get_id() < lines[best].get_id())) {
                best = end;
            }
        }
        lines[kept++] = std::isnan(lines[earliest].get_ycept()) ? lines[earliest] : lines[best];
        first = end;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
    return lines;
}

// The reason that the last failed call left in errno, as "cannot read NAME: REASON".
std::runtime_error read_error(const std::string &name) {
    return std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
}

// Reads from the descriptor to its end. A regular file's size is taken at once, with a byte
// more, so that one read more finds the end without growing the text.
std::string read_all(int fd, const std::string &name) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        throw read_error(name);
    }
    std::string text;
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        text.reserve(static_cast<std::size_t>(status.st_size) + 1);
        advise_huge_pages(text.data(), text.capacity());
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
    }
    std::size_t size = 0;
    while (true) {
        if (size == text.size()) {
            text.resize(std::max<std::size_t>(2 * text.size(), 65536));
        }
        const ssize_t got = read(fd, text.data() + size, text.size() - size);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            throw read_error(name);
        }
        size += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    text.resize(size);
    return text;
}

// Reads a named file whole; a file that cannot be opened or read throws.
std::string read_named_file(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw read_error(path);
    }
    try {
        std::string text = read_all(fd, path);
        close(fd);
        return text;
    } catch (...) {
        close(fd);
        throw;
    }
}

} // namespace

double to_number(std::string_view piece, std::size_t line) {
    double value = 0.0;
    if (read_plain_number(piece.data(), piece.data() + piece.size(), value) != nullptr) {
        return value;
    }
    return convert_with_strtod(piece, line);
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

BodyReader::BodyReader(std::size_t expected_pairs) {
    reserve_lines(lines, expected_pairs);
}

// Most pieces are a plain number alone, read where it stands in one pass; any other piece is
// cut out first. A piece that reaches the end of the block may go on in the next one, so it is
// kept until a separator or the end of the body ends it.
void BodyReader::read(std::string_view block) {
    const char *piece = block.data();
    const char *const end = piece + block.size();
    if (!cut.empty()) {
        const char *const stop = std::find_if(piece, end, is_separator);
        cut.append(piece, stop);
        if (stop == end) {
            return;
        }
        add(to_number(cut, line));
        cut.clear();
        line += *stop == '\n';
        piece = stop + 1;
    }
    while (piece != end) {
        double value = 0.0;
        const char *stop = read_plain_number(piece, end, value);
        if (stop != nullptr && stop != end && is_separator(*stop)) {
            add(value);
        } else {
            stop = std::find_if(piece, end, is_separator);
            if (stop == end) {
                cut.assign(piece, end);
                return;
            }
            if (stop != piece) {
                add(to_number(std::string_view(piece, static_cast<std::size_t>(stop - piece)),
                              line));
            }
        }
        line += *stop == '\n';
        piece = stop + 1;
    }
}

std::vector<Line> BodyReader::take_lines() {
    std::vector<Line> taken = std::move(lines);
    lines.clear();
    return taken;
}

void BodyReader::finish() {
    if (!cut.empty()) {
        add(to_number(cut, line));
        cut.clear();
    }
    if (nan_slope_line != 0) {
        std::string message = "Error in CSV file: the slope on line ";
        message.append(std::to_string(nan_slope_line));
        message.append(" is not a number. Please correct the CSV file and try again.");
        throw CsvError(message);
    }
    if (have_slope) {
        throw CsvError("Error in CSV file: Number of slope entries does not match the number "
                       "of y-intercept entries. Please correct the CSV file and try again.");
    }
}

// The ids are 32-bit: an input of more lines is refused before an id could overflow.
void BodyReader::add(double number) {
    if (!have_slope) {
        slope = number;
        slope_line = line;
        have_slope = true;
        return;
    }
    if (std::isnan(slope) && nan_slope_line == 0) {
        nan_slope_line = slope_line;
    }
    if (Line::current_id == std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("the input holds more lines than the ids can number");
    }
    lines.emplace_back(slope, number);
    lines.back().set_id();
    have_slope = false;
}

std::string read_input(const InputSource &source) {
    if (!source.named) {
        return read_file(source.path.c_str());
    }
    if (source.path == "-") {
        return read_all(STDIN_FILENO, "standard input");
    }
    return read_named_file(source.path);
}

InputStream::InputStream(const InputSource &source)
    : owned(!source.named || source.path != "-"), name(owned ? source.path : "standard input"),
      quiet(!source.named) {
    if (!owned) {
        fd = STDIN_FILENO;
        return;
    }
    fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !quiet) {
        throw read_error(name);
    }
}

InputStream::~InputStream() {
    if (fd >= 0 && owned) {
        close(fd);
    }
}

std::size_t InputStream::read(char *buffer, std::size_t size) {
    while (fd >= 0) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && !quiet) {
            throw read_error(name);
        }
        if (owned) {
            close(fd);
        }
        fd = -1;
    }
    return 0;
}

std::vector<Line> parse_pairs(std::string_view text) {
    const std::size_t header_end = text.find('\n');
    if (header_end == std::string_view::npos) {
        return {};
    }
    BodyReader body(count_pairs_at_most(text));
    body.read(text.substr(header_end + 1));
    body.finish();
    return body.take_lines();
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

std::vector<Line> parse_lines(std::string_view text, Side side) {
    return unique_by_slope(parse_pairs(text), side);
}

void reflect(std::vector<Line> &lines) {
    for (Line &line : lines) {
        line.set_slope(-line.get_slope());
        line.set_ycept(-line.get_ycept());
    }
}
