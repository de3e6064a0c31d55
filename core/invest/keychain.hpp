// The one keychain item that holds the broker token (service "app.vornelok.desktop.tinvest",
// account "token"). On Linux the Secret Service through `secret-tool`; the secret travels only on
// its standard input and standard output, never on a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::invest::token::keychain {

// The program that reaches the keychain; tests point it at a fake.
struct Program {
    std::string path = "/usr/bin/secret-tool";
};

// The stored secret, trimmed; none when no item or only white space is stored.
Result<std::optional<std::string>> get(const Program& program = {});
// Stores `token` as the item's secret, replacing an earlier one.
Status set(std::string_view token, const Program& program = {});
// Removes the item; an item that was never stored counts as removed.
Status remove(const Program& program = {});

}  // namespace vornelok::invest::token::keychain
