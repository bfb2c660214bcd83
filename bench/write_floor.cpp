// The floor of a whole run: the same writes as the program, in the same order, with every text
// made beforehand. Usage: hl_write_floor STDOUT [GNUPLOT_LOG...]
// Every line of STDOUT goes to standard output in one write of its own; every line of each log
// goes to a gnuplot of its own, started through the shell and found on PATH as the program's
// is, in one write and flush of its own. As in the program, the other logs are written before
// the first "Line ID " line, and each command of the last log (the solution's window) right
// after the last printed solution line that it draws (by the "Line N" titles in it), in order:
// so one plot command of all the lines goes after the whole solution, and a plot command per
// line right after the line's text, as a program that plotted line by line sent them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// A file's text and its lines, each with its line feed.
struct Lines {
    std::string text;
    std::vector<std::string_view> lines;
};

// Reads a file whole.
Lines lines_of(const char *path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Lines file{std::string(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0'),
               {}};
    in.seekg(0);
    in.read(file.text.data(), static_cast<std::streamsize>(file.text.size()));
    const std::string_view text = file.text;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        file.lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return file;
}

// Writes a line to standard output in one write.
void print(std::string_view line) {
    if (write(1, line.data(), line.size()) < 0) {
        std::exit(EXIT_FAILURE);
    }
}

// Sends a command to a gnuplot and flushes it, so that it goes in one write.
void send(FILE *pipe, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), pipe);
    std::fflush(pipe);
}

// True for a printed line of the solution.
bool is_solution_line(std::string_view line) {
    return line.rfind("Line ID ", 0) == 0;
}

// The number after the prefix at the start of the text, or -1 when there is none.
long number_after(std::string_view text, std::string_view prefix) {
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size()) {
        return -1;
    }
    return std::strtol(std::string(text.substr(prefix.size(), 12)).c_str(), nullptr, 10);
}

// For each command, the place among the solution lines (from 0) after which it is sent: that
// of the last line any of its "Line N" titles names, and never before the command ahead of it;
// -1 for the commands before the first plot.
std::vector<long> places_of(const std::vector<std::string_view> &commands,
                            const std::vector<std::string_view> &solution) {
    std::unordered_map<long, long> place_of_id;
    for (std::size_t i = 0; i < solution.size(); ++i) {
        place_of_id[number_after(solution[i], "Line ID ")] = static_cast<long>(i);
    }
    constexpr std::string_view title = "title \"Line ";
    std::vector<long> places;
    long place = -1;
    for (const std::string_view command : commands) {
        for (std::size_t at = command.find(title); at != std::string_view::npos;
             at = command.find(title, at + 1)) {
            const auto found = place_of_id.find(number_after(command.substr(at), title));
            if (found != place_of_id.end()) {
                place = std::max(place, found->second);
            }
        }
        places.push_back(place);
    }
    return places;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STDOUT [GNUPLOT_LOG...]\n", argv[0]);
        return EXIT_FAILURE;
    }
    const Lines stdout_file = lines_of(argv[1]);
    const std::vector<std::string_view> &out = stdout_file.lines;
    std::vector<Lines> logs;
    std::vector<FILE *> pipes;
    for (int i = 2; i < argc; ++i) {
        logs.push_back(lines_of(argv[i]));
        pipes.push_back(popen("gnuplot", "w"));
        if (pipes.back() == nullptr) {
            std::perror("popen");
            return EXIT_FAILURE;
        }
    }

    std::size_t printed = 0;
    while (printed < out.size() && !is_solution_line(out[printed])) {
        print(out[printed++]);
    }
    for (std::size_t i = 0; i + 1 < logs.size(); ++i) {
        for (const std::string_view command : logs[i].lines) {
            send(pipes[i], command);
        }
    }
    if (!pipes.empty()) {
        const std::vector<std::string_view> &last = logs.back().lines;
        const std::size_t first = printed;
        while (printed < out.size() && is_solution_line(out[printed])) {
            ++printed;
        }
        const std::vector<std::string_view> solution(out.begin() + first, out.begin() + printed);
        const std::vector<long> places = places_of(last, solution);
        std::size_t sent = 0;
        for (long place = -1; place < static_cast<long>(solution.size()); ++place) {
            if (place >= 0) {
                print(solution[static_cast<std::size_t>(place)]);
            }
            for (; sent < last.size() && places[sent] <= place; ++sent) {
                send(pipes.back(), last[sent]);
            }
        }
    }
    while (printed < out.size()) {
        print(out[printed++]);
    }
    while (!pipes.empty()) {
        pclose(pipes.back());
        pipes.pop_back();
    }
    return EXIT_SUCCESS;
}
