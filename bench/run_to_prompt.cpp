// Runs a program as a user does who presses ENTER as soon as it asks: the program's standard
// output goes to a file, and a line feed is written to its standard input right after it has
// printed "Press ENTER to continue...". Prints the wall times from the start to the prompt and
// to the program's end, in nanoseconds (-1 for a prompt that never came), and ends with the
// program's exit status. Usage: hl_run_to_prompt OUTPUT PROGRAM [ARGUMENT...]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::string_view prompt = "Press ENTER to continue...\n";

using Clock = std::chrono::steady_clock;

// Nanoseconds from the start to now.
long long since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Starts the program with its standard input and output on the two pipe ends given.
pid_t spawn(char **argv, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The exit status of an ended process, or 128 + the signal that ended it.
int status_of(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT PROGRAM [ARGUMENT...]\n", argv[0]);
        return EXIT_FAILURE;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::FILE *output = std::fopen(argv[1], "wb");
    int to_program[2];
    int from_program[2];
    if (output == nullptr || pipe2(to_program, O_CLOEXEC) != 0 ||
        pipe2(from_program, O_CLOEXEC) != 0) {
        std::perror("hl_run_to_prompt");
        return EXIT_FAILURE;
    }
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(argv + 2, to_program[0], from_program[1]);
    if (pid < 0) {
        std::perror("hl_run_to_prompt: cannot start the program");
        return EXIT_FAILURE;
    }
    close(to_program[0]);
    close(from_program[1]);

    long long to_prompt = -1;
    std::string tail;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(from_program[0], buffer, sizeof buffer)) > 0;) {
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), output);
        if (to_prompt >= 0) {
            continue;
        }
        tail.append(buffer, static_cast<std::size_t>(n));
        if (tail.size() > prompt.size()) {
            tail.erase(0, tail.size() - prompt.size());
        }
        if (tail == prompt) {
            to_prompt = since(start);
            (void)!write(to_program[1], "\n", 1);
            close(to_program[1]);
        }
    }
    const int status = status_of(pid);
    const long long to_end = since(start);
    std::fclose(output);
    std::printf("%lld %lld\n", to_prompt, to_end);
    return status;
}
