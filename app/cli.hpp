// The command line of `vrk`, the command-line companion of the desktop application:
//   vrk import [PATH…]       imports statement files or folders (the inbox when none is given)
//   vrk call [--today YYYY-MM-DD] [--broker ADDRESS] [--keychain PROGRAM] COMMAND [JSON|-]
//                            runs one command of the command table and prints its JSON answer;
//                            "-" reads the argument object from standard input, --today fixes
//                            the date the commands take for today, --broker and --keychain point
//                            the broker commands at a fake broker API and keychain program;
//                            development builds also take --updater FILE, a test update server
// Parsing is kept apart from running so that the grammar and its Russian messages are tested.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "core/date.hpp"
#include "core/result.hpp"

namespace vornelok::cli {

// Process exit codes of vrk.
enum Exit : int {
    kOk = 0,
    kFailed = 1,  // the work ran and failed (an import refused, a command answered an error)
    kUsage = 2,   // the command line itself is wrong
};

struct Help {};
struct Import {
    std::vector<std::string> paths;  // empty: the inbox of the data directory
};
struct Call {
    std::string command;
    std::string json;  // the argument object as text; "{}" when none is given, "-" for standard input
    std::optional<Date> today;
    // Development builds: a JSON file {"origin", "key", "root", "cacert"} naming a test update
    // server in place of the build's own.
    std::optional<std::string> updater;
    std::optional<std::string> broker;    // the broker API's base address
    std::optional<std::string> keychain;  // the keychain program
};
using Invocation = std::variant<Help, Import, Call>;

// `args` without the program name.
Result<Invocation> parse(std::span<const std::string_view> args);
std::string_view usage();

}  // namespace vornelok::cli
