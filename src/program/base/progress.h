// The status line of a long run on standard error.
#ifndef HIDDEN_LINES_PROGRESS_H
#define HIDDEN_LINES_PROGRESS_H

#include <cstddef>
#include <string>

// What a long run is doing, on one status line of standard error that is drawn at once, rewritten
// in place at each stage and four times a second, and cleared at the end: the stage and the
// seconds it has taken. Shown
// only when standard error is a terminal, never on standard output; text written to standard
// output goes through a Quiet, so that on a shared terminal the status line stays below it.
namespace progress {

// The input size from which a run counts as long: about a million lines.
constexpr std::size_t long_input_bytes = std::size_t(32) << 20;
// The lines from which drawing them counts as long, however short their input.
constexpr std::size_t long_drawing_lines = 1000000;

// The size of the input file of the path ("-": standard input), or 0 when it is not known,
// as for a pipe.
std::size_t input_bytes(const std::string &path);

// Starts the status line when the run is long and standard error is a terminal; a second call
// does nothing.
void start_if(bool long_run);

// Names what the run does from now on.
void stage(const char *what);

// Clears the status line and stops rewriting it.
void finish();

// While one lives, the status line is off the terminal and is not rewritten: standard output
// can be written without the two mixing. It comes back at its next rewrite.
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    bool held_;
};

} // namespace progress

#endif
