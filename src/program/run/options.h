// The options of the command line.
#ifndef HIDDEN_LINES_OPTIONS_H
#define HIDDEN_LINES_OPTIONS_H

#include "read/loader.h"
#include "read/queries.h"
#include "report/views.h"

#include <optional>
#include <string>
#include <vector>

// The form of the answer on standard output.
enum class Format { text, csv, json };

// What the command line asks for.
struct Options {
    InputSource input{default_input_path, false};
    Format format = Format::text;
    Side side = Side::upper;
    bool plot = true;             // false: no gnuplot at all
    std::string picture;          // the picture file that replaces the windows; empty: none
    std::vector<Query> at;        // the x at which to report the line of the envelope, in order
    ReadingRules reading;         // whether the input has a header, and whether doubts are errors
    std::optional<ViewKind> view; // unset: the envelope in pictures, the lines in windows
    std::optional<AxisRange> xrange;
    std::optional<AxisRange> yrange;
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
