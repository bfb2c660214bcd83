// Hostile input files run through the whole program: each ends with the expected output or
// error message and exit status, and the program's peak memory stays within a small multiple
// of the input's size. The small inputs are the files in tests/hostile; the large ones are made
// here. Each run gets a fresh directory laid out as the program expects (data/data.csv beside
// run/, the working directory), standard input at its end, the recording gnuplot stand-in first
// in PATH and a DISPLAY set. Of a run that gets past the solver only the standard output up to
// and including "Solution is: " is compared: what follows belongs to the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

constexpr std::size_t ten_mb = 10 * 1024 * 1024;

// What a run of the program left.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
    long peak_kb = 0; // the peak resident size of the program, in KiB
};

// A fresh directory under /tmp with data/ and run/ in it, removed with its contents at the end.
class Workspace {
public:
    Workspace() {
        char name[] = "/tmp/hidden_lines_hostileXXXXXX";
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        root_ = name;
        fs::create_directory(root_ / "data");
        fs::create_directory(root_ / "run");
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    fs::path data_csv() const { return root_ / "data" / "data.csv"; }
    fs::path run_dir() const { return root_ / "run"; }
    fs::path file(const char *name) const { return root_ / name; }

private:
    fs::path root_;
};

std::string read_all(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The environment of the program: this one, with the stand-in first in PATH, a DISPLAY, and
// no log directory for the stand-in, which then only reads what it is sent.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string e = *entry;
        if (e.rfind("PATH=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 &&
            e.rfind("GNUPLOT_STANDIN_DIR=", 0) != 0) {
            env.push_back(e);
        }
    }
    const char *path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + STANDIN_DIR + ":" + (path != nullptr ? path : ""));
    env.push_back("DISPLAY=:99");
    return env;
}

// Runs the program in the workspace, its standard output going to `out_path` (a file of the
// workspace when empty).
Outcome run_program(const Workspace &space, const std::string &out_path = "") {
    const std::string out_file = out_path.empty() ? space.file("stdout").string() : out_path;
    const std::string err_file = space.file("stderr").string();
    std::vector<std::string> env = child_environment();
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char program[] = PROGRAM;
    char *argv[] = {program, nullptr};

    // The peak that wait4 gives counts the resident pages of the forked copy of this process
    // before the program replaces it: memory this process has freed goes back to the system
    // first, so that only the program's own use is measured.
    malloc_trim(0);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(space.run_dir().c_str()) != 0) {
            _exit(126);
        }
        execve(program, argv, envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for the program");
        }
    }
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_kb = usage.ru_maxrss;
    if (out_path.empty()) {
        run.out = read_all(out_file);
    }
    run.err = read_all(err_file);
    return run;
}

// The standard output of a run that reads the lines given (each a printed text line), sorts
// them and solves them, up to and including "Solution is: ".
std::string solved(const std::vector<std::string> &sorted) {
    std::string out = "Constructing Problem...\n\n"
                      "---------------Sorted Lines by slope:---------------\n";
    for (const std::string &line : sorted) {
        out += line + "\n";
    }
    return out + "-----------------------------------------------------\n\n"
                 "Generating Solution.\n\nSolution is: \n";
}

// The whole standard output of a run that stops at an error of the input file.
std::string rejected(const std::string &message) {
    return "Constructing Problem...\n\nError in CSV file: " + message +
           " Please correct the CSV file and try again.\n";
}

// A run's standard output cut after the "Solution is: " line, where there is one.
std::string up_to_solution(const std::string &out) {
    const std::string mark = "\nSolution is: \n";
    const std::size_t at = out.find(mark);
    return at == std::string::npos ? out : out.substr(0, at + mark.size());
}

// One hostile input: how the data file is laid out, and what the program must do with it.
struct Hostile {
    enum Kind { bytes, directory } kind = bytes;
    std::string content;  // the data file's bytes
    std::string expected; // as solved() or rejected() give it
    int status = 0;
};

Hostile fixture(const char *name, std::string expected, int status) {
    return {Hostile::bytes, read_all(fs::path(HOSTILE_DIR) / name), std::move(expected), status};
}

// A million lines, slopes -500 to 499 repeating, intercepts scattered: of each slope the line
// with the greatest intercept stays, the first of them on a tie.
Hostile million_lines() {
    constexpr int count = 1000000;
    constexpr int slopes = 1000;
    Hostile h;
    h.content = "slope,ycept\n";
    h.content.reserve(12 * count);
    std::map<int, std::pair<int, int>> best; // slope -> (intercept, id)
    for (int i = 0; i < count; ++i) {
        const int slope = i % slopes - slopes / 2;
        const int ycept = static_cast<int>((static_cast<long long>(i) * 7919) % 100003) - 50000;
        h.content += std::to_string(slope) + "," + std::to_string(ycept) + "\n";
        auto found = best.find(slope);
        if (found == best.end() || ycept > found->second.first) {
            best[slope] = {ycept, i + 1};
        }
    }
    std::vector<std::string> sorted;
    for (const auto &[slope, kept] : best) {
        sorted.push_back("Line " + std::to_string(kept.second) + " has slope " +
                         std::to_string(slope) + " and a y-intercept of " +
                         std::to_string(kept.first));
    }
    h.expected = solved(sorted);
    return h;
}

std::string repeated(const std::string &unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

const std::string forty_x(40, 'x');

const std::map<std::string, std::function<Hostile()>> hostile_cases = {
    {"nul_in_a_piece",
     [] { return fixture("nul_piece.csv", rejected("\"\0x\" on line 3 is not a number."s), 255); }},
    {"nul_in_the_header_and_after_a_number",
     [] {
         return fixture("nul_after_number.csv",
                        solved({"Line 1 has slope 1 and a y-intercept of 5",
                                "Line 2 has slope 2 and a y-intercept of 3"}),
                        0);
     }},
    {"too_large",
     [] {
         return fixture("too_large.csv",
                        rejected("\"1e400\" on line 2 is out of the range of a double."), 255);
     }},
    {"too_small",
     [] {
         return fixture("too_small.csv",
                        rejected("\"1e-400\" on line 2 is out of the range of a double."), 255);
     }},
    {"minus_nan_slope",
     [] {
         return fixture("minus_nan_slope.csv", rejected("the slope on line 3 is not a number."),
                        255);
     }},
    {"infinities_nans_hexadecimal_signs_and_blanks",
     [] {
         return fixture("strtod_forms.csv",
                        solved({"Line 2 has slope -inf and a y-intercept of -nan",
                                "Line 4 has slope -0 and a y-intercept of 8",
                                "Line 5 has slope 5 and a y-intercept of 7",
                                "Line 6 has slope 7 and a y-intercept of 7",
                                "Line 3 has slope 8 and a y-intercept of -0",
                                "Line 1 has slope inf and a y-intercept of nan"}),
                        0);
     }},
    {"header_only", [] { return fixture("header_only.csv", solved({}), 0); }},
    {"no_line_feed", [] { return fixture("no_line_feed.csv", solved({}), 0); }},
    {"data_file_is_a_directory",
     [] {
         return Hostile{Hostile::directory, "", solved({}), 0};
     }},
    {"only_commas_and_line_ends_10mb",
     [] {
         return Hostile{Hostile::bytes, "slope,ycept\n" + repeated(",,\n,\r\n", ten_mb), solved({}),
                        0};
     }},
    {"one_piece_of_10mb_no_number",
     [] {
         return Hostile{Hostile::bytes, "slope,ycept\n1," + std::string(ten_mb, 'x') + "\n",
                        rejected("\"" + forty_x + "...\" on line 2 is not a number."), 255};
     }},
    {"one_piece_of_10mb_digits",
     [] {
         return Hostile{Hostile::bytes, "slope,ycept\n0." + std::string(ten_mb, '3') + ",1\n",
                        solved({"Line 1 has slope 0.333333 and a y-intercept of 1"}), 0};
     }},
    {"million_lines_repeating_slopes", million_lines},
};

// Peak resident size of the program when it reads no file at all, in bytes.
long baseline_bytes() {
    static const long baseline = [] {
        Workspace space;
        return run_program(space).peak_kb * 1024;
    }();
    return baseline;
}

class HostileInput : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileInput, EndsAsExpectedWithinMemory) {
    [[maybe_unused]] const long baseline = baseline_bytes();
    Hostile h = hostile_cases.at(GetParam())();
    [[maybe_unused]] const long input = static_cast<long>(h.content.size());
    Workspace space;
    if (h.kind == Hostile::directory) {
        fs::create_directory(space.data_csv());
    } else {
        write_all(space.data_csv(), h.content);
    }
    std::string().swap(h.content);
    const Outcome run = run_program(space);
    EXPECT_EQ(h.status, run.status) << run.err;
    EXPECT_EQ(h.expected, h.status == 0 ? up_to_solution(run.out) : run.out);

#ifndef PROGRAM_SANITIZED
    // The input is held once as text and once as lines; a few copies of the lines and the
    // allocator's slack stay well within eight times its size. A sanitized program keeps freed
    // memory in quarantine, so there the bound says nothing.
    const long allowed = baseline + 8 * input + 4 * 1024 * 1024;
    EXPECT_LE(run.peak_kb * 1024, allowed)
        << "peak " << run.peak_kb << " KiB for an input of " << input / 1024 << " KiB";
#endif
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto &entry : hostile_cases) {
        names.push_back(entry.first);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(case_names()),
                         [](const auto &info) { return info.param; });

// Output that cannot be written is a failure, not a normal run: the program must not end with
// status 0 when nothing it printed arrived.
TEST(HostileOutput, FullStandardOutputIsAFailure) {
    Workspace space;
    write_all(space.data_csv(), "slope,ycept\n1,0,\n-1,2\n");
    const Outcome run = run_program(space, "/dev/full");
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(0u, run.err.rfind("Error: cannot write to standard output", 0)) << run.err;
}

} // namespace
