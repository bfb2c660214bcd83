// The thread count that HIDDEN_LINES_THREADS asks for.
#ifndef HIDDEN_LINES_THREAD_VARIABLE_H
#define HIDDEN_LINES_THREAD_VARIABLE_H

// The number of threads the run solves on, as HIDDEN_LINES_THREADS asks: a whole number from 1
// on (at most 1024), or 0, one per core, when it is unset or empty. Any other value gives one
// warning on standard error, and one thread per core.
unsigned threads_from_environment();

#endif
