// Child processes: a program started from an argument vector, never through a shell, so no
// argument is ever interpreted. `run` feeds optional standard input (secrets travel there, never
// on a command line) and captures standard output and error concurrently, so a child that writes
// megabytes to both while still reading its input cannot deadlock against us.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vornelok::sys {

// A prepared child process, not yet started: the program (a path, or a bare name looked up in
// PATH) and its arguments after the program name.
struct Command {
    std::string program;
    std::vector<std::string> args;
};

// How a child ended: `code` when it exited, `signal` when a signal stopped it.
struct Exit {
    std::optional<int> code;
    std::optional<int> signal;

    bool success() const { return code == 0; }
};

struct Output {
    Exit exit;
    std::string out;
    std::string err;
};

// Why `run` has no output: the program never started (`started` false), or it started and
// feeding, reading or waiting for it failed. Callers name the two differently.
struct RunError {
    bool started = false;
    std::string text;  // the system's text, "No such file or directory"
};

// Starts the command, writes `input` to its standard input (closed at once when absent), collects
// both output streams and waits for it. A child that fails is not an error here, its `Exit` says so.
std::expected<Output, RunError> attempt(const Command& command, std::optional<std::string_view> input = std::nullopt);
// `attempt` for callers that need only the system's text of a failure.
Result<Output> run(const Command& command, std::optional<std::string_view> input = std::nullopt);

// Takes each piece of a child's standard output as it arrives; false stops the child.
using Sink = std::function<bool(std::string_view piece)>;

struct Streamed {
    Exit exit;
    std::string err;
    bool stopped = false;  // the sink refused a piece and the child was killed
};

// Starts the command without input and hands its standard output to `sink` piece by piece, in
// arrival order; standard error is kept whole.
Result<Streamed> stream(const Command& command, const Sink& sink);

// Starts the command with this process's standard streams and leaves it running: for a program
// that takes over from this one.
Status start(const Command& command);

// The lines of a child's output (or any text) without their ends ("\n" or "\r\n"); a final line
// end opens no empty line.
std::vector<std::string_view> lines(std::string_view text);

// Starts the command with this process's standard streams and waits for it to end.
Result<Exit> call(const Command& command);

}  // namespace vornelok::sys
