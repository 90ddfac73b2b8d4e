// SPDX-License-Identifier: MIT
//
// Checks that absval shows its whole prompt before it waits for the number.
//
//   prompt_before_read [--reader-goes-away] <command> [args...]
//
// Runs the command with pipes on standard input and output, reads the 48 bytes
// of the prompt while standard input is still open and empty, and only then
// types "-8" and Enter. A program that waits for input before its prompt has
// reached the pipe never shows the prompt here, and the check fails after a
// generous grace period instead of hanging. Exits 0 when the prompt came first
// and the program then answered -8 and ended with status 0.
//
// With --reader-goes-away, the reader closes its end of the pipe once it has
// read the prompt, and only then types the answer. The program is started
// with SIGPIPE ignored, as some parents leave it, so its answer cannot be
// written and it must say so: it has to end with status 1, not 0 and not
// by a signal.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "expected_texts.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string& prompt = expected::prompt;

// Long enough for a slow launcher (valgrind) to start the program.
constexpr int grace_ms = 60'000;

int fail(const char* what)
{
    std::fprintf(stderr, "prompt_before_read: %s\n", what);
    return 1;
}

// The program, started with pipes for its standard input and output.
struct Child {
    pid_t pid = 0;
    int input = -1;   // what the program reads
    int output = -1;  // what it writes

    void kill_and_wait() const
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Starts the command; returns 0, or the error number that stopped it.
int start(char** command, Child& child)
{
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
        return errno;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    const int spawned = posix_spawnp(&child.pid, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    child.input = to_child[1];
    child.output = from_child[0];
    return spawned;
}

// Reads the prompt while the program's standard input stays open and
// empty; returns what was wrong, or nullptr.
const char* read_prompt(const Child& child)
{
    std::string seen;
    while (seen.size() < prompt.size()) {
        pollfd ready{child.output, POLLIN, 0};
        const int polled = poll(&ready, 1, grace_ms);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            child.kill_and_wait();
            return "the program waited for input before its whole prompt was shown";
        }
        char buffer[256];
        const ssize_t got = read(child.output, buffer, prompt.size() - seen.size());
        if (got <= 0) {
            waitpid(child.pid, nullptr, 0);
            return "the program ended before its whole prompt was shown";
        }
        seen.append(buffer, static_cast<size_t>(got));
    }
    if (seen != prompt) {
        child.kill_and_wait();
        return "the first 48 bytes are not the prompt";
    }
    return nullptr;
}

// The reader has gone: the program, which cannot write its answer, must end
// with status 1, not 0 and not by a signal.
int expect_failed_write(const Child& child)
{
    int status = 0;
    if (waitpid(child.pid, &status, 0) != child.pid) {
        return fail(std::strerror(errno));
    }
    if (WIFSIGNALED(status)) {
        return fail("the program was ended by a signal although SIGPIPE was ignored");
    }
    if (WEXITSTATUS(status) != 1) {
        return fail("the program did not end with status 1 when its answer could not be written");
    }
    return 0;
}

// The rest of the output must be the answer to -8, and the status 0.
int expect_answer(const Child& child)
{
    std::string seen = prompt;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(child.output, buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    if (waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail("the program did not end with status 0 after the answer");
    }
    if (seen != expected::output(-8)) {
        return fail("the answer to -8 is not the expected line");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool reader_goes_away = argc > 1 && std::strcmp(argv[1], "--reader-goes-away") == 0;
    if (reader_goes_away) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        return fail("usage: prompt_before_read [--reader-goes-away] <command> [args...]");
    }
    // Ignored here, and so in the program too: an ignored signal stays
    // ignored across exec.
    std::signal(SIGPIPE, SIG_IGN);

    Child child;
    if (const int error = start(argv + 1, child); error != 0) {
        return fail(std::strerror(error));
    }
    if (const char* wrong = read_prompt(child); wrong != nullptr) {
        return fail(wrong);
    }
    if (reader_goes_away) {
        close(child.output);
    }

    // Now answer it, and let the program finish.
    const char answer[] = "-8\n";
    if (write(child.input, answer, sizeof answer - 1) != static_cast<ssize_t>(sizeof answer - 1)) {
        return fail(std::strerror(errno));
    }
    close(child.input);
    return reader_goes_away ? expect_failed_write(child) : expect_answer(child);
}
