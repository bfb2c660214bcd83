/*
 * Parses the variable strictly and keeps the answer for the whole run: solver_threads calls
 * read_solver_threads once, which leaves the parsing to threads_of and falls back to 0.
 */
#include "threads.h"
#include "loader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads the variable and tells a bad value.
unsigned read_solver_threads() {
    const char *value = std::getenv("HIDDEN_LINES_THREADS");
    if (value == nullptr || *value == '\0') {
        return 0;
    }
    const std::optional<unsigned> threads = threads_of(value);
    if (!threads) {
        const std::string warning = "Warning: HIDDEN_LINES_THREADS=" + escaped(value) +
                                    " is not a whole number; one thread per core is used\n";
        std::fwrite(warning.data(), 1, warning.size(), stderr);
        return 0;
    }
    return *threads;
}

} // namespace

std::optional<unsigned> threads_of(std::string_view value) {
    // Twelve digits fit an unsigned long long, so stoull below cannot throw; "5000" passes and is
    // then cut to 1024.
    if (value.empty() || value.size() > 12 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long long threads = std::stoull(std::string(value));
    return static_cast<unsigned>(std::min<unsigned long long>(threads, max_solver_threads));
}

unsigned solver_threads() {
    // Initialised on the first call only, so a later change to the environment goes unseen.
    static const unsigned threads = read_solver_threads();
    return threads;
}
