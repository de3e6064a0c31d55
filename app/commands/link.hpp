// The one outside page the interface may open in the user's browser, chosen by a fixed key:
// the argument picks an address from this table and never becomes part of one.
#pragma once

#include <string_view>

#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::link {

Status open_link(const state::AppState& state, std::string_view key);

}  // namespace vornelok::commands::link
