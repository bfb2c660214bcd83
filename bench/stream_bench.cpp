// Reading in chunks beside reading at once, the two ways the machine formats read an input:
// the same file of ten million lines, few of them visible, to its envelope.
#include "bench.h"
#include "heap_meter.h"
#include "read/input_envelope.h"
#include "shapes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr std::size_t lines = 10000000;

std::string file_path;
std::size_t file_bytes = 0;

// Writes the file once, when the first benchmark runs.
void make_file() {
    if (file_bytes != 0) {
        return;
    }
    std::FILE *out = std::fopen(file_path.c_str(), "wb");
    if (out == nullptr || !write_streamed_csv(out, lines) || std::fclose(out) != 0) {
        throw std::runtime_error("cannot write " + file_path);
    }
    file_bytes = std::filesystem::file_size(file_path);
}

// Reads the file to its envelope at once (as with a picture) or in chunks; the peak of the heap
// above what was held before is a counter.
void bench_read(benchmark::State &state, bool in_chunks) {
    make_file();
    const InputSource source{file_path, true};
    double peak = 0;
    for (auto _ : state) {
        const std::size_t before = heap_in_use();
        heap_reset_peak();
        Line::current_id = 1;
        const InputEnvelope envelope = in_chunks ? read_envelope_in_chunks(source, Side::upper)
                                                 : read_envelope(source, Side::upper, true);
        benchmark::DoNotOptimize(envelope.pieces.data());
        peak = static_cast<double>(heap_peak() - before);
    }
    state.counters["peak"] = peak;
}

double median(const Medians &medians, const std::string &name) {
    const auto found = medians.find(name);
    return found == medians.end() ? -1 : found->second;
}

} // namespace

void register_stream_benchmarks(const std::string &directory) {
    file_path = directory + "/stream.csv";
    for (const bool in_chunks : {false, true}) {
        benchmark::RegisterBenchmark(in_chunks ? "stream/in_chunks" : "stream/at_once", bench_read,
                                     in_chunks)
            ->Unit(benchmark::kNanosecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
}

// The rows of reading in chunks: its throughput and its peak heap beside reading at once.
void add_stream_rows(const Medians &medians, std::vector<Row> &rows) {
    const double chunks = median(medians, "stream/in_chunks");
    const double at_once = median(medians, "stream/at_once");
    if (chunks < 0 || at_once < 0) {
        return;
    }
    const std::string what = "in chunks / at once, few_visible n=1e7, " +
                             fixed(static_cast<double>(file_bytes) / 1e6, 0) + " MB";
    const double chunks_rate = static_cast<double>(file_bytes) * 1e3 / chunks;
    const double at_once_rate = static_cast<double>(file_bytes) * 1e3 / at_once;
    rows.push_back({"stream MB/s", what, fixed(chunks_rate, 0), fixed(at_once_rate, 0),
                    fixed(chunks_rate / at_once_rate, 2) + "x",
                    verdict(">= 1x", chunks_rate >= at_once_rate)});
    const double chunks_peak = median(medians, "stream/in_chunks/peak") / 1e6;
    const double at_once_peak = median(medians, "stream/at_once/peak") / 1e6;
    rows.push_back({"stream heap MB", what, fixed(chunks_peak, 1), fixed(at_once_peak, 1),
                    fixed(chunks_peak / at_once_peak, 3) + "x", ""});
}
