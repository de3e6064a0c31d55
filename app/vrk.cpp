// vrk: the command-line companion of the desktop application (see app/cli.hpp for its grammar).
// Exit codes: 0 done, 1 the work failed, 2 the command line is wrong.
#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/cli.hpp"

namespace {

using namespace vornelok;

int run_import(const cli::Import&) {
    fmt::print(stderr, "импорт ещё не собран\n");
    return cli::kFailed;
}

int run_call(const cli::Call&) {
    fmt::print(stderr, "команды ещё не собраны\n");
    return cli::kFailed;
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
