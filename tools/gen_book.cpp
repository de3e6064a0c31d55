// gen_book DATABASE [JOURNAL] [OPERATIONS] [--distinct all]: writes the generated benchmark ledger;
// with `--distinct all` every description is distinct.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tools/book_data.hpp"

namespace {

constexpr std::string_view kUsage = "использование: gen_book БАЗА [ЖУРНАЛ_LEDGER] [ОПЕРАЦИЙ] [--distinct all|realistic]\n";

}  // namespace

int main(int argc, char** argv) {
    using vornelok::tools::book_data::Distinct;
    std::vector<std::string_view> args;
    vornelok::tools::book_data::Options options;
    // The flag may stand anywhere: `--distinct` takes the next argument with it and the rest keep
    // their order, so `--distinct all a.db` leaves just `a.db` in args.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg != "--distinct") {
            args.push_back(arg);
            continue;
        }
        // A trailing `--distinct` gives an empty value, which matches neither word and so ends in
        // the usage text.
        std::string_view value = i + 1 < argc ? argv[++i] : "";
        if (value != "all" && value != "realistic") {
            fmt::print(stderr, "{}", kUsage);
            return 2;
        }
        options.distinct = value == "all" ? Distinct::all : Distinct::realistic;
    }
    if (args.empty() || args.size() > 3) {
        fmt::print(stderr, "{}", kUsage);
        return 2;
    }
    if (args.size() > 2) options.operations = std::stoul(std::string(args[2]));
    // The views in args point into argv, which outlives this call. A missing journal is passed as
    // an empty string.
    auto done = vornelok::tools::book_data::generate(args[0], args.size() > 1 ? args[1] : "", options);
    // Exit code 1 means that generation failed; 2 is kept for a wrong command line.
    if (!done) {
        fmt::print(stderr, "{}\n", done.error());
        return 1;
    }
    fmt::print("операций {}, выписок {}, различных описаний {}\n", done->operations, done->statements, done->distinct);
    return 0;
}
