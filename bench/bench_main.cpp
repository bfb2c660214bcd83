// Runs the solver, loader and API benchmarks and writes one tab-separated row per figure to
// standard output: stage, what, figure, floor, ratio, target. Progress goes to standard error.
#include "bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

// Keeps the median of every benchmark and shows a dot for every run on standard error, or
// every repetition and statistic when HL_BENCH_VERBOSE is set.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    Medians medians;

    bool ReportContext(const Context &) override { return true; }

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                std::cerr << "\n" << run.benchmark_name() << ": " << run.error_message << "\n";
                failed = true;
                continue;
            }
            if (verbose) {
                std::cerr << run.benchmark_name() << " " << run.GetAdjustedRealTime() << " ns\n";
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                for (const auto &[counter, value] : run.counters) {
                    medians[run.run_name.function_name + "/" + counter] = value;
                }
                std::cerr << '.' << std::flush;
            }
        }
    }

    bool failed = false;
    const bool verbose = std::getenv("HL_BENCH_VERBOSE") != nullptr;
};

} // namespace

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string verdict(const std::string &target, bool holds) {
    return target + (holds ? ": holds" : ": MISSED");
}

int main(int argc, char **argv) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("hl_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(directory);

    benchmark::Initialize(&argc, argv);
    register_solver_benchmarks();
    register_loader_benchmarks(directory.string());
    register_api_benchmarks();
    register_stream_benchmarks(directory.string());
    register_query_benchmarks();
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::cerr << "\n";
    std::filesystem::remove_all(directory);

    std::vector<Row> rows;
    add_solver_rows(collector.medians, rows);
    add_loader_rows(collector.medians, rows);
    add_api_rows(collector.medians, rows);
    add_stream_rows(collector.medians, rows);
    add_query_rows(collector.medians, rows);
    for (const Row &row : rows) {
        std::cout << row.stage << '\t' << row.what << '\t' << row.figure << '\t' << row.floor
                  << '\t' << row.ratio << '\t' << row.target << '\n';
    }
    return collector.failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
