/*
 * Runs the program under test once in a child process and collects its exit status, peak memory
 * and output. A Workspace owns a fresh temporary directory tree and deletes it when destroyed, so
 * it must outlive the run and any later look at files in it. The run builds the environment and
 * argument arrays, forks, redirects the three standard streams to files, and reads the captured
 * files back only after the child has ended.
 */
#include "program_runner.h"

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The environment of the program: this one without PATH, DISPLAY and the stand-in's log
// directory (so that the stand-in only reads what it is sent), then PATH and DISPLAY as the
// surroundings give them.
std::vector<std::string> child_environment(Surroundings surroundings) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string e = *entry;
        if (e.rfind("PATH=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 &&
            e.rfind("GNUPLOT_STANDIN_DIR=", 0) != 0) {
            env.push_back(e);
        }
    }
    // A bare run gets no DISPLAY at all, and a PATH on which no command can be found.
    if (surroundings == Surroundings::bare) {
        env.push_back("PATH=/nonexistent");
        return env;
    }
    const char *path = std::getenv("PATH");
    // STANDIN_DIR goes first, so a command in it hides one of the same name further along PATH.
    env.push_back(std::string("PATH=") + STANDIN_DIR + ":" + (path != nullptr ? path : ""));
    env.push_back("DISPLAY=:99");
    return env;
}

} // namespace

Workspace::Workspace() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/hidden_lines_runXXXXXX";
    if (mkdtemp(name) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    root_ = name;
    fs::create_directory(root_ / "data");
    fs::create_directory(root_ / "run");
}

Workspace::~Workspace() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Outcome run_program(const Workspace &space, const Invocation &invocation) {
    const std::string out_file =
        invocation.stdout_path.empty() ? space.file("stdout").string() : invocation.stdout_path;
    const std::string err_file = space.file("stderr").string();
    std::vector<std::string> env = child_environment(invocation.surroundings);
    for (const std::string &variable : invocation.environment) {
        // The name keeps its '=', so "A=1" replaces "A=0" but leaves "AB=2" alone. Each entry must
        // contain '=': without one, npos + 1 wraps to 0 and the empty prefix matches every
        // variable.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &e) { return e.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(variable);
    }
    // These pointers refer into the strings of env, which must not change from here until execve.
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = invocation.args;
    args.insert(args.begin(), PROGRAM);
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // The peak that wait4 gives counts the resident pages of the forked copy of this process
    // before the program replaces it: memory this process has freed goes back to the system
    // first, so that only the program's own use is measured.
    malloc_trim(0);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        // The files are opened before chdir, so relative paths still refer to the caller's
        // directory.
        const int in = open(invocation.stdin_path.c_str(), O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(space.run_dir().c_str()) != 0) {
            // 126 reports a failed setup and 127 a failed execve; the program could also return
            // either itself.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, which is then simply repeated.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for the program");
        }
    }
    Outcome outcome;
    // Death by a signal is reported as shells do: signal 11 gives 139.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.peak_kb = usage.ru_maxrss;
    // With a stdout_path given, out is left unfilled and the output stays in that file.
    if (invocation.stdout_path.empty()) {
        outcome.out = read_all(out_file);
    }
    outcome.err = read_all(err_file);
    return outcome;
}
