// The solver beside its yardsticks: gen_sol on one thread and on all cores, CGAL's
// Graham-Andrew scan over the same lines' dual points, and one stack pass in plain double
// arithmetic, on every shape and size. gen_sol is one call of solve_envelope, which the
// benchmarks call directly.
#include "bench.h"
#include "cgal_scan.h"
#include "heap_meter.h"
#include "run/HiddenLines.h"
#include "shapes.h"
#include "solver.h"
#include "yardsticks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t sizes[] = {1000, 10000, 100000, 1000000, 10000000};
constexpr std::size_t large = 1000000; // sizes from here on are checked against the targets
constexpr std::size_t largest = 10000000;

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

unsigned cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// gen_sol on the given threads, 0 for one per core.
std::vector<Line> gen_sol_on(std::vector<Line> &lines, unsigned threads) {
    return solve_envelope(lines, Side::upper, threads);
}

// True when two solutions are the same lines with the same intervals, signs of zero included.
bool same_solution(const std::vector<Line> &a, const std::vector<Line> &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Line &x, const Line &y) {
               return x.get_id() == y.get_id() &&
                      std::signbit(x.get_vis_start()) == std::signbit(y.get_vis_start()) &&
                      std::signbit(x.get_vis_end()) == std::signbit(y.get_vis_end()) &&
                      x.get_vis_start() == y.get_vis_start() && x.get_vis_end() == y.get_vis_end();
           });
}

std::size_t visible_count(const std::vector<Line> &solution) {
    return static_cast<std::size_t>(
        std::count_if(solution.begin(), solution.end(),
                      [](const Line &line) { return line.get_vis_start() != line.get_vis_end(); }));
}

// The lines of a shape and size and CGAL's points for them: made at the first benchmark that
// asks for them and kept until another shape or size is asked for, since the benchmarks run
// in order.
struct Problem {
    std::vector<Line> lines;
    std::unique_ptr<CgalScan> cgal;
};

// Solves the lines once on one thread, on all cores and with CGAL, untimed: records the
// facts, and ends the program when the two gen_sol solutions differ in any bit.
void check(const std::string &name, Problem &problem) {
    const std::size_t before = heap_in_use();
    heap_reset_peak();
    const std::vector<Line> one = gen_sol_on(problem.lines, 1);
    const double extra = static_cast<double>(heap_peak() - before);
    if (!same_solution(one, gen_sol_on(problem.lines, 0))) {
        std::cerr << name << ": gen_sol on all cores differs from gen_sol on one thread\n";
        std::exit(EXIT_FAILURE);
    }
    const std::size_t visible = visible_count(one);
    const std::size_t hull = problem.cgal->run();
    if (hull != visible) {
        std::cerr << name << ": note: CGAL's upper hull has " << hull << " points, gen_sol "
                  << visible << " visible lines\n";
    }
    facts[name] = {visible, extra / static_cast<double>(problem.lines.size())};
}

Problem &problem(Shape shape, std::size_t n) {
    static std::string current;
    static Problem made;
    const std::string name = case_name(shape, n);
    if (name != current) {
        made.cgal.reset();
        made.lines = make_lines(shape, n);
        made.cgal = std::make_unique<CgalScan>(made.lines);
        current = name;
        check(name, made);
    }
    return made;
}

// gen_sol, with the allocation and release of its result, on one thread or all cores.
void bench_gen_sol(benchmark::State &state, Shape shape, std::size_t n, unsigned threads) {
    std::vector<Line> &input = problem(shape, n).lines;
    for (auto _ : state) {
        std::vector<Line> solution = gen_sol_on(input, threads);
        benchmark::DoNotOptimize(solution.data());
    }
}

void bench_one_thread(benchmark::State &state, Shape shape, std::size_t n) {
    bench_gen_sol(state, shape, n, 1);
}

void bench_all_cores(benchmark::State &state, Shape shape, std::size_t n) {
    bench_gen_sol(state, shape, n, 0);
}

// CGAL's scan, with the allocation and release of its result.
void bench_cgal(benchmark::State &state, Shape shape, std::size_t n) {
    const CgalScan &cgal = *problem(shape, n).cgal;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cgal.run());
    }
}

// The stack pass in doubles, into a buffer made beforehand.
void bench_stack_pass(benchmark::State &state, Shape shape, std::size_t n) {
    const std::vector<Line> &input = problem(shape, n).lines;
    std::vector<Line> out(input);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stack_pass(input.data(), input.size(), out.data()));
    }
}

const char *const kinds[] = {"gen_sol_1", "gen_sol_all", "cgal_scan", "stack_pass"};

// The name of one benchmark, such as solver/gen_sol_1/random/1e6.
std::string bench_name(const char *kind, Shape shape, std::size_t n) {
    return std::string("solver/") + kind + "/" + case_name(shape, n);
}

// The median time per line of a benchmark, or a negative number when it did not run.
double per_line(const Medians &medians, const char *kind, Shape shape, std::size_t n) {
    const auto found = medians.find(bench_name(kind, shape, n));
    return found == medians.end() ? -1 : found->second / static_cast<double>(n);
}

// A shape and size with the share of its lines that are visible, for the table.
std::string describe(Shape shape, std::size_t n) {
    const Facts &seen = facts[case_name(shape, n)];
    const double share = static_cast<double>(seen.visible) / static_cast<double>(n);
    const std::string visible =
        share >= 0.01 ? fixed(100 * share, 1) + "%" : std::to_string(seen.visible) + " lines";
    return std::string(shape_name(shape)) + " n=" + size_name(n) + " (" + visible + " visible)";
}

// The rows of one shape and size: gen_sol beside CGAL on one thread and on all cores, and
// beside the stack pass in doubles.
void add_size_rows(const Medians &medians, Shape shape, std::size_t n, std::vector<Row> &rows) {
    const double one = per_line(medians, "gen_sol_1", shape, n);
    const double all = per_line(medians, "gen_sol_all", shape, n);
    const double cgal = per_line(medians, "cgal_scan", shape, n);
    const double pass = per_line(medians, "stack_pass", shape, n);
    if (std::min({one, all, cgal, pass}) < 0) {
        return;
    }
    const std::string what = describe(shape, n);
    rows.push_back({"solver ns/line", "gen_sol 1 thread / CGAL scan, " + what, fixed(one, 2),
                    fixed(cgal, 2), fixed(one / cgal, 2) + "x",
                    n >= large ? verdict("<= 1.5x", one <= 1.5 * cgal) : ""});
    // On 8 cores or more, 3 times as fast as CGAL; on fewer, 0.4 times the cores.
    const double speedup = std::min(3.0, 0.4 * cores());
    rows.push_back(
        {"solver ns/line",
         "gen_sol default threads (" + std::to_string(cores()) + " cores) / CGAL scan, " + what,
         fixed(all, 2), fixed(cgal, 2), fixed(all / cgal, 2) + "x",
         n == largest ? verdict("<= " + fixed(1 / speedup, 2) + "x", all * speedup <= cgal) : ""});
    rows.push_back({"solver ns/line", "gen_sol 1 thread / stack pass in doubles, " + what,
                    fixed(one, 2), fixed(pass, 2), fixed(one / pass, 2) + "x", ""});
}

// Nearly concurrent lines beside random ones of the same number, on one thread.
void add_nearly_concurrent_rows(const Medians &medians, std::vector<Row> &rows) {
    for (const std::size_t n : {large, largest}) {
        const double nearly = per_line(medians, "gen_sol_1", Shape::nearly_concurrent, n);
        const double random = per_line(medians, "gen_sol_1", Shape::random, n);
        if (nearly < 0 || random < 0) {
            continue;
        }
        rows.push_back({"solver ns/line",
                        "gen_sol 1 thread, nearly_concurrent / random, n=" + size_name(n),
                        fixed(nearly, 2), fixed(random, 2), fixed(nearly / random, 2) + "x",
                        verdict("<= 3x", nearly <= 3 * random)});
    }
}

// Each shape of extreme magnitudes beside uniform lines of the same number, on one thread and
// on all cores.
void add_magnitude_rows(const Medians &medians, std::vector<Row> &rows) {
    for (const Shape shape : magnitude_shapes) {
        for (const char *kind : {"gen_sol_1", "gen_sol_all"}) {
            const double extreme = per_line(medians, kind, shape, large);
            const double uniform = per_line(medians, kind, Shape::uniform, large);
            if (extreme < 0 || uniform < 0) {
                continue;
            }
            rows.push_back(
                {"solver ns/line",
                 std::string(kind) + ", " + shape_name(shape) + " / uniform, n=" + size_name(large),
                 fixed(extreme, 2), fixed(uniform, 2), fixed(extreme / uniform, 2) + "x",
                 verdict("<= 3x", extreme <= 3 * uniform)});
        }
    }
}

} // namespace

void register_solver_benchmarks() {
    using Function = void (*)(benchmark::State &, Shape, std::size_t);
    const Function functions[] = {bench_one_thread, bench_all_cores, bench_cgal, bench_stack_pass};
    for (const Shape shape : all_shapes) {
        for (const std::size_t n : sizes) {
            for (int kind = 0; kind < 4; ++kind) {
                benchmark::RegisterBenchmark(bench_name(kinds[kind], shape, n).c_str(),
                                             functions[kind], shape, n)
                    ->Unit(benchmark::kNanosecond)
                    ->UseRealTime()
                    ->MinTime(0.1)
                    ->Repetitions(5);
            }
        }
    }
    for (const Shape shape : {Shape::uniform, Shape::subnormal, Shape::tiny, Shape::huge,
                              Shape::near_largest, Shape::one_point}) {
        for (int kind = 0; kind < 2; ++kind) {
            benchmark::RegisterBenchmark(bench_name(kinds[kind], shape, large).c_str(),
                                         functions[kind], shape, large)
                ->Unit(benchmark::kNanosecond)
                ->UseRealTime()
                ->MinTime(0.1)
                ->Repetitions(5);
        }
    }
}

void add_solver_rows(const Medians &medians, std::vector<Row> &rows) {
    for (const Shape shape : all_shapes) {
        for (const std::size_t n : sizes) {
            add_size_rows(medians, shape, n, rows);
        }
    }
    add_nearly_concurrent_rows(medians, rows);
    add_magnitude_rows(medians, rows);
    for (const Shape shape : all_shapes) {
        const double times[] = {per_line(medians, "gen_sol_1", shape, large),
                                per_line(medians, "gen_sol_1", shape, largest),
                                per_line(medians, "cgal_scan", shape, large),
                                per_line(medians, "cgal_scan", shape, largest)};
        if (*std::min_element(std::begin(times), std::end(times)) < 0) {
            continue;
        }
        const double mine = times[1] / times[0];
        const double cgal = times[3] / times[2];
        rows.push_back({"solver growth",
                        std::string("per-line time 1e6 -> 1e7, ") + shape_name(shape) +
                            ": gen_sol 1 thread / CGAL scan",
                        fixed(mine, 2) + "x", fixed(cgal, 2) + "x", fixed(mine / cgal, 2) + "x",
                        verdict("<= 1x, 5% for noise", mine <= 1.05 * cgal)});
    }
    double extra_heap = -1;
    for (const auto &seen : facts) {
        extra_heap = std::max(extra_heap, seen.second.extra_heap);
    }
    if (extra_heap >= 0) {
        const double input = sizeof(Line);
        rows.push_back({"solver heap B/line",
                        "gen_sol extra heap at peak (max of all runs) / input array",
                        fixed(extra_heap, 1), fixed(input, 1), fixed(extra_heap / input, 2) + "x",
                        verdict("<= 3x", extra_heap <= 3 * input)});
    }
}
