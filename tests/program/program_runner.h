#ifndef HIDDEN_LINES_TESTS_PROGRAM_RUNNER_H
#define HIDDEN_LINES_TESTS_PROGRAM_RUNNER_H

#include <filesystem>
#include <string>
#include <vector>

// What a run of the program left.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
    long peak_kb = 0; // the peak resident size of the program, in KiB
};

// A fresh directory under /tmp with data/ and run/ in it, removed with its contents at the end:
// the program runs in run/, so that ../data/data.csv is its default input.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    std::filesystem::path data_csv() const { return root_ / "data" / "data.csv"; }
    std::filesystem::path run_dir() const { return root_ / "run"; }
    std::filesystem::path file(const std::string &name) const { return root_ / name; }

private:
    std::filesystem::path root_;
};

// The surroundings of a run.
enum class Surroundings {
    standin, // the recording gnuplot stand-in first in PATH (recording nothing) and a DISPLAY
    bare,    // no DISPLAY and no gnuplot anywhere in PATH
};

// One run of the program in the workspace's run/ directory.
struct Invocation {
    std::vector<std::string> args;
    std::string stdin_path = "/dev/null";
    std::string stdout_path; // empty: a file of the workspace, read into Outcome::out
    Surroundings surroundings = Surroundings::standin;
    std::vector<std::string> environment; // NAME=VALUE, in place of the variable of that name
};

std::string read_all(const std::filesystem::path &path);
void write_all(const std::filesystem::path &path, const std::string &bytes);

// Runs the program and waits for it to end.
Outcome run_program(const Workspace &space, const Invocation &invocation);

#endif
