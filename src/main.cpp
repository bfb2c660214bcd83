#include "HiddenLines.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <vector>

// Reads the problem, solves it and reports the solution. A failure that nothing else handled
// ends the run with its message on standard error and status 1. A gnuplot that has ended must
// not end the run with it, so writes into its pipe fail quietly instead of raising SIGPIPE.
int main() {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        print_line("Constructing Problem...\n");
        HL problem;
        print_line("");
        print_line("Generating Solution.\n");
        std::vector<Line> lines = problem.get_lines();
        const std::vector<Line> solution = problem.gen_sol(lines);
        print_line("Solution is: ");
        problem.print_sol(solution);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return 1;
    }
}
