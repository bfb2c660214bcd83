#ifndef HIDDEN_LINES_THREADS_H
#define HIDDEN_LINES_THREADS_H

#include <optional>
#include <string_view>

// The most threads that HIDDEN_LINES_THREADS can ask for; more are taken as this many.
constexpr unsigned max_solver_threads = 1024;

// The threads that a value of HIDDEN_LINES_THREADS asks for: a whole number in decimal, 0
// standing for one thread per core; nothing for any other text.
std::optional<unsigned> threads_of(std::string_view value);

// The threads that the solver is to run on, as HIDDEN_LINES_THREADS asks, 0 for one per core
// when it is unset or empty. A value that asks for none gives one warning on standard error,
// the first time it is read, and 0.
unsigned solver_threads();

#endif
