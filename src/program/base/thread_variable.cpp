// Reading the thread count from HIDDEN_LINES_THREADS.
#include "base/thread_variable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

unsigned threads_from_environment() {
    const char *text = std::getenv("HIDDEN_LINES_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // strtoul alone would take leading spaces and signs, and would wrap "-1" to a huge value that
    // the cap turns into 1024; asking for a digit first keeps these out.
    if (*text >= '0' && *text <= '9') {
        char *end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 10);
        // Refuses "4x", an overflow and "0"; "5000" gives 1024.
        if (*end == '\0' && errno == 0 && value >= 1) {
            return value < 1024 ? static_cast<unsigned>(value) : 1024;
        }
    }
    std::fputs("Warning: HIDDEN_LINES_THREADS is not a whole number from 1 on; solving on one "
               "thread per core\n",
               stderr);
    return 0;
}
