// The loader beside its floors: reading and converting a file of a million pairs beside a
// plain read of it, and removing repeated slopes beside one sort of the same lines.
#include "bench.h"
#include "run/HiddenLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t pairs = 1000000;

// A generated input file and its lines in file order, numbered from 1.
struct LoaderFile {
    std::string path;
    std::size_t bytes = 0;
    std::vector<Line> lines;
};

std::string directory_of_files;
std::map<std::string, LoaderFile> files;

// Appends a number given in units of 10^-decimals in fixed notation, as 12.5 or -0.25.
void append_fixed(std::string &out, long long units, int decimals) {
    if (units < 0) {
        out += '-';
        units = -units;
    }
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, units / scale).ptr);
    out += '.';
    const std::string fraction = std::to_string(units % scale);
    out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    out += fraction;
}

// Makes one of the files: "long" numbers like -1234.56789012 (slopes nearly all distinct)
// or "short" ones like 12.5 (about 500 lines for every slope), "sorted" by slope in the
// file or "shuffled". Sorted and shuffled files of one kind hold the same pairs.
LoaderFile make_file(const std::string &name) {
    const bool is_long = name.rfind("long", 0) == 0;
    const int decimals = is_long ? 8 : 1;
    std::mt19937_64 random(is_long ? 1 : 2);
    std::uniform_int_distribution<long long> units =
        is_long ? std::uniform_int_distribution<long long>(100000000000, 999999999999)
                : std::uniform_int_distribution<long long>(-999, 999);
    const auto draw = [&] {
        const long long value = units(random);
        return is_long && random() % 2 == 0 ? -value : value;
    };
    std::vector<std::pair<long long, long long>> values(pairs);
    for (auto &pair : values) {
        pair = {draw(), draw()};
    }
    if (name.find("sorted") != std::string::npos) {
        std::stable_sort(values.begin(), values.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    LoaderFile file;
    file.path = directory_of_files + "/" + name + ".csv";
    std::string text = "slope,ycept\n";
    double scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    Line::current_id = 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        append_fixed(text, values[i].first, decimals);
        text += ',';
        append_fixed(text, values[i].second, decimals);
        text += i + 1 < values.size() ? ",\n" : "\n";
        // Dividing two exact doubles rounds once, as reading the decimal text does.
        file.lines.emplace_back(static_cast<double>(values[i].first) / scale,
                                static_cast<double>(values[i].second) / scale);
        file.lines.back().set_id();
    }
    std::ofstream(file.path, std::ios::binary) << text;
    file.bytes = text.size();
    return file;
}

// A file by name, made when it is first asked for.
const LoaderFile &loader_file(const std::string &name) {
    auto found = files.find(name);
    if (found == files.end()) {
        found = files.emplace(name, make_file(name)).first;
    }
    return found->second;
}

// Reads a whole file into the buffer with plain read calls; returns the bytes read.
std::size_t read_into(const std::string &path, char *buffer, std::size_t size) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::size_t got = 0;
    ssize_t count = 0;
    while (got < size && (count = read(fd, buffer + got, size - got)) > 0) {
        got += static_cast<std::size_t>(count);
    }
    close(fd);
    return got;
}

// The loader's work: the file read into a new text and handed to parse_lines.
void load(const LoaderFile &file) {
    struct stat status;
    stat(file.path.c_str(), &status);
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    text.resize(read_into(file.path, text.data(), text.size()));
    Line::current_id = 1;
    std::vector<Line> lines = parse_lines(text);
    benchmark::DoNotOptimize(lines.data());
}

// Nanoseconds that a call of the function takes.
template <typename Function> double nanoseconds_of(Function function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// The parts measured for one kind of numbers, each a counter of the benchmark.
enum Part { read_part, sorted_part, shuffled_part, residual_part, sort_part, part_count };
const char *const part_names[] = {"read", "load_sorted", "load_shuffled", "residual", "sort"};

// Every part in each iteration, one after the other, so that the slow drifts of this machine
// touch all of them alike: a plain read of the shuffled file into a buffer made beforehand;
// the loader on the slope-sorted file and on the shuffled one; the sort that the loader does
// over the lines of the sorted file, already in order (ties of slope broken by id), and one
// sort by slope of the shuffled file's lines. The sorts work on copies made untimed.
void bench_loader(benchmark::State &state, const std::string &numbers) {
    const LoaderFile &sorted = loader_file(numbers + "_sorted");
    const LoaderFile &shuffled = loader_file(numbers + "_shuffled");
    std::string buffer(shuffled.bytes, '\0');
    std::vector<Line> lines(shuffled.lines);
    double totals[part_count] = {};
    for (auto _ : state) {
        totals[read_part] += nanoseconds_of([&] {
            benchmark::DoNotOptimize(read_into(shuffled.path, buffer.data(), buffer.size()));
        });
        totals[sorted_part] += nanoseconds_of([&] { load(sorted); });
        totals[shuffled_part] += nanoseconds_of([&] { load(shuffled); });
        std::copy(sorted.lines.begin(), sorted.lines.end(), lines.begin());
        totals[residual_part] += nanoseconds_of([&] {
            std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
                return a < b || (a == b && a.get_id() < b.get_id());
            });
        });
        std::copy(shuffled.lines.begin(), shuffled.lines.end(), lines.begin());
        totals[sort_part] += nanoseconds_of([&] { std::sort(lines.begin(), lines.end()); });
        benchmark::DoNotOptimize(lines.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    for (int part = 0; part < part_count; ++part) {
        state.counters[part_names[part]] = totals[part] / iterations;
    }
    // Converting is the load of the sorted file less the sort over lines already in order;
    // removing repeated slopes is the load of the shuffled file less converting. Taking the
    // differences within a repetition leaves out what changes from one to the next.
    const double convert = totals[sorted_part] - totals[residual_part];
    state.counters["convert"] = convert / iterations;
    state.counters["unique"] = (totals[shuffled_part] - convert) / iterations;
}

// The median of a part in nanoseconds, or a negative number when it did not run.
double median(const Medians &medians, const std::string &numbers, const char *part) {
    const auto found = medians.find("loader/" + numbers + "/" + part);
    return found == medians.end() ? -1 : found->second;
}

// Bytes handled in the time given, in millions of bytes a second.
double megabytes_per_second(std::size_t bytes, double nanoseconds) {
    return static_cast<double>(bytes) * 1e3 / nanoseconds;
}

} // namespace

void register_loader_benchmarks(const std::string &directory) {
    directory_of_files = directory;
    for (const std::string numbers : {"long", "short"}) {
        benchmark::RegisterBenchmark(("loader/" + numbers).c_str(), bench_loader, numbers)
            ->Unit(benchmark::kNanosecond)
            ->UseRealTime()
            ->MinTime(0.5)
            ->Repetitions(9);
    }
}

// The rows of the loader: converting in MB/s beside the plain read, the whole parse_lines, and
// removing repeated slopes beside one sort.
void add_loader_rows(const Medians &medians, std::vector<Row> &rows) {
    for (const std::string numbers : {"long", "short"}) {
        const double read = median(medians, numbers, "read");
        const double shuffled = median(medians, numbers, "load_shuffled");
        const double convert = median(medians, numbers, "convert");
        const double unique_total = median(medians, numbers, "unique");
        const double sort = median(medians, numbers, "sort");
        if (read < 0 || shuffled < 0 || convert < 0 || unique_total < 0 || sort < 0) {
            continue;
        }
        const std::size_t bytes = files.at(numbers + "_shuffled").bytes;
        const std::string what =
            numbers + " numbers, 1e6 pairs, " + fixed(static_cast<double>(bytes) / 1e6, 1) + " MB";
        const double fast = megabytes_per_second(bytes, convert);
        rows.push_back({"loader MB/s", "read + convert, " + what, fixed(fast, 0),
                        fixed(megabytes_per_second(bytes, read), 0), fixed(convert / read, 1) + "x",
                        numbers == "long" ? verdict(">= 300 MB/s", fast >= 300) : ""});
        rows.push_back({"loader MB/s", "whole parse_lines (shuffled), " + what,
                        fixed(megabytes_per_second(bytes, shuffled), 0),
                        fixed(megabytes_per_second(bytes, read), 0),
                        fixed(shuffled / read, 1) + "x", ""});
        const double unique = unique_total / pairs;
        const double floor = sort / pairs;
        rows.push_back({"loader ns/line",
                        "remove repeated slopes / one sort, " + numbers +
                            (numbers == "long" ? " (slopes distinct)" : " (~500 lines a slope)"),
                        fixed(unique, 1), fixed(floor, 1), fixed(unique / floor, 2) + "x",
                        verdict("<= 1.5x", unique <= 1.5 * floor)});
    }
}
