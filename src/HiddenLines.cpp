#include "HiddenLines.h"
#include "gnuplot_interface.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include <sys/mman.h>

namespace {

constexpr const char *input_path = "../data/data.csv";
constexpr double open_start = -std::numeric_limits<double>::max();
constexpr double open_end = std::numeric_limits<double>::max();
constexpr std::size_t shown_piece_length = 40;

// Appends a number as an output stream in its default state writes it (%g, six digits).
void append_number(std::string &out, double value) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, written.ptr);
}

// Appends an integer in plain decimal.
void append_number(std::string &out, long long value) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends an interval end as %f writes it, or the name of the open end it stands for.
void append_end(std::string &out, double x, double open, const char *open_name) {
    if (x == open) {
        out.append(open_name);
        return;
    }
    char text[400]; // the longest finite double in fixed notation has 309 integer digits
    out.append(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6).ptr);
}

// Asks the kernel to back the block's whole 2 MiB pages with huge pages: memory touched for the
// first time then costs one page fault per 2 MiB instead of one per 4 KiB. Small blocks, and
// kernels that do not offer it, are left as they are.
void advise_huge_pages(const void *start, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (first + bytes) & ~(huge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) {
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
}

// Reserves room for the lines in memory prepared by advise_huge_pages.
void reserve_lines(std::vector<Line> &lines, std::size_t count) {
    lines.reserve(count);
    advise_huge_pages(lines.data(), count * sizeof(Line));
}

// A copy of lines, in memory prepared by advise_huge_pages.
std::vector<Line> copy_of(const std::vector<Line> &lines) {
    std::vector<Line> copy;
    reserve_lines(copy, lines.size());
    copy.assign(lines.begin(), lines.end());
    return copy;
}

// Reads a whole file; a file that cannot be opened or read gives no text. The size that the
// end position gives is trusted only once a first byte has been read: a directory opens too,
// and may give an end far beyond anything that could be held.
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

// Builds the message for a piece of the file that gives no usable number.
CsvError piece_error(std::string_view piece, std::size_t line, const char *fault) {
    std::string message = "Error in CSV file: \"";
    message.append(piece.substr(0, shown_piece_length));
    if (piece.size() > shown_piece_length) {
        message.append("...");
    }
    message.append("\" on line ");
    append_number(message, static_cast<long long>(line));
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

// Converts a piece exactly as strtod does, its errors included.
double to_number(std::string_view piece, std::size_t line) {
    double value = 0.0;
    if (read_plain_number(piece.data(), piece.data() + piece.size(), value) != nullptr) {
        return value;
    }
    return convert_with_strtod(piece, line);
}

// Takes the numbers of the file two at a time, slope first, and makes each pair a line
// numbered in file order.
class PairReader {
public:
    explicit PairReader(std::size_t expected_pairs) { reserve_lines(lines, expected_pairs); }

    // Adds the number read from the given line of the file.
    void add(double number, std::size_t line) {
        if (!have_slope) {
            slope = number;
            slope_line = line;
            have_slope = true;
            return;
        }
        if (std::isnan(slope) && nan_slope_line == 0) {
            nan_slope_line = slope_line;
        }
        lines.emplace_back(slope, number);
        lines.back().set_id();
        have_slope = false;
    }

    // The lines read; throws when a slope is NaN or the last slope has no intercept.
    std::vector<Line> finish() {
        if (nan_slope_line != 0) {
            std::string message = "Error in CSV file: the slope on line ";
            append_number(message, static_cast<long long>(nan_slope_line));
            message.append(" is not a number. Please correct the CSV file and try again.");
            throw CsvError(message);
        }
        if (have_slope) {
            throw CsvError("Error in CSV file: Number of slope entries does not match the number "
                           "of y-intercept entries. Please correct the CSV file and try again.");
        }
        return std::move(lines);
    }

private:
    std::vector<Line> lines;
    bool have_slope = false;
    double slope = 0.0;
    std::size_t slope_line = 0;
    std::size_t nan_slope_line = 0; // 0 while no complete pair has a NaN slope
};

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
std::vector<Line> unique_by_slope(std::vector<Line> lines) {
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

// Prints the sorted lines between the list's opening and closing rules.
void print_sorted(const std::vector<Line> &lines) {
    print_line("---------------Sorted Lines by slope:---------------");
    std::string text;
    for (const Line &line : lines) {
        text.assign("Line ");
        append_number(text, static_cast<long long>(line.get_id()));
        text.append(" has slope ");
        append_number(text, line.get_slope());
        text.append(" and a y-intercept of ");
        append_number(text, line.get_ycept());
        print_line(text);
    }
    print_line("-----------------------------------------------------");
}

// The title of a line in the plots: "Line " and its id.
std::string title_of(const Line &line) {
    std::string title = "Line ";
    append_number(title, static_cast<long long>(line.get_id()));
    return title;
}

// Two lines alone: the first is uppermost left of their crossing, the second right of it.
void split_pair(Line &first, Line &second) {
    const double x = first.get_isec(second);
    first.set_vis_end(x);
    second.set_vis_start(x);
}

// Cuts the last line of a lower solution where the first line of the upper one rises above it,
// and starts the upper line there. An earlier lower line that the upper line rises above is
// hidden after the join; drop_hidden drops the lines after it and sets its end together with
// the start of the upper line. Cutting it here as well would leave a second end behind wherever
// rounding stops that pass before it (nearly concurrent lines), and the boundary would differ
// on its two sides.
void cut_lower(Line *lower, std::size_t count, Line &first_upper) {
    if (count == 0) {
        return;
    }
    Line &last = lower[count - 1];
    const double x = last.get_isec(first_upper);
    if (last.get_vis_end() > x) {
        last.set_vis_end(x);
        first_upper.set_vis_start(x);
    }
}

// One left-to-right pass over joined lines that keeps a stack of the visible ones at `out`:
// a line T on top goes when the next line Q rises above the line P below T before T does.
// `in` and `out` may be the same array, since the stack never outgrows the lines read. The
// first `top` lines may be given as kept already: out holds them, and the pass starts after.
std::size_t drop_hidden(Line *in, std::size_t count, Line *out, std::size_t top = 0) {
    for (std::size_t i = top; i < count; ++i) {
        Line &q = in[i];
        while (top >= 2) {
            Line &p = out[top - 2];
            const double x1 = out[top - 1].get_isec(p);
            const double x2 = q.get_isec(p);
            if (!(x1 > x2)) {
                break;
            }
            q.set_vis_start(x2);
            p.set_vis_end(x2);
            --top;
        }
        out[top++] = q;
    }
    return top;
}

// Solves lines[0, count) in place by divide and conquer: the solution ends up at the front,
// and its size is returned.
std::size_t solve(Line *lines, std::size_t count) {
    if (count < 2) {
        return count;
    }
    if (count == 2) {
        split_pair(lines[0], lines[1]);
        return 2;
    }
    const std::size_t half = count / 2;
    const std::size_t upper = solve(lines + half, count - half);
    const std::size_t lower = solve(lines, half);
    cut_lower(lines, lower, lines[half]);
    std::move(lines + half, lines + half + upper, lines + lower);
    // Every line of the lower solution stays: the pass that made it kept each against the two
    // lines before it, and that test depends on the three lines alone.
    return drop_hidden(lines, lower + upper, lines, lower);
}

} // namespace

void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        throw std::runtime_error(std::string("cannot write to standard output: ") +
                                 std::strerror(errno));
    }
}

HL::HL() : lines(construct_HWprob()) {}

std::vector<Line> HL::construct_HWprob() {
    std::vector<Line> sorted;
    try {
        sorted = parse_lines(read_file(input_path));
    } catch (const CsvError &error) {
        print_line(error.message());
        std::exit(255);
    }
    print_sorted(sorted);
    for (Line &line : sorted) {
        line.set_vis_start(open_start);
        line.set_vis_end(open_end);
    }
    return sorted;
}

std::vector<Line> parse_lines(std::string_view text) {
    const std::size_t header_end = text.find('\n');
    if (header_end == std::string_view::npos) {
        return {};
    }
    PairReader pairs(count_pairs_at_most(text));
    std::size_t line = 2;
    const char *piece = text.data() + header_end + 1;
    const char *const end = text.data() + text.size();
    while (true) {
        // Most pieces are a plain number alone, read where it stands in one pass; any other
        // piece is cut out first.
        double value = 0.0;
        const char *stop = piece == end ? nullptr : read_plain_number(piece, end, value);
        if (stop != nullptr && (stop == end || is_separator(*stop))) {
            pairs.add(value, line);
        } else {
            stop = std::find_if(piece, end, is_separator);
            if (stop != piece) {
                const std::string_view text_of_piece(piece, static_cast<std::size_t>(stop - piece));
                pairs.add(to_number(text_of_piece, line), line);
            }
        }
        if (stop == end) {
            break;
        }
        line += *stop == '\n';
        piece = stop + 1;
    }
    return unique_by_slope(pairs.finish());
}

std::vector<Line> HL::get_lines() const {
    return copy_of(lines);
}

std::vector<Line> HL::gen_sol(std::vector<Line> &input) {
    if (input.size() == 2) {
        split_pair(input[0], input[1]);
        return input;
    }
    std::vector<Line> solution = copy_of(input);
    const std::size_t kept = solve(solution.data(), solution.size());
    solution.erase(solution.begin() + static_cast<std::ptrdiff_t>(kept), solution.end());
    return solution;
}

std::vector<Line> merge(std::vector<Line> lower, std::vector<Line> upper) {
    cut_lower(lower.data(), lower.size(), upper.front());
    std::vector<Line> working = std::move(lower);
    working.insert(working.end(), upper.begin(), upper.end());
    return remove_invis(working);
}

std::vector<Line> remove_invis(std::vector<Line> &working) {
    std::vector<Line> kept(working);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(
                                  drop_hidden(working.data(), working.size(), kept.data())),
               kept.end());
    working.erase(working.begin(), working.begin() + std::min<std::ptrdiff_t>(2, working.size()));
    return kept;
}

void HL::print_sol(const std::vector<Line> &solution) {
    Gnuplot problem_window("lines");
    problem_window.cmd("set title \"Original Lines\"");
    problem_window.set_xrange(-20, 20).set_yrange(-40, 40);
    Gnuplot solution_window("sol");
    solution_window.cmd("set title \"Piecewise Solution\"");
    solution_window.set_xrange(-20, 20).set_yrange(-40, 40);

    for (const Line &line : lines) {
        problem_window.plot_slope(line.get_slope(), line.get_ycept(), title_of(line));
    }
    std::string text;
    for (const Line &line : solution) {
        if (line.get_vis_start() == line.get_vis_end()) {
            continue;
        }
        text.assign("Line ID ");
        append_number(text, static_cast<long long>(line.get_id()));
        text.append(" visible from x=");
        append_end(text, line.get_vis_start(), open_start, "-inf");
        text.append(" to x=");
        append_end(text, line.get_vis_end(), open_end, "inf");
        print_line(text);
        solution_window.plot_slope(line.get_slope(), line.get_ycept(), title_of(line));
    }
    solution_window.set_xrange(-20, 20);
    wait_for_key();
}

void wait_for_key() {
    print_line("");
    print_line("Press ENTER to continue...");
    std::cin.clear();
    std::cin.ignore(std::cin.rdbuf()->in_avail());
    std::cin.get();
}
