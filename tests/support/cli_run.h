// Shared rig for the tests that run kestrom-cli as a user would: the real
// program (KESTROM_CLI_BIN, in an ARM build its run script) started with
// the given arguments and KESTROM_ROOT as the test sets it, its standard
// output (watched while it runs, if the test wants) and standard error
// caught apart, and its exit status.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace clirun {

// One run: exit status (-1 when it did not exit by itself) and what it
// wrote on each stream.
struct CliRun {
    int32_t status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::string bytes;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    for (int c; (c = fgetc(in)) != EOF;) bytes += static_cast<char>(c);
    fclose(in);
    return bytes;
}

// The first line of a text, without its line feed.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Called with standard output so far each time more of it arrives, and
// about every tenth of a second while none does: lets a test act while the
// program runs.
using Watch = std::function<void(const std::string& outSoFar)>;

// Reads the program's standard output until it closes it.
inline std::string drain(int fd, const Watch& watch) {
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) {
            if (watch) watch(out);
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return out;
        out.append(buffer, static_cast<size_t>(got));
        if (watch) watch(out);
    }
}

// The process of the run under way, while a Watch is called: lets a test
// send it a signal.
inline pid_t runningPid = -1;

// Runs kestrom-cli with `args` in this process's environment, but with
// KESTROM_ROOT set to `root` (null: unset); standard input is empty,
// standard output a pipe (as when it is piped into another program),
// standard error a file in a scratch folder.
inline CliRun runCli(const std::vector<std::string>& args, const char* root,
                     const Watch& watch = nullptr) {
    std::vector<char*> argv = {const_cast<char*>(KESTROM_CLI_BIN)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string rootSetting = root != nullptr ? std::string("KESTROM_ROOT=") + root : "";
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; e++)
        if (strncmp(*e, "KESTROM_ROOT=", 13) != 0) env.push_back(*e);
    if (root != nullptr) env.push_back(const_cast<char*>(rootSetting.c_str()));
    env.push_back(nullptr);

    char folder[] = "/tmp/kestrom_cli_run_XXXXXX";
    int outPipe[2];
    CliRun run;
    if (mkdtemp(folder) == nullptr || pipe(outPipe) != 0) {
        ADD_FAILURE() << "no scratch folder or pipe";
        return run;
    }
    const std::string errPath = std::string(folder) + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(spawned);
    } else {
        runningPid = pid;
        run.out = drain(outPipe[0], watch);
        runningPid = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        run.err = slurp(errPath);
    }
    close(outPipe[0]);
    unlink(errPath.c_str());
    rmdir(folder);
    return run;
}

}  // namespace clirun
