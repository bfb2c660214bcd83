// The options of the command line.
#ifndef HIDDEN_LINES_OPTIONS_H
#define HIDDEN_LINES_OPTIONS_H

#include "read/loader.h"
#include "report/report.h"

// The form of the answer on standard output.
enum class Format { text, csv, json };

// What the command line asks for: the input, the form of the answer, and the settings that
// the reading, the solving and the report of the run share.
struct Options {
    InputSource input{default_input_path, false};
    Format format = Format::text;
    ReportSettings settings;
};

// A read command line: the options to run with, or the status to end with at once after the
// usage, the version or a usage error has been written.
struct CommandLine {
    Options options;
    std::optional<int> exit_status;
};

// Reads the command line. Help and the version go to standard output with status 0; an
// unknown option or a bad value gives "Error: REASON" and a pointer to --help on standard
// error, status 2.
CommandLine read_command_line(int argc, char **argv);

#endif
