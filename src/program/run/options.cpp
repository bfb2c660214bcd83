// The command line read into the options, with its checks and messages.
#include "run/options.h"
#include "base/escaped.h"
#include "report/interruption.h"
#include "report/report.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The value of a text that is wholly a number as the input file holds one (strtod's forms, its
// range errors refused as the loader refuses them) and finite; else the reason it is none.
std::optional<double> x_number(const std::string &text, std::string *reason = nullptr) {
    const PieceNumber number = read_piece_number(text);
    const char *fault = nullptr;
    if (number.fault == NumberFault::out_of_range) {
        fault = "\" is out of the range of a double";
    } else if (number.fault != NumberFault::none || number.length != text.size() ||
               !std::isfinite(number.value)) {
        fault = "\" is not a finite number";
    }
    if (fault != nullptr) {
        if (reason != nullptr) {
            *reason = "\"" + escaped(text) + fault;
        }
        return std::nullopt;
    }
    return number.value;
}

// Accepts an x that --at can report at.
const CLI::Validator x_value(
    [](std::string &text) {
        std::string reason;
        x_number(text, &reason);
        return reason;
    },
    "");

// The range of a text "A:B" of two finite numbers with A < B; nothing for anything else.
std::optional<AxisRange> axis_range(const std::string &text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<double> from = x_number(text.substr(0, colon));
    const std::optional<double> to = x_number(text.substr(colon + 1));
    if (!from || !to || !(*from < *to)) {
        return std::nullopt;
    }
    return AxisRange{*from, *to};
}

// Accepts the range of an axis.
const CLI::Validator range_value(
    [](std::string &text) {
        return axis_range(text)
                   ? std::string()
                   : "\"" + escaped(text) + "\" is not A:B of two finite numbers with A < B";
    },
    "");

// Accepts a picture file that gnuplot can draw: a known extension, and no control characters,
// which no one means in a file name.
const CLI::Validator picture_file(
    [](std::string &path) {
        for (const char c : path) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                return std::string("a picture file name cannot hold control characters");
            }
        }
        if (picture_terminal(path) == nullptr) {
            return "\"" + path + "\" does not end in .png, .svg or .pdf";
        }
        return std::string();
    },
    "");

// The usage text: each option with the name of its value alone.
class Usage : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option *option) const override {
        if (option->get_positional() || option->get_type_size() == 0) {
            return "";
        }
        return " " + option->get_type_name();
    }
};

// The option values that are read as text and then converted.
struct CommandText {
    std::string format = "text";
    std::vector<std::string> at;
    std::vector<std::string> at_files;
    std::string view;
    std::string xrange;
    std::string yrange;
    std::string columns;
};

// The columns of a text "A,B", each a header's name or a number from 1; nothing for anything
// else.
std::optional<ColumnNames> column_names(const std::string &text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == text.size() ||
        text.find(',', comma + 1) != std::string::npos) {
        return std::nullopt;
    }
    return ColumnNames{text.substr(0, comma), text.substr(comma + 1)};
}

// Accepts the columns of the slope and the intercept.
const CLI::Validator columns_value(
    [](std::string &text) {
        return column_names(text) ? std::string()
                                  : "\"" + escaped(text) +
                                        "\" is not A,B: the slope's and the intercept's columns, "
                                        "each a name of the header or a number from 1";
    },
    "");

// The options and their usage text.
void describe(CLI::App &app, Options &options, CommandText &text) {
    app.description(
        "Finds the lines y = slope * x + intercept of the input that are uppermost\n"
        "somewhere (the upper envelope) and the x-interval on which each of them is.\n");
    app.formatter(std::make_shared<Usage>());
    app.set_help_flag("-h,--help", "this usage on standard output");
    app.get_formatter()->column_width(20);
    app.add_option("FILE", options.input.path,
                   "the input file (default ../data/data.csv); \"-\" reads standard input");
    CLI::Option *no_plot = app.add_flag(
        "--no-plot", "no gnuplot and no windows, no ENTER: needs neither a display nor gnuplot");
    app.add_option("--output", options.settings.picture,
                   "draw both views side by side into PICTURE instead of windows, by its\n"
                   "extension: .png, .svg or .pdf; needs no display; no ENTER")
        ->type_name("PICTURE")
        ->check(picture_file)
        ->excludes(no_plot);
    app.add_option("--format", text.format,
                   "text (the default), csv or json; csv and json print the envelope alone")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "csv", "json"}).description(""));
    app.add_flag("--lower", "the lower envelope (the lowest line) instead of the upper one");
    app.add_flag("--no-header", "read the input's first line as data, not as a header");
    app.add_flag("--strict", "refuse a doubtful input (status 255) instead of warning of it");
    app.add_option("--columns", text.columns,
                   "the slope in column A and the intercept in column B, each a name of the\n"
                   "header or a number from 1; the other columns may hold anything")
        ->type_name("A,B")
        ->check(columns_value);
    app.add_option("--at", text.at,
                   "also report the line uppermost (lowermost with --lower) at x = X\n"
                   "and its y there; may be repeated")
        ->type_name("X")
        ->check(x_value)
        ->allow_extra_args(false);
    app.add_option("--at-file", text.at_files,
                   "the same at every x of FILE, one number a line (\"-\": standard input,\n"
                   "when the lines come from a file); may be repeated, and mixed with --at")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("--view", text.view,
                   "lines (every line as it is) or envelope (the envelope, readable at any\n"
                   "size); the default: envelope in a picture, lines in windows")
        ->type_name("VIEW")
        ->check(CLI::IsMember({"lines", "envelope"}).description(""));
    app.add_option("--xrange", text.xrange, "the x axis of both views from A to B")
        ->type_name("A:B")
        ->check(range_value);
    app.add_option("--yrange", text.yrange, "the y axis of both views from C to D")
        ->type_name("C:D")
        ->check(range_value);
    app.set_version_flag("--version", std::string("hidden_lines ") + HIDDEN_LINES_VERSION,
                         "the version on standard output");
}

// Writes the text to standard output; the status of the run then: 0, or 1 when standard output
// takes no more. A reader that has gone ends the run as standard_output_failed says.
int status_after_writing(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        try {
            standard_output_failed();
        } catch (const std::runtime_error &error) {
            std::cerr << "Error: " << error.what() << std::endl;
        }
        return 1;
    }
    return 0;
}

// The values of --at and the files of --at-file in the order of the command line.
std::vector<Query> queries_in_order(const CLI::App &app, const std::vector<std::string> &at,
                                    const std::vector<std::string> &at_files) {
    std::vector<Query> queries;
    std::size_t next_x = 0;
    std::size_t next_file = 0;
    for (const CLI::Option *option : app.parse_order()) {
        if (option->get_name() == "--at") {
            queries.push_back({false, *x_number(at[next_x++]), ""});
        } else if (option->get_name() == "--at-file") {
            queries.push_back({true, 0.0, at_files[next_file++]});
        }
    }
    return queries;
}

// True when the path reads standard input: "-", or a name of the file that standard input is
// (as /dev/stdin is), whatever the name.
bool reads_standard_input(const std::string &path) {
    if (path == "-") {
        return true;
    }
    struct stat named {};
    struct stat input {};
    return stat(path.c_str(), &named) == 0 && fstat(STDIN_FILENO, &input) == 0 &&
           named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

// Why standard input cannot serve the files of x as asked, or nothing when it can: it can be
// read once, and not when the lines come from it.
std::optional<std::string> stdin_clash(const Options &options) {
    std::size_t readers = options.input.named && reads_standard_input(options.input.path) ? 1 : 0;
    for (const Query &query : options.settings.at) {
        readers += query.from_file && reads_standard_input(query.path);
        if (readers > 1) {
            return "--at-file " + escaped(query.path) +
                   ": standard input can be read once, and the lines or another --at-file take "
                   "it already";
        }
    }
    return std::nullopt;
}

// The arguments as CLI11 is to read them: an option given as "--NAME=" with nothing after the
// sign has the empty value, which CLI11 would otherwise take from the next argument.
std::vector<std::string> arguments(int argc, char **argv) {
    std::vector<std::string> args;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool empty_value = i > 0 && !options_end && arg.size() > 3 &&
                                 arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
                                 arg.find('=') == arg.size() - 1;
        options_end = options_end || (i > 0 && arg == "--");
        if (empty_value) {
            args.push_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.push_back(arg);
        }
    }
    return args;
}

} // namespace

CommandLine read_command_line(int argc, char **argv) {
    CLI::App app;
    app.name("hidden_lines");
    CommandLine command;
    Options &options = command.options;
    CommandText text;
    describe(app, options, text);
    std::vector<std::string> args = arguments(argc, argv);
    std::vector<char *> pointers;
    for (std::string &arg : args) {
        pointers.push_back(arg.data());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp &) {
        command.exit_status = status_after_writing(app.help());
        return command;
    } catch (const CLI::CallForVersion &version) {
        command.exit_status = status_after_writing(version.what() + std::string("\n"));
        return command;
    } catch (const CLI::ParseError &error) {
        std::cerr << "Error: " << escaped(error.what()) << "\nRun with --help for more information."
                  << std::endl;
        command.exit_status = 2;
        return command;
    }
    options.input.named = app.count("FILE") > 0;
    options.format = text.format == "csv"    ? Format::csv
                     : text.format == "json" ? Format::json
                                             : Format::text;
    ReportSettings &settings = options.settings;
    settings.views = !settings.picture.empty()     ? Views::picture
                     : app.count("--no-plot") == 0 ? Views::windows
                                                   : Views::none;
    settings.side = app.count("--lower") > 0 ? Side::lower : Side::upper;
    settings.reading.header = app.count("--no-header") == 0;
    settings.reading.strict = app.count("--strict") > 0;
    if (!text.columns.empty()) {
        settings.reading.columns = column_names(text.columns);
    }
    settings.at = queries_in_order(app, text.at, text.at_files);
    if (const std::optional<std::string> clash = stdin_clash(options)) {
        std::cerr << "Error: " << *clash << "\nRun with --help for more information." << std::endl;
        command.exit_status = 2;
        return command;
    }
    if (!text.view.empty()) {
        settings.view = text.view == "lines" ? ViewKind::lines : ViewKind::envelope;
    }
    if (!text.xrange.empty()) {
        settings.xrange = axis_range(text.xrange);
    }
    if (!text.yrange.empty()) {
        settings.yrange = axis_range(text.yrange);
    }
    return command;
}
