// vrk: the command-line companion of the desktop application (see app/cli.hpp for its grammar).
// Exit codes: 0 done, 1 the work failed (also when the answer could not be written to standard
// output: "ответ не записан: {}" on standard error), 2 the command line is wrong. Nothing written
// to standard error, closed or full, ends the process.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/cli.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/import.hpp"
#include "app/state.hpp"
#include "core/file_name.hpp"
#include "core/paths.hpp"
#include "core/sys/console.hpp"
#include "core/sys/pages.hpp"
#include "core/text.hpp"

namespace {

using namespace vornelok;

namespace fs = std::filesystem;

template <class... Args>
void complain(fmt::format_string<Args...> pattern, Args&&... args) {
    sys::to_stderr(fmt::format(pattern, std::forward<Args>(args)...));
}

// Set when standard output was closed at the start: its descriptor then holds /dev/null, so no
// file opened later takes its number and receives the answer.
bool stdout_closed = false;

// Opens /dev/null on each of the three standard descriptors that is closed.
void fill_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdout_closed = true;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Writes an answer to standard output: a failure answers kFailed with "ответ не записан: {}".
int answer(std::string_view text, int code) {
    Status written = stdout_closed ? Status(fail(std::strerror(EBADF))) : sys::to_stdout(text);
    if (written) return code;
    complain("ответ не записан: {}\n", written.error());
    return cli::kFailed;
}

bool is_pdf(const fs::path& file) { return text::lower(file_name(file)).ends_with(".pdf"); }

// The PDFs of a folder and its subfolders, in name order.
std::vector<fs::path> pdfs_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && is_pdf(it->path())) found.push_back(it->path());
    }
    std::ranges::sort(found);
    return found;
}

Result<std::vector<unsigned char>> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("файл не прочитан {}: {}", file_name(file), std::strerror(errno));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return fail("файл не прочитан {}: {}", file_name(file), std::strerror(errno));
    return bytes;
}

// A user's own file is copied into the inbox and imported from there; it is never moved.
commands::import::ImportReply import_copy(const fs::path& file) {
    auto label = lossy(file.native());
    auto bytes = read_bytes(file);
    if (!bytes) {
        commands::import::ImportReply refused;
        refused.file = label;
        refused.message = bytes.error();
        return refused;
    }
    return commands::import::import_bytes([] {}, label, file_name(file), *bytes);
}

int run_import(const cli::Import& import, const state::Startup& startup) {
    if (startup.error) {
        complain("база не подготовлена: {}\n", *startup.error);
        return cli::kFailed;
    }
    std::size_t done = 0;
    bool all = true;
    bool written = true;
    auto report = [&](const commands::import::ImportReply& reply) {
        ++done;
        all = all && reply.ok;
        if (written) written = answer(commands::json_text(commands::import::to_json(reply)) + "\n", cli::kOk) == cli::kOk;
    };
    if (import.paths.empty()) {
        for (const auto& file : pdfs_in(paths::inbox())) report(commands::import::import_inbox([] {}, file_name(file), file));
    }
    for (const auto& path : import.paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto& file : pdfs_in(path)) report(import_copy(file));
        } else {
            report(import_copy(path));
        }
    }
    if (done == 0) complain("нечего импортировать\n");
    return all && written ? cli::kOk : cli::kFailed;
}

// Events go to standard error, one line each, so that standard output holds only the answer.
void print_event(std::string_view event, const nlohmann::ordered_json& payload) {
    complain("event: {} {}\n", event, commands::json_text(payload));
}

// A test update server: {"origin", "key", "root", "cacert"}.
Result<sys::update::Config> updater_of(const std::string& file) {
    std::ifstream in(file);
    auto value = nlohmann::json::parse(in, nullptr, false);
    if (!value.is_object()) return fail("vrk call: --updater: не объект JSON: {}", file);
    auto text = [&](const char* key) { return value.value(key, std::string()); };
    sys::update::Config config{text("origin"), text("key"), text("root"), std::nullopt};
    if (!text("cacert").empty()) config.cacert = text("cacert");
    return config;
}

// The restart after an update ends vrk quietly: there is no window to start again.
Status quit(const fs::path&) {
    std::fflush(nullptr);
    std::_Exit(cli::kOk);
}

// The start-up's failure, told once: not when the command's own failure already says it.
void tell_startup(const state::Startup& startup, std::string_view said = {}) {
    if (startup.error && said.find(*startup.error) == std::string_view::npos)
        complain("база не подготовлена: {}\n", *startup.error);
}

int run_call(const cli::Call& call, const state::Startup& startup) {
    const auto* command = commands::dispatch::find(call.command);
    if (!command) {
        tell_startup(startup);
        complain("Command {} not found\n", call.command);
        return cli::kFailed;
    }
    std::string text = call.json;
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
    auto args = commands::dispatch::parse(*command, text);
    if (!args) {
        tell_startup(startup);
        complain("vrk call: аргументы — не объект JSON: {}\n{}", args.error(), cli::usage());
        return cli::kUsage;
    }
    state::Options options;
    options.startup = startup;
    options.today = call.today;
    if (call.broker) options.broker.base = *call.broker;
    if (call.keychain) options.keychain.path = *call.keychain;
    options.emit = print_event;
    options.restart = quit;
    if (call.updater) {
        auto updater = updater_of(*call.updater);
        if (!updater) {
            tell_startup(startup);
            complain("{}\n{}", updater.error(), cli::usage());
            return cli::kUsage;
        }
        options.updater = std::move(*updater);
    }
    state::AppState app(std::move(options));
    auto reply = commands::dispatch::run(*command, app, *args);
    if (!reply) {
        tell_startup(startup, reply.error());
        complain("{}\n", reply.error());
        return cli::kFailed;
    }
    tell_startup(startup);
    // The line end is added in place: `*reply + "\n"` would copy a long answer whole.
    reply->push_back('\n');
    return answer(*reply, cli::kOk);
}

}  // namespace

int main(int argc, char** argv) {
    sys::keep_freed_memory();
    fill_standard_descriptors();
    // A reader that went away is a write error to report, not a signal that ends the process;
    // child programs start with the default action again.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto invocation = cli::parse(args);
    if (!invocation) {
        complain("vrk: {}\n{}", invocation.error(), cli::usage());
        return cli::kUsage;
    }
    if (std::holds_alternative<cli::Help>(*invocation)) return answer(cli::usage(), cli::kOk);
    return state::start_then(state::command_budget(), [&](const state::Startup& startup) {
        if (auto* import = std::get_if<cli::Import>(&*invocation)) return run_import(*import, startup);
        return run_call(std::get<cli::Call>(*invocation), startup);
    });
}
