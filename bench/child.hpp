// Comparisons with other programs: a child run to its end with its output thrown away, timed by
// the kernel's own accounting of its CPU (user + system from wait4), and the ratio of our figure
// to the other program's, printed when the benchmarks are done.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

extern char** environ;

namespace vornelok::bench {

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The child's CPU seconds; nullopt when it could not start or did not exit with 0.
inline std::optional<double> child_cpu(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// This process's CPU seconds so far, all threads included, to set beside a child's.
inline double own_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds per iteration by figure name, filled by the benchmarks that take part in a ratio.
inline std::map<std::string, double>& figures() {
    static std::map<std::string, double> all;
    return all;
}

// Runs the child once an iteration, each iteration's time its CPU time (the benchmark uses
// manual time), and records the figure `name`.
inline void time_child(benchmark::State& state, const std::vector<std::string>& argv, const std::string& name) {
    double total = 0;
    for (auto _ : state) {
        auto cpu = child_cpu(argv);
        if (!cpu) {
            state.SkipWithError(fmt::format("{} failed", argv.front()).c_str());
            break;
        }
        state.SetIterationTime(*cpu);
        total += *cpu;
    }
    figures()[name] = total / double(state.iterations());
}

// "ours / theirs" of two recorded figures, when both were measured.
inline void print_ratio(const std::string& ours, const std::string& theirs) {
    auto a = figures().find(ours), b = figures().find(theirs);
    if (a == figures().end() || b == figures().end() || b->second <= 0) return;
    fmt::print("{} / {} (CPU per run): {:.1f} ms / {:.1f} ms = {:.2f}\n", ours, theirs, a->second * 1e3,
               b->second * 1e3, a->second / b->second);
}

}  // namespace vornelok::bench
