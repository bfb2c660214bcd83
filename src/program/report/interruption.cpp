// The signal handling of the run and the cleanup it does: gnuplots ended, files removed.
#include "report/interruption.h"
#include "gnuplot_interface.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <climits>
#include <unistd.h>

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The file to remove when a signal ends the run; empty while there is none. Written only while
// the signals that read it are held back.
char file_to_remove[PATH_MAX + 1];

// What the ending signals did before a RemovedOnSignals took them.
struct sigaction before[3];

// Runs for an ending signal.
void on_ending_signal(int signal) {
    end_run_by_signal(signal);
}

// Holds back or lets through the ending signals on this thread.
void hold_ending_signals(int how) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : ending_signals) {
        sigaddset(&ending, signal);
    }
    sigprocmask(how, &ending, nullptr);
}

} // namespace

void end_run_by_signal(int signal) noexcept {
    Gnuplot::end_all_at_once();
    if (file_to_remove[0] != '\0') {
        unlink(file_to_remove);
    }
    struct sigaction as_default {};
    as_default.sa_handler = SIG_DFL;
    sigaction(signal, &as_default, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

std::runtime_error cannot_write(const std::string &name) {
    const bool full = errno == ENOSPC || errno == EDQUOT;
    return std::runtime_error("cannot write " + name + ": " + std::strerror(errno) +
                              (full ? " (the disk is full)" : ""));
}

void standard_output_failed() {
    if (errno == EPIPE) {
        end_run_by_signal(SIGPIPE);
    }
    throw cannot_write("to standard output");
}

RemovedOnSignals::RemovedOnSignals(const std::string &path) {
    hold_ending_signals(SIG_BLOCK);
    path.copy(file_to_remove, PATH_MAX);
    file_to_remove[std::min<std::size_t>(path.size(), PATH_MAX)] = '\0';
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    sigfillset(&ending.sa_mask);
    for (std::size_t i = 0; i < 3; ++i) {
        sigaction(ending_signals[i], nullptr, &before[i]);
        // A signal that the run was started to ignore, as under nohup, stays ignored.
        if (before[i].sa_handler != SIG_IGN) {
            sigaction(ending_signals[i], &ending, nullptr);
        }
    }
    hold_ending_signals(SIG_UNBLOCK);
}

RemovedOnSignals::~RemovedOnSignals() {
    hold_ending_signals(SIG_BLOCK);
    for (std::size_t i = 0; i < 3; ++i) {
        sigaction(ending_signals[i], &before[i], nullptr);
    }
    file_to_remove[0] = '\0';
    hold_ending_signals(SIG_UNBLOCK);
}
