// The public API beside its floor: upper_envelope on lines in random order beside what the
// program does for the same lines, one sort by slope and gen_sol on the sorted lines.
#include "bench.h"
#include "run/HiddenLines.h"
#include "shapes.h"
#include "solver.h"

#include "hidden_lines/envelope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

constexpr std::size_t api_sizes[] = {1000000, 10000000};
constexpr Shape api_shapes[] = {Shape::random, Shape::all_visible};
// Lines of each shape of extreme magnitudes, beside as many uniform ones.
constexpr std::size_t magnitude_size = 1000000;

// A problem of a shape and size in three forms: sorted lines as gen_sol takes them, the same
// lines shuffled, and the shuffled ones as the API takes them.
struct ApiProblem {
    std::vector<Line> sorted;
    std::vector<Line> shuffled;
    std::vector<double> slopes;
    std::vector<double> intercepts;
};

ApiProblem make_problem(Shape shape, std::size_t n) {
    ApiProblem problem;
    problem.sorted = make_lines(shape, n);
    problem.shuffled = problem.sorted;
    std::shuffle(problem.shuffled.begin(), problem.shuffled.end(), std::mt19937_64(20240615));
    for (const Line &line : problem.shuffled) {
        problem.slopes.push_back(line.get_slope());
        problem.intercepts.push_back(line.get_ycept());
    }
    return problem;
}

// The problem of a shape and size: made at the first benchmark that asks for it and kept until
// another is asked for, since the benchmarks run in order.
const ApiProblem &api_problem(Shape shape, std::size_t n) {
    static Shape current_shape;
    static ApiProblem problem;
    if (problem.sorted.size() != n || current_shape != shape) {
        problem = make_problem(shape, n);
        current_shape = shape;
    }
    return problem;
}

// Seconds that a call of the function takes.
template <typename Function> double seconds_of(Function function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three parts measured, each as its own benchmark after one untimed run, so that each
// finds the memory as it leaves it itself: upper_envelope on the shuffled lines, with the
// allocation of its pieces; one sort by slope of the shuffled lines, on a copy made untimed;
// and gen_sol (the solver that it runs) on the sorted lines, with the allocation of its result.
enum Part { api_part, sort_part, gen_sol_part };
const char *const part_names[] = {"upper_envelope", "sort", "gen_sol"};

// One run of a part; the buffer holds the sorted lines for gen_sol.
double run_part(Part part, const ApiProblem &problem, std::vector<Line> &buffer) {
    switch (part) {
    case api_part:
        return seconds_of([&] {
            const auto envelope = hidden_lines::upper_envelope(problem.slopes, problem.intercepts);
            benchmark::DoNotOptimize(envelope.data());
        });
    case sort_part:
        buffer = problem.shuffled;
        return seconds_of([&] {
            std::sort(buffer.begin(), buffer.end());
            benchmark::DoNotOptimize(buffer.data());
        });
    case gen_sol_part:
        return seconds_of([&] {
            const std::vector<Line> solution = solve_envelope(buffer);
            benchmark::DoNotOptimize(solution.data());
        });
    }
    return 0;
}

void bench_part(benchmark::State &state, Part part, Shape shape, std::size_t n) {
    const ApiProblem &problem = api_problem(shape, n);
    std::vector<Line> buffer = problem.sorted;
    run_part(part, problem, buffer);
    for (auto _ : state) {
        state.SetIterationTime(run_part(part, problem, buffer));
    }
}

// The name of one benchmark, such as api/random/1e6/sort.
std::string api_name(Shape shape, std::size_t n, Part part) {
    return std::string("api/") + shape_name(shape) + (n == 1000000 ? "/1e6/" : "/1e7/") +
           part_names[part];
}

// upper_envelope of the shuffled lines of a shape of extreme magnitudes, or of uniform ones, on
// `threads` threads, with the allocation of its pieces.
void bench_magnitudes(benchmark::State &state, Shape shape, unsigned threads) {
    const ApiProblem &problem = api_problem(shape, magnitude_size);
    for (auto _ : state) {
        const auto envelope =
            hidden_lines::upper_envelope(problem.slopes, problem.intercepts, threads);
        benchmark::DoNotOptimize(envelope.data());
    }
}

// The name of one, such as api/subnormal/1e6/upper_envelope_1.
std::string magnitude_name(Shape shape, unsigned threads) {
    return std::string("api/") + shape_name(shape) + "/1e6/upper_envelope_" +
           (threads == 1 ? "1" : "all");
}

} // namespace

void register_api_benchmarks() {
    for (const Shape shape : {Shape::uniform, Shape::subnormal, Shape::tiny, Shape::huge,
                              Shape::near_largest, Shape::one_point}) {
        for (const unsigned threads : {1u, 0u}) {
            benchmark::RegisterBenchmark(magnitude_name(shape, threads).c_str(), bench_magnitudes,
                                         shape, threads)
                ->Unit(benchmark::kNanosecond)
                ->UseRealTime()
                ->MinTime(0.1)
                ->Repetitions(5);
        }
    }
    for (const Shape shape : api_shapes) {
        for (const std::size_t n : api_sizes) {
            for (const Part part : {api_part, sort_part, gen_sol_part}) {
                benchmark::RegisterBenchmark(api_name(shape, n, part).c_str(), bench_part, part,
                                             shape, n)
                    ->Unit(benchmark::kNanosecond)
                    ->UseManualTime()
                    ->MinTime(0.1)
                    ->Repetitions(5);
            }
        }
    }
}

void add_api_rows(const Medians &medians, std::vector<Row> &rows) {
    for (const Shape shape : magnitude_shapes) {
        for (const unsigned threads : {1u, 0u}) {
            const auto extreme = medians.find(magnitude_name(shape, threads));
            const auto uniform = medians.find(magnitude_name(Shape::uniform, threads));
            if (extreme == medians.end() || uniform == medians.end()) {
                continue;
            }
            const double lines = static_cast<double>(magnitude_size);
            const double mine = extreme->second / lines;
            const double base = uniform->second / lines;
            rows.push_back({"API ns/line",
                            std::string("upper_envelope ") + (threads == 1 ? "1 thread" : "all") +
                                ", " + shape_name(shape) + " / uniform, n=1e6",
                            fixed(mine, 1), fixed(base, 1), fixed(mine / base, 2) + "x",
                            verdict("<= 3x", mine <= 3 * base)});
        }
    }
    for (const Shape shape : api_shapes) {
        for (const std::size_t n : api_sizes) {
            const auto api = medians.find(api_name(shape, n, api_part));
            const auto sort = medians.find(api_name(shape, n, sort_part));
            const auto solve = medians.find(api_name(shape, n, gen_sol_part));
            if (api == medians.end() || sort == medians.end() || solve == medians.end()) {
                continue;
            }
            const double lines = static_cast<double>(n);
            const double mine = api->second / lines;
            const double floor = (sort->second + solve->second) / lines;
            rows.push_back({"API ns/line",
                            "upper_envelope (shuffled) / one sort + gen_sol (sorted), " +
                                std::string(shape_name(shape)) +
                                (n == 1000000 ? " n=1e6" : " n=1e7"),
                            fixed(mine, 1), fixed(floor, 1), fixed(mine / floor, 2) + "x",
                            verdict("<= 1.2x", mine <= 1.2 * floor)});
        }
    }
}
