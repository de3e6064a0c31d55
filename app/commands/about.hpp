// The about data: the running version, where the data lives, what went wrong at start-up, which
// version ran on this data before, and the supported banks with the statement to order at each.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/reply.hpp"
#include "app/state.hpp"

namespace vornelok::commands::about {

struct BankDoc {
    std::string_view id;
    std::string_view name;
    std::string_view document;  // the statement to order, in the bank's own words
};

struct About {
    std::string version;
    bool dev = false;
    std::string data_dir;
    std::optional<std::string> startup_error;
    std::optional<std::string> previous_version;
    std::span<const BankDoc> banks;
};

About about(const state::AppState& state);
Json to_json(const About& about);

// The previous version to show for the version marker's text: none when it is the running one.
std::optional<std::string> previous(std::optional<std::string> marker);

// The folder as the user reads it: HOME (without a trailing "/") becomes "~" when it is the
// whole folder or a leading part of it that ends at a "/"; an empty HOME or "/" changes nothing.
std::string shown_dir(std::string_view dir, std::string_view home);

}  // namespace vornelok::commands::about
