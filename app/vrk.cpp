// vrk: the command-line companion of the desktop application (see app/cli.hpp for its grammar).
// Exit codes: 0 done, 1 the work failed, 2 the command line is wrong.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/cli.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/import.hpp"
#include "app/state.hpp"
#include "core/file_name.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace {

using namespace vornelok;

namespace fs = std::filesystem;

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
    if (!in) return fail("{}: {}", file_name(file), std::strerror(errno));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return fail("{}: {}", file_name(file), std::strerror(errno));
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

int run_import(const cli::Import& import) {
    if (auto prepared = state::prepare(); !prepared) {
        fmt::print(stderr, "база не подготовлена: {}\n", prepared.error());
        return cli::kFailed;
    }
    std::size_t done = 0;
    bool all = true;
    auto report = [&](const commands::import::ImportReply& reply) {
        fmt::print("{}\n", commands::import::to_json(reply).dump());
        std::fflush(stdout);
        ++done;
        all = all && reply.ok;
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
    if (done == 0) fmt::print(stderr, "нечего импортировать\n");
    return all ? cli::kOk : cli::kFailed;
}

// Events go to standard error, one line each, so that standard output holds only the answer.
void print_event(std::string_view event, const nlohmann::ordered_json& payload) {
    fmt::print(stderr, "event: {} {}\n", event, payload.dump());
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

int run_call(const cli::Call& call) {
    auto startup = state::start();
    const auto* command = commands::dispatch::find(call.command);
    if (!command) {
        fmt::print(stderr, "Command {} not found\n", call.command);
        return cli::kFailed;
    }
    std::string text = call.json;
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
    auto args = commands::dispatch::parse(*command, text);
    if (!args) {
        fmt::print(stderr, "vrk call: аргументы — не объект JSON: {}\n{}", args.error(), cli::usage());
        return cli::kUsage;
    }
    state::Options options;
    options.startup = std::move(startup);
    options.today = call.today;
    if (call.broker) options.broker.base = *call.broker;
    if (call.keychain) options.keychain.path = *call.keychain;
    options.emit = print_event;
    options.restart = quit;
    if (call.updater) {
        auto updater = updater_of(*call.updater);
        if (!updater) {
            fmt::print(stderr, "{}\n{}", updater.error(), cli::usage());
            return cli::kUsage;
        }
        options.updater = std::move(*updater);
    }
    state::AppState app(std::move(options));
    auto answer = commands::dispatch::run(*command, app, *args);
    if (!answer) {
        fmt::print(stderr, "{}\n", answer.error());
        return cli::kFailed;
    }
    fmt::print("{}\n", *answer);
    return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto invocation = cli::parse(args);
    if (!invocation) {
        fmt::print(stderr, "vrk: {}\n{}", invocation.error(), cli::usage());
        return cli::kUsage;
    }
    if (std::holds_alternative<cli::Help>(*invocation)) {
        fmt::print("{}", cli::usage());
        return cli::kOk;
    }
    if (auto* import = std::get_if<cli::Import>(&*invocation)) return run_import(*import);
    return run_call(std::get<cli::Call>(*invocation));
}
