// Whole-process comparisons: a child run to its end with its output thrown away, timed by a
// monotonic clock and by the kernel's own accounting of its CPU (user + system) and peak memory,
// and the ratio of our program's figure to the other program's, printed when the benchmarks are done.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

extern char** environ;

namespace vornelok::bench {

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// A finished child's wall and CPU (user + system) seconds, and its peak resident memory.
struct ChildTime {
    double wall = 0;
    double cpu = 0;
    double peak_mib = 0;
};

// A figure that takes part in a ratio: whole processes, or runs inside this process.
struct Figure {
    ChildTime time;
    bool whole_process = true;
};

// This process's own CPU (user + system) seconds so far.
inline double own_cpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The environment of this process with `extra` ("NAME=value") set on top.
inline std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        auto same_name = [&](const std::string& x) { return entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1); };
        if (std::none_of(extra.begin(), extra.end(), same_name)) out.emplace_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

inline double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the child to its end through run_measured, which reports the child's wall and CPU time and
// its own peak memory: a child started from here would first share this process's memory, and the
// kernel would count that as its peak. nullopt when it could not start or did not exit with 0.
inline std::optional<ChildTime> run_child(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
    argv.insert(argv.begin(), VORNELOK_BINARY_DIR "/bin/run_measured");
    std::vector<std::string> envs = environment(env);
    std::vector<char*> args = pointers(argv), envp = pointers(envs);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    pid_t pid = 0;
    int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    while (started == 0 && (n = read(report[0], buffer, sizeof buffer)) > 0) said.append(buffer, std::size_t(n));
    close(report[0]);
    if (started != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    ChildTime time;
    long peak_kib = 0;
    if (std::sscanf(said.c_str(), "%lf %lf %ld", &time.wall, &time.cpu, &peak_kib) != 3) return std::nullopt;
    time.peak_mib = static_cast<double>(peak_kib) / 1024;
    return time;
}

// Figures per run by name, filled by the benchmarks that take part in a ratio. A ratio is only
// printed between figures of one kind: whole processes with whole processes, in-process runs
// with in-process runs.
inline std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> all;
    return all;
}

// Runs the child once an iteration, each iteration's time its wall time (the benchmark uses
// manual time), and records the figure `name` with its mean wall and CPU time.
inline void time_child(benchmark::State& state, const std::vector<std::string>& argv, const std::string& name,
                       const std::vector<std::string>& env = {}) {
    ChildTime total;
    for (auto _ : state) {
        auto time = run_child(argv, env);
        if (!time) {
            state.SkipWithError(fmt::format("{} failed", argv.front()).c_str());
            return;
        }
        state.SetIterationTime(time->wall);
        total.wall += time->wall;
        total.cpu += time->cpu;
        total.peak_mib = std::max(total.peak_mib, time->peak_mib);
    }
    auto runs = double(state.iterations());
    state.counters["cpu_ms"] = total.cpu / runs * 1e3;
    state.counters["peak_mib"] = total.peak_mib;
    figures()[name] = {{total.wall / runs, total.cpu / runs, total.peak_mib}, true};
}

// "ours / theirs" of two recorded figures of one kind, when both were measured.
inline void print_ratio(const std::string& ours, const std::string& theirs) {
    auto a = figures().find(ours), b = figures().find(theirs);
    if (a == figures().end() || b == figures().end()) return;
    if (a->second.whole_process != b->second.whole_process) return;
    const ChildTime &x = a->second.time, &y = b->second.time;
    if (y.wall <= 0 || y.cpu <= 0) return;
    fmt::print("{} / {} ({}): wall {:.1f} ms / {:.1f} ms = {:.2f}; CPU {:.1f} ms / {:.1f} ms = {:.2f}", ours, theirs,
               a->second.whole_process ? "whole processes" : "in-process", x.wall * 1e3, y.wall * 1e3, x.wall / y.wall,
               x.cpu * 1e3, y.cpu * 1e3, x.cpu / y.cpu);
    if (x.peak_mib > 0 && y.peak_mib > 0)
        fmt::print("; peak {:.1f} MiB / {:.1f} MiB = {:.2f}", x.peak_mib, y.peak_mib, x.peak_mib / y.peak_mib);
    fmt::print("\n");
}

}  // namespace vornelok::bench
