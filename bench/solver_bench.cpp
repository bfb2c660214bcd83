// The solver beside its yardsticks: gen_sol, the same divide and conquer in one preallocated
// buffer, and one stack pass, on every shape and size.
#include "HiddenLines.h"
#include "bench.h"
#include "heap_meter.h"
#include "shapes.h"
#include "yardsticks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

constexpr std::size_t sizes[] = {1000, 10000, 100000, 1000000, 10000000};
constexpr std::size_t large = 1000000; // sizes from here on are checked against the targets

// What one untimed run of a shape and size showed.
struct Facts {
    std::size_t visible = 0; // lines with a non-empty interval
    double extra_heap = 0;   // bytes per line that gen_sol held at its peak beyond its input
};

std::map<std::string, Facts> facts;

// A power of ten as 1e3, 1e4, ...
std::string size_name(std::size_t n) {
    int exponent = 0;
    for (std::size_t m = n; m >= 10; m /= 10) {
        ++exponent;
    }
    return "1e" + std::to_string(exponent);
}

// A shape and size as a name, such as random/1e6.
std::string case_name(Shape shape, std::size_t n) {
    return std::string(shape_name(shape)) + "/" + size_name(n);
}

// The solver object: a problem read from a directory without an input file, made once; the
// two rules it prints for its empty list are dropped.
HL &solver() {
    static HL problem = [] {
        const auto directory =
            std::filesystem::temp_directory_path() / ("hl_bench_empty." + std::to_string(getpid()));
        std::filesystem::create_directories(directory / "run");
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(directory / "run");
        std::fflush(stdout);
        const int saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        HL made;
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
        return made;
    }();
    return problem;
}

// True when two solution lines are the same line with the same interval, signs of zero
// included.
bool same_line(const Line &a, const Line &b) {
    return a.get_id() == b.get_id() && a.get_vis_start() == b.get_vis_start() &&
           a.get_vis_end() == b.get_vis_end() &&
           std::signbit(a.get_vis_start()) == std::signbit(b.get_vis_start()) &&
           std::signbit(a.get_vis_end()) == std::signbit(b.get_vis_end());
}

// The ids of the lines with a non-empty interval.
std::vector<std::int32_t> visible_ids(const Line *lines, std::size_t count) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < count; ++i) {
        if (lines[i].get_vis_start() != lines[i].get_vis_end()) {
            ids.push_back(lines[i].get_id());
        }
    }
    return ids;
}

// Solves the lines once with gen_sol and each yardstick, untimed: records the facts, and
// ends the program when the one-buffer solution differs from gen_sol's in any bit.
void check(const std::string &name, std::vector<Line> &lines) {
    const std::size_t before = heap_in_use();
    heap_reset_peak();
    const std::vector<Line> solution = solver().gen_sol(lines);
    const double extra = static_cast<double>(heap_peak() - before);

    std::vector<Line> buffer(lines);
    const std::size_t kept = one_buffer_solve(buffer.data(), buffer.size());
    bool same = kept == solution.size();
    for (std::size_t i = 0; same && i < kept; ++i) {
        same = same_line(buffer[i], solution[i]);
    }
    if (!same) {
        std::cerr << name << ": the one-buffer yardstick differs from gen_sol\n";
        std::exit(EXIT_FAILURE);
    }
    const std::size_t passed = stack_pass(lines.data(), lines.size(), buffer.data());
    const std::vector<std::int32_t> ids = visible_ids(solution.data(), solution.size());
    if (visible_ids(buffer.data(), passed) != ids) {
        std::cerr << name << ": warning: the stack pass keeps other lines than gen_sol\n";
    }
    const double n = static_cast<double>(lines.size());
    facts[name] = {ids.size(), extra / n};
}

// The lines of a shape and size: made at the first benchmark that asks for them and kept
// until another shape or size is asked for, since the benchmarks run in order.
std::vector<Line> &problem(Shape shape, std::size_t n) {
    static std::string current;
    static std::vector<Line> lines;
    const std::string name = case_name(shape, n);
    if (name != current) {
        lines = make_lines(shape, n);
        current = name;
        check(name, lines);
    }
    return lines;
}

// gen_sol, with the allocation and release of its result.
void bench_gen_sol(benchmark::State &state, Shape shape, std::size_t n) {
    std::vector<Line> &input = problem(shape, n);
    for (auto _ : state) {
        std::vector<Line> solution = solver().gen_sol(input);
        benchmark::DoNotOptimize(solution.data());
    }
}

// The one-buffer divide and conquer, on a copy of the lines into a buffer made beforehand.
void bench_one_buffer(benchmark::State &state, Shape shape, std::size_t n) {
    const std::vector<Line> &input = problem(shape, n);
    std::vector<Line> buffer(input);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), buffer.begin());
        benchmark::DoNotOptimize(one_buffer_solve(buffer.data(), buffer.size()));
    }
}

// The stack pass, into a buffer made beforehand.
void bench_stack_pass(benchmark::State &state, Shape shape, std::size_t n) {
    const std::vector<Line> &input = problem(shape, n);
    std::vector<Line> out(input);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stack_pass(input.data(), input.size(), out.data()));
    }
}

const char *const kinds[] = {"gen_sol", "one_buffer", "stack_pass"};

// The name of one benchmark, such as solver/gen_sol/random/1e6.
std::string bench_name(const char *kind, Shape shape, std::size_t n) {
    return std::string("solver/") + kind + "/" + case_name(shape, n);
}

// The median time per line of a benchmark, or a negative number when it did not run.
double per_line(const Medians &medians, const char *kind, Shape shape, std::size_t n) {
    const auto found = medians.find(bench_name(kind, shape, n));
    return found == medians.end() ? -1 : found->second / static_cast<double>(n);
}

} // namespace

void register_solver_benchmarks() {
    using Function = void (*)(benchmark::State &, Shape, std::size_t);
    const Function functions[] = {bench_gen_sol, bench_one_buffer, bench_stack_pass};
    for (const Shape shape : all_shapes) {
        for (const std::size_t n : sizes) {
            for (int kind = 0; kind < 3; ++kind) {
                benchmark::RegisterBenchmark(bench_name(kinds[kind], shape, n).c_str(),
                                             functions[kind], shape, n)
                    ->Unit(benchmark::kNanosecond)
                    ->UseRealTime()
                    ->MinTime(0.1)
                    ->Repetitions(5);
            }
        }
    }
}

void add_solver_rows(const Medians &medians, std::vector<Row> &rows) {
    double extra_heap = -1;
    for (const Shape shape : all_shapes) {
        for (const std::size_t n : sizes) {
            const double mine = per_line(medians, "gen_sol", shape, n);
            const double buffer = per_line(medians, "one_buffer", shape, n);
            const double pass = per_line(medians, "stack_pass", shape, n);
            if (mine < 0 || buffer < 0 || pass < 0) {
                continue;
            }
            const Facts &seen = facts[case_name(shape, n)];
            extra_heap = std::max(extra_heap, seen.extra_heap);
            const double share = static_cast<double>(seen.visible) / static_cast<double>(n);
            const std::string visible = share >= 0.01 ? fixed(100 * share, 1) + "%"
                                                      : std::to_string(seen.visible) + " lines";
            const std::string what = std::string(shape_name(shape)) + " n=" + size_name(n) + " (" +
                                     visible + " visible)";
            const double ratio = mine / buffer;
            rows.push_back({"solver ns/line", "gen_sol / one-buffer D&C, " + what, fixed(mine, 1),
                            fixed(buffer, 1), fixed(ratio, 2) + "x",
                            n >= large ? verdict("<= 2x", ratio <= 2) : ""});
            rows.push_back({"solver ns/line", "gen_sol / stack pass, " + what, fixed(mine, 1),
                            fixed(pass, 1), fixed(mine / pass, 2) + "x", ""});
        }
    }
    for (const Shape shape : all_shapes) {
        const double times[] = {per_line(medians, "gen_sol", shape, large),
                                per_line(medians, "gen_sol", shape, large * 10),
                                per_line(medians, "one_buffer", shape, large),
                                per_line(medians, "one_buffer", shape, large * 10)};
        if (*std::min_element(std::begin(times), std::end(times)) < 0) {
            continue;
        }
        const double mine = times[1] / times[0];
        const double buffer = times[3] / times[2];
        rows.push_back({"solver growth",
                        std::string("per-line time 1e6 -> 1e7, ") + shape_name(shape) +
                            ": gen_sol / one-buffer",
                        fixed(mine, 2) + "x", fixed(buffer, 2) + "x", fixed(mine / buffer, 2) + "x",
                        verdict("<= 1x, 5% for noise", mine <= 1.05 * buffer)});
    }
    if (extra_heap >= 0) {
        const double input = sizeof(Line);
        rows.push_back({"solver heap B/line",
                        "gen_sol extra heap at peak (max of all runs) / input array",
                        fixed(extra_heap, 1), fixed(input, 1), fixed(extra_heap / input, 2) + "x",
                        verdict("<= 3x", extra_heap <= 3 * input)});
    }
}
