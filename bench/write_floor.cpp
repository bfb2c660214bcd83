// The floor of a whole run: the same writes as the program, in the same order, with every text
// made beforehand. Usage: hl_write_floor STDOUT [GNUPLOT_LOG...]
// Every line of STDOUT goes to standard output in one write of its own; every line of each log
// goes to a gnuplot of its own, started through the shell and found on PATH as the program's
// is, in one write and flush of its own. As in the program, the last log (the solution's
// window) gets the commands that plot the solution interleaved with the printed solution: one
// right after every "Line ID " line, the other logs are written before the first of them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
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
    std::size_t sent = 0;
    if (!pipes.empty()) {
        // The commands that follow the solution lines come last in the log, with one more.
        const std::vector<std::string_view> &last = logs.back().lines;
        std::size_t following = 0;
        for (std::size_t i = printed; i < out.size(); ++i) {
            following += is_solution_line(out[i]);
        }
        following = std::min(following + 1, last.size());
        while (sent < last.size() - following) {
            send(pipes.back(), last[sent++]);
        }
        for (; printed < out.size() && is_solution_line(out[printed]); ++printed) {
            print(out[printed]);
            if (sent < last.size()) {
                send(pipes.back(), last[sent++]);
            }
        }
        while (sent < last.size()) {
            send(pipes.back(), last[sent++]);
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
