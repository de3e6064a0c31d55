// The web banks whose internet bank the application drives from a window of its own: one
// constant record per bank, with the page scripts it runs there. The bank's host is a build
// setting (VORNELOK_BANK_HOST); a development build may point it at a local origin for tests.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::bank {

struct Bank {
    std::string_view id;     // the bank code of the statement readers and the `account` table
    std::string_view title;  // shown in the window's title and by `banks`
    std::string url;         // the internet bank's start page: https://{host}/mybank/
    std::string host;
    std::string_view path;   // a page under it counts as the logged-in internet bank
    std::string_view statement_script;
    std::string_view accounts_script;
    std::string_view store;  // 16 bytes naming the window's persistent website data
};

// The supported web banks, in display order.
extern const std::array<Bank, 1> BANKS;

// The bank of that id; "банк {} не поддерживается" for any other.
Result<const Bank*> find(std::string_view id);

// A certificate the bank window trusts for the bank's host besides the system's: only a
// development build has one (a local fake bank in tests).
std::optional<std::filesystem::path> trusted_certificate();

}  // namespace vornelok::bank
