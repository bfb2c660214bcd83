#ifndef HIDDEN_LINES_PROGRESS_H
#define HIDDEN_LINES_PROGRESS_H

#include <cstddef>
#include <string>

// What a long run is doing, on one status line of standard error that is rewritten in place
// four times a second and cleared at the end: the stage and the seconds it has taken. Shown
// only when standard error is a terminal that standard output does not write to as well
// (there the printed text shows the progress); never on standard output.
namespace progress {

// The input size from which a run counts as long: about a million lines.
constexpr std::size_t long_input_bytes = std::size_t(32) << 20;

// The size of the input file of the path ("-": standard input), or 0 when it is not known,
// as for a pipe.
std::size_t input_bytes(const std::string &path);

// Starts the status line when the run is long and standard error is such a terminal; a second
// call does nothing.
void start_if(bool long_run);

// Names what the run does from now on.
void stage(const char *what);

// Clears the status line and stops rewriting it.
void finish();

} // namespace progress

#endif
