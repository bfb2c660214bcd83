// Ending the run on a signal or a closed standard output, cleaning up first.
#ifndef HIDDEN_LINES_INTERRUPTION_H
#define HIDDEN_LINES_INTERRUPTION_H

#include <stdexcept>
#include <string>

// Ends the run at once as the signal ends a process, after cleaning up: every gnuplot is ended
// and the temporary file being drawn, if any, is removed. Safe to call from a signal handler.
[[noreturn]] void end_run_by_signal(int signal) noexcept;

// The error of a write to the place named that failed, with the reason errno holds: "cannot
// write NAME: REASON", and for a full disk (or quota) the same words wherever it happens.
std::runtime_error cannot_write(const std::string &name);

// For a write to standard output that failed: a reader that has closed the pipe (EPIPE) ends
// the run quietly as SIGPIPE would, status 141; any other failure throws cannot_write("to
// standard output").
[[noreturn]] void standard_output_failed();

// While one lives, SIGINT, SIGTERM and SIGHUP end the run through end_run_by_signal, which
// ends every gnuplot and then removes the file named, if any; before and after, those signals
// do what they did.
class RemovedOnSignals {
public:
    explicit RemovedOnSignals(const std::string &path = std::string());
    ~RemovedOnSignals();
    RemovedOnSignals(const RemovedOnSignals &) = delete;
    RemovedOnSignals &operator=(const RemovedOnSignals &) = delete;
};

#endif
