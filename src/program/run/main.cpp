// main: the command line, the input read, the envelope solved and reported.
#include "base/escaped.h"
#include "base/progress.h"
#include "base/worker_pool.h"
#include "read/input_envelope.h"
#include "report/formats.h"
#include "run/HiddenLines.h"
#include "run/options.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

namespace {

// The run as text: the progress messages, the sorted lines and the solution on standard
// output, then the views and the answers at the x asked for.
int solve_as_text(const Options &options) {
    const ReportSettings &settings = options.settings;
    progress::start_if(progress::input_bytes(options.input.path) >= progress::long_input_bytes);
    progress::stage("reading the input");
    InputStream input(options.input);
    print_line("Constructing Problem...\n");
    progress::stage("reading and sorting the lines");
    HL problem(input, settings.side, settings.threads, settings.reading);
    print_line("");
    print_line("Generating Solution.\n");
    progress::stage("solving");
    std::vector<Line> lines = problem.get_lines();
    progress::start_if(settings.views != Views::none &&
                       lines.size() >= progress::long_drawing_lines);
    const std::vector<Line> solution = problem.gen_sol(lines);
    print_line("Solution is: ");
    progress::stage("printing the solution");
    problem.print_sol(solution, settings);
    progress::finish();
    return 0;
}

// Writes the envelope and the samples on standard output in the format of the options,
// formatted on up to the threads of the settings.
void write_envelope(const Options &options, const InputEnvelope &envelope,
                    const NextSamples &samples) {
    const unsigned threads = options.settings.threads;
    if (options.format == Format::csv) {
        write_csv(envelope.pieces, samples, threads);
    } else {
        write_json(envelope.lines, envelope.pieces, samples, threads);
    }
}

// The run for machines: the envelope alone as csv or json on standard output, after the
// picture when one is asked for. A picture that fails never costs the answer: the envelope is
// written before the failure is thrown. A malformed input is told on standard error, status 255.
int solve_for_machines(const Options &options) {
    const ReportSettings &settings = options.settings;
    progress::start_if(progress::input_bytes(options.input.path) >= progress::long_input_bytes);
    progress::stage("reading the input");
    InputEnvelope envelope;
    ReadingWarnings warnings;
    try {
        envelope = read_envelope(options.input, settings.side, settings.views == Views::picture,
                                 settings.threads, settings.reading, &warnings);
    } catch (const CsvError &error) {
        progress::finish();
        if (!settings.reading.strict) {
            print_warnings(warnings);
        }
        std::fwrite(error.message().data(), 1, error.message().size(), stderr);
        std::fputc('\n', stderr);
        return 255;
    }
    print_warnings(warnings);
    SampleReader reader(envelope.pieces, settings.at, settings.reading);
    const NextSamples samples = [&reader]() -> const std::vector<Sample> & {
        const std::vector<Sample> &block = reader.next();
        warn_of_samples_beyond_range(block);
        return block;
    };
    if (settings.views == Views::picture) {
        progress::start_if(envelope.problem.size() >= progress::long_drawing_lines);
        try {
            ReportSettings drawn = settings;
            drawn.pairs_read = envelope.lines;
            draw_picture(envelope.problem, envelope.pieces, drawn);
        } catch (const std::exception &) {
            progress::finish();
            write_envelope(options, envelope, samples);
            throw;
        }
    }
    progress::finish();
    write_envelope(options, envelope, samples);
    return 0;
}

} // namespace

// Reads the command line, then solves the problem of the input and reports the solution. A
// failure that nothing else handled ends the run with its message on standard error and status
// 1. A gnuplot that has ended must not end the run with it, so writes into its pipe fail
// quietly instead of raising SIGPIPE. Blocks of 1 MiB and more are mapped each on its own, the
// threshold kept where it is: the parts of a large input give their envelopes up while the
// whole one is made, and that memory then goes back to the system at once instead of staying
// in the heap beside it.
int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    CommandLine command = read_command_line(argc, argv);
    if (command.exit_status) {
        return *command.exit_status;
    }
    command.options.settings.threads = threads_from_environment();
    try {
        // A file of x that cannot be opened fails the run first.
        QueryReader{command.options.settings.at, command.options.settings.reading};
        return command.options.format == Format::text ? solve_as_text(command.options)
                                                      : solve_for_machines(command.options);
    } catch (const ColumnsError &error) {
        progress::finish();
        std::fprintf(stderr, "Error: %s\nRun with --help for more information.\n",
                     escaped(error.what()).c_str());
        return 2;
    } catch (const CsvError &error) {
        // A line of a file of x that is no number, told as the input's are.
        std::fwrite(error.message().data(), 1, error.message().size(), stderr);
        std::fputc('\n', stderr);
        return 255;
    } catch (const std::exception &error) {
        progress::finish();
        std::fprintf(stderr, "Error: %s\n", escaped(error.what()).c_str());
        return 1;
    }
}
