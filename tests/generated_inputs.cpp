// SPDX-License-Identifier: MIT
//
// Runs absval on a few hundred generated inputs and checks every answer
// against a model of what one formatted read of an int takes from its input.
//
//   generated_inputs <part> <parts> <command> [args...]
//
// Checks the cases whose number leaves the remainder <part> when divided by
// <parts>, so that several parts can run side by side; every part generates
// the same sequence.
// The inputs are built from white space, signs, digits, letters, NUL and high
// bytes, and numbers at and beyond the 32-bit limits, by a generator with a
// fixed seed, so a failure names a case that replays the same way every time.
// The command is run once for each input, with the input as its standard
// input (a file made in $TMPDIR, or /tmp); its output must be exactly the
// prompt and the answer line for the number the model reads, and its exit
// status 0. (A run that never ends is ended by CTest's time limit.)

#include "expected_texts.hpp"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::uint32_t seed = 20261215;
constexpr int cases = 300;

// The model: white space (as the classic "C" locale has it) is skipped, an
// optional sign is taken, then decimal digits. No digit at all reads as 0; a
// value beyond the 32-bit range reads as the nearest limit.
long long model(const std::string& input)
{
    size_t i = 0;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < input.size() && space(input[i])) {
        ++i;
    }
    bool negative = false;
    if (i < input.size() && (input[i] == '+' || input[i] == '-')) {
        negative = input[i] == '-';
        ++i;
    }
    if (i == input.size() || !digit(input[i])) {
        return 0;
    }
    long long magnitude = 0;
    for (; i < input.size() && digit(input[i]); ++i) {
        magnitude = magnitude * 10 + (input[i] - '0');
        if (magnitude > 1LL << 40) {
            magnitude = 1LL << 40;  // far beyond any int; stays put from here
        }
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return value;
}

// The generator: one input a call, from a fixed-seed Mersenne Twister, whose
// output sequence the C++ standard fixes (its distributions it does not, so
// none is used).
class Inputs {
public:
    std::string next()
    {
        std::string input;
        switch (below(4)) {
        case 0:  // bytes of every kind, in any order
            for (auto n = below(9); n > 0; --n) {
                input += any_byte();
            }
            break;
        default:  // something shaped like a number, with noise around it
            for (auto n = below(4); n > 0; --n) {
                input += pick(" \t\n\v\f\r");
            }
            if (below(2) == 0) {
                input += pick("+-");
            }
            if (below(8) == 0) {
                input += pick("+- ");
            }
            input += below(3) == 0 ? near_limit() : digits();
            for (auto n = below(4); n > 0; --n) {
                input += any_byte();
            }
            break;
        }
        return input;
    }

private:
    std::mt19937 random_{seed};

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_()) % n; }

    char pick(const std::string& from) { return from[below(static_cast<std::uint32_t>(from.size()))]; }

    char any_byte()
    {
        static const std::string bytes = std::string(" \t\n\v\f\r+-0123456789axeZ") + '\0'
            + "\x80\xA0\xC0\xFF";
        return pick(bytes);
    }

    std::string digits()
    {
        std::string out;
        for (auto n = 1 + below(10); n > 0; --n) {
            out += static_cast<char>('0' + below(10));
        }
        return out;
    }

    std::string near_limit()
    {
        static const std::vector<std::string> numbers = {
            "2147483647", "2147483648", "2147483646", "2147483649", "4294967295",
            "4294967296", "9223372036854775807", "9223372036854775808",
            "18446744073709551616", "99999999999999999999999999"};
        return std::string(below(3), '0') + numbers[below(static_cast<std::uint32_t>(numbers.size()))];
    }
};

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

struct Run {
    std::string output;
    int status = -1;
};

// Runs the command with `input` as its standard input, and collects what it
// writes to standard output and how it ends.
Run run(char** command, const std::string& input)
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp")
        + "/absval-input-XXXXXX";
    const int file = mkstemp(path.data());
    if (file < 0 || write(file, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        std::perror("generated_inputs: cannot write the input");
        std::exit(2);
    }
    lseek(file, 0, SEEK_SET);
    unlink(path.c_str());

    int out[2];
    if (pipe(out) != 0) {
        std::perror("generated_inputs: pipe");
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: %s\n", command[0], std::strerror(spawned));
        std::exit(2);
    }
    close(file);
    close(out[1]);

    // Read until the program closes its output.
    Run result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: generated_inputs <part> <parts> <command> [args...]\n");
        return 2;
    }
    const int part = std::atoi(argv[1]);
    const int parts = std::atoi(argv[2]);
    if (parts < 1 || part < 0 || part >= parts) {
        std::fprintf(stderr, "generated_inputs: part must be from 0 to parts - 1\n");
        return 2;
    }
    Inputs inputs;
    int checked = 0;
    int failures = 0;
    for (int index = 0; index < cases; ++index) {
        const std::string input = inputs.next();
        if (index % parts != part) {
            continue;
        }
        ++checked;
        const long long shown = model(input);
        const Run got = run(argv + 3, input);
        if (got.status != 0 || got.output != expected::output(shown)) {
            ++failures;
            std::fprintf(stderr,
                         "case %d (seed %u), input \"%s\": expected %lld, status 0\n"
                         "  expected: %s\n  actual:   %s (status %d)\n",
                         index, static_cast<unsigned>(seed), escaped(input).c_str(), shown,
                         escaped(expected::output(shown)).c_str(), escaped(got.output).c_str(),
                         got.status);
        }
    }
    std::printf("%d generated inputs, %d failed\n", checked, failures);
    return failures == 0 ? 0 : 1;
}
