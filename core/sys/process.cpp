// Child processes through posix_spawn: glibc reports a program that cannot be executed as the
// spawn's own error, so "cannot start" needs no extra channel from the child.
#include "core/sys/process.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment that `spawn` passes on, so a child sees the same variables as this process.
extern char** environ;

namespace vornelok::sys {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

std::string system_text(int error) { return std::system_category().message(error); }

// One owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // The source is left at -1, so a descriptor has one owner and is closed once.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // May be called repeatedly: after the first call the value is -1, `open` is false and nothing
    // is closed again.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

// Both ends are close-on-exec, so the child keeps only the copies made on its standard streams. A
// child that also inherited the write end of its own input would not see that input end.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Adds the flag to those already set. The two ends of a pipe have separate flags, so the child's
// end stays blocking.
Status set_nonblocking(const Fd& fd) {
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(system_text(errno));
    return {};
}

// Ties init and destroy of the list together. When it is left empty, as in `start` and `call`, the
// child shares this process's standard streams.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with no blocked signals and default SIGPIPE, whatever this thread uses.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        // Without these flags posix_spawn ignores the mask and the default set stored above. The
        // mask matters because `run_piped` spawns while SIGPIPE is blocked in this thread.
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// Writing to a child that has closed its input must fail with EPIPE rather than kill us: SIGPIPE
// is blocked in this thread while the guard lives, and one that our writes raised is taken back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already waiting before the guard is not ours, and the destructor
        // leaves it pending.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            timespec zero{};
            // Takes the pending signal without waiting, since the timeout is zero. It has to
            // happen before the old mask is restored, or the signal could be delivered at that
            // moment.
            while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

// The pointers borrow from `command`, which must outlive the array. Program "printf" with
// arguments "%s|" and "x" gives four entries: the program name, the two arguments and the closing
// null.
std::vector<char*> argv_of(const Command& command) {
    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

Result<pid_t> spawn(const Command& command, FileActions& actions) {
    SpawnAttributes attr;
    auto argv = argv_of(command);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    int rc = posix_spawnp(&pid, command.program.c_str(), actions.get(), attr.get(), argv.data(), environ);
    if (rc != 0) return fail(system_text(rc));
    return pid;
}

Result<Exit> wait_for(pid_t pid) {
    int status = 0;
    // A signal handler may interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(system_text(errno));
    }
    // One of the two fields gets set: "exit 3" gives code 3 and no signal, death by SIGTERM gives
    // the signal and no code.
    Exit exit;
    if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
    return exit;
}

// Hands on what is available; closes the descriptor at end of stream or on a read error. False
// when the sink refused a piece: the reader wants no more.
bool drain(Fd& fd, const Sink& sink) {
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            // The piece points into the local buffer, which the next read overwrites, so a sink
            // must copy what it wants to keep.
            if (!sink(std::string_view(buffer, static_cast<size_t>(n)))) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now. This relies on the descriptor being non-blocking: a blocking read
        // would hold up the other two pipes.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        fd.reset();
        return true;
    }
}

// The sink holds a reference, so the string must outlive it. It accepts every piece, so it cannot
// stop a child.
Sink append_to(std::string& into) {
    return [&into](std::string_view piece) {
        into.append(piece);
        return true;
    };
}

// Writes what the pipe accepts; closes the descriptor when all is written or the child is gone.
void feed(Fd& fd, std::string_view& rest) {
    // `rest` is the caller's own view, so progress survives between calls: if the pipe takes 65536
    // of 100000 bytes, the next call starts with the remaining 34464.
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Typically EPIPE. Unwritten input is dropped without an error; the child's exit status
        // tells the caller how it fared.
        break;
    }
    fd.reset();
}

// Feeds the input and passes both outputs on until the child closes them; true when the
// output sink stopped the exchange early.
Result<bool> exchange(Fd& in, std::string_view input, Fd& out, const Sink& on_out, Fd& err, std::string& errors) {
    auto on_err = append_to(errors);
    while (in.open() || out.open() || err.open()) {
        pollfd fds[3];
        nfds_t count = 0;
        auto watch = [&](const Fd& fd, short events) {
            if (fd.open()) fds[count++] = pollfd{fd.get(), events, 0};
        };
        watch(in, POLLOUT);
        watch(out, POLLIN);
        watch(err, POLLIN);
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return fail(system_text(errno));
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-up and error are reported even though only POLLIN or POLLOUT was asked for.
            // They go to `feed` or `drain` as well, which close the descriptor at end of stream or
            // on an error; left open, it would make poll return at once on every turn.
            if (fds[i].revents == 0) continue;
            if (in.open() && fds[i].fd == in.get()) feed(in, input);
            else if (out.open() && fds[i].fd == out.get() && !drain(out, on_out)) return true;
            else if (err.open() && fds[i].fd == err.get()) drain(err, on_err);
        }
    }
    return false;
}

// Standard output has no field here, because it has already gone to the sink.
struct Ran {
    Exit exit;
    std::string err;
    bool stopped = false;
};

// Runs the command with piped standard streams; a child whose output was refused is killed.
std::expected<Ran, RunError> run_piped(const Command& command, std::optional<std::string_view> input,
                                       const Sink& on_out) {
    auto not_started = [](std::string text) { return std::unexpected(RunError{false, std::move(text)}); };
    auto in_pipe = make_pipe();
    auto out_pipe = make_pipe();
    auto err_pipe = make_pipe();
    if (!in_pipe) return not_started(in_pipe.error());
    if (!out_pipe) return not_started(out_pipe.error());
    if (!err_pipe) return not_started(err_pipe.error());
    Pipe in = std::move(*in_pipe), out = std::move(*out_pipe), err = std::move(*err_pipe);
    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);

    SigpipeGuard guard;
    auto spawned = spawn(command, actions);
    if (!spawned) return not_started(spawned.error());
    pid_t pid = *spawned;
    // While we held the child's ends, its outputs would not reach end of stream even after it
    // exits, and `exchange` would keep waiting.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    if (!input) in.write.reset();

    Ran ran;
    // Wrapped in a lambda so that a failed step lands in `exchanged` and the cleanup below still
    // runs.
    Result<bool> exchanged = [&]() -> Result<bool> {
        if (in.write.open()) TRY(set_nonblocking(in.write));
        TRY(set_nonblocking(out.read));
        TRY(set_nonblocking(err.read));
        return exchange(in.write, input.value_or(""), out.read, on_out, err.read, ran.err);
    }();
    // Comes before the wait, because a child whose output was refused might otherwise run on for
    // long. It is not reaped yet, so its pid cannot have been reused.
    if (exchanged && *exchanged) ::kill(pid, SIGKILL);
    // The child is reaped even when the exchange failed; closing our ends lets it finish.
    in.write.reset();
    out.read.reset();
    err.read.reset();
    auto waited = wait_for(pid);
    if (!waited) return std::unexpected(RunError{true, waited.error()});
    if (!exchanged) return std::unexpected(RunError{true, exchanged.error()});
    ran.exit = *waited;
    ran.stopped = *exchanged;
    return ran;
}

}  // namespace

std::expected<Output, RunError> attempt(const Command& command, std::optional<std::string_view> input) {
    Output output;
    auto ran = run_piped(command, input, append_to(output.out));
    if (!ran) return std::unexpected(std::move(ran.error()));
    output.exit = ran->exit;
    output.err = std::move(ran->err);
    return output;
}

Result<Output> run(const Command& command, std::optional<std::string_view> input) {
    auto done = attempt(command, input);
    if (!done) return std::unexpected(std::move(done.error().text));
    return std::move(*done);
}

Result<Streamed> stream(const Command& command, const Sink& sink) {
    auto ran = run_piped(command, std::nullopt, sink);
    if (!ran) return std::unexpected(std::move(ran.error().text));
    return Streamed{ran->exit, std::move(ran->err), ran->stopped};
}

// The pid is dropped and the child is not waited for, so success means only that the program was
// started.
Status start(const Command& command) {
    FileActions actions;
    TRY(spawn(command, actions));
    return {};
}

// The views point into `text`, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b"; an
// empty text gives no lines.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        found.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return found;
}

Result<Exit> call(const Command& command) {
    FileActions actions;
    pid_t pid = TRY(spawn(command, actions));
    return wait_for(pid);
}

}  // namespace vornelok::sys
