#ifndef HIDDEN_LINES_BENCH_BENCH_H
#define HIDDEN_LINES_BENCH_BENCH_H

#include <map>
#include <string>
#include <vector>

// The median wall time of one iteration of each benchmark run, in nanoseconds, by name, and
// the median of each of its counters by its name and the counter's, as loader/long/read.
using Medians = std::map<std::string, double>;

// One row of the table: a figure of a stage beside its floor.
struct Row {
    std::string stage;
    std::string what;
    std::string figure;
    std::string floor;
    std::string ratio;
    std::string target; // empty, or the target with "holds" or "MISSED"
};

// Registers the solver benchmarks, and adds their rows once they have run.
void register_solver_benchmarks();
void add_solver_rows(const Medians &medians, std::vector<Row> &rows);

// Registers the loader benchmarks on files made in the given directory, and adds their rows.
void register_loader_benchmarks(const std::string &directory);
void add_loader_rows(const Medians &medians, std::vector<Row> &rows);

// Registers the benchmarks of the public API, and adds their rows.
void register_api_benchmarks();
void add_api_rows(const Medians &medians, std::vector<Row> &rows);

// Registers the benchmarks of reading in chunks on a file made in the given directory, and adds
// their rows.
void register_stream_benchmarks(const std::string &directory);
void add_stream_rows(const Medians &medians, std::vector<Row> &rows);

// Registers the benchmarks of asking the envelope, evaluate and DynamicEnvelope, and adds their
// rows.
void register_query_benchmarks();
void add_query_rows(const Medians &medians, std::vector<Row> &rows);

// A number with the given digits after the point.
std::string fixed(double value, int digits);

// A target checked: its text followed by whether it holds.
std::string verdict(const std::string &target, bool holds);

#endif
