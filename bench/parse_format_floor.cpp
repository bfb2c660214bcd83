// The floor of a csv run: the input read and parsed, and as many rows formatted as the answer
// has, on the program's threads. Usage: hl_parse_format_floor FILE ROWS
// FILE is mapped whole and its pairs parsed with from_chars, each thread a share of its lines;
// then ROWS rows of five numbers (an id, then the slope and intercept of a line and of the line
// after it, as numbers of the input's kind) are formatted with to_chars, each thread its share,
// and written to standard output in order. Threads as HIDDEN_LINES_THREADS asks the program.
#include "base/worker_pool.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file mapped whole, read as its pages are touched; empty when it cannot be read.
class Mapped {
public:
    explicit Mapped(const char *path) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd >= 0 && fstat(fd, &status) == 0 && status.st_size > 0) {
            size_ = static_cast<std::size_t>(status.st_size);
            void *at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = at == MAP_FAILED ? nullptr : static_cast<const char *>(at);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    ~Mapped() {
        if (data_ != nullptr) {
            munmap(const_cast<char *>(data_), size_);
        }
    }
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;

    std::string_view text() const {
        return data_ == nullptr ? std::string_view() : std::string_view(data_, size_);
    }

private:
    const char *data_ = nullptr;
    std::size_t size_ = 0;
};

// Runs part(k) for k below parts, each on a thread of its own.
template <class Part> void on_threads(unsigned parts, const Part &part) {
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < parts; ++k) {
        threads.emplace_back(part, k);
    }
    part(0u);
    for (std::thread &thread : threads) {
        thread.join();
    }
}

// Where share k of parts starts in the text: after the line feed at or after its even share.
std::size_t share_start(std::string_view text, unsigned parts, unsigned k) {
    if (k == 0) {
        return 0;
    }
    if (k == parts) {
        return text.size();
    }
    const std::size_t even = text.size() / parts * k;
    const std::size_t end = text.find('\n', even);
    return end == std::string_view::npos ? text.size() : end + 1;
}

// The numbers of a share of lines, each line's slope then intercept; a line without two numbers
// gives none.
std::vector<double> numbers_of(std::string_view text) {
    std::vector<double> numbers;
    numbers.reserve(text.size() / 16);
    const char *at = text.data();
    const char *end = text.data() + text.size();
    while (at < end) {
        const char *line_end = std::find(at, end, '\n');
        double slope = 0;
        double ycept = 0;
        const auto first = std::from_chars(at, line_end, slope);
        if (first.ec == std::errc() && first.ptr < line_end) {
            const auto second = std::from_chars(first.ptr + 1, line_end, ycept);
            if (second.ec == std::errc()) {
                numbers.push_back(slope);
                numbers.push_back(ycept);
            }
        }
        at = line_end + 1;
    }
    return numbers;
}

// Formats rows [from, to) of the pairs of lines into out.
void format_rows(const double *pairs, std::size_t lines, std::size_t from, std::size_t to,
                 std::string &out) {
    out.reserve((to - from) * 100);
    char row[160];
    for (std::size_t r = from; r < to; ++r) {
        const std::size_t i = r % lines;
        const std::size_t next = (i + 1) % lines;
        char *at = std::to_chars(row, row + sizeof row, r + 1).ptr;
        for (const double value :
             {pairs[2 * i], pairs[2 * i + 1], pairs[2 * next], pairs[2 * next + 1]}) {
            *at++ = ',';
            at = std::to_chars(at, row + sizeof row, value).ptr;
        }
        *at++ = '\n';
        out.append(row, at);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE ROWS\n", argv[0]);
        return EXIT_FAILURE;
    }
    const Mapped file(argv[1]);
    const std::string_view text = file.text();
    const std::size_t rows = std::strtoull(argv[2], nullptr, 10);
    const unsigned asked = threads_from_environment();
    const unsigned parts = asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
    const std::string_view body = text.substr(std::min(text.size(), text.find('\n') + 1));
    std::vector<std::vector<double>> numbers(parts);
    on_threads(parts, [&](unsigned k) {
        const std::size_t from = share_start(body, parts, k);
        numbers[k] = numbers_of(body.substr(from, share_start(body, parts, k + 1) - from));
    });
    // The shares one after the other, each copied on a thread of its own.
    std::vector<std::size_t> starts(parts + 1, 0);
    for (unsigned k = 0; k < parts; ++k) {
        starts[k + 1] = starts[k] + numbers[k].size();
    }
    if (starts[parts] == 0) {
        return rows == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const std::unique_ptr<double[]> pairs(new double[starts[parts]]);
    on_threads(parts, [&](unsigned k) {
        std::copy(numbers[k].begin(), numbers[k].end(), pairs.get() + starts[k]);
    });
    std::vector<std::string> texts(parts);
    on_threads(parts, [&](unsigned k) {
        format_rows(pairs.get(), starts[parts] / 2, rows / parts * k,
                    k + 1 == parts ? rows : rows / parts * (k + 1), texts[k]);
    });
    std::fputs("id,slope,intercept,from,to\n", stdout);
    for (const std::string &share : texts) {
        if (std::fwrite(share.data(), 1, share.size(), stdout) != share.size()) {
            return EXIT_FAILURE;
        }
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
