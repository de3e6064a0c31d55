// The command through which the interface corrects the directory and the categories: one edit,
// applied in one transaction, answered with the edit that undoes it (or none). Contracts come
// only from statements, and marks are not written while the display is anonymised, since the
// texts the user picked a pattern from were masked.
#pragma once

#include <optional>

#include "app/state.hpp"
#include "core/result.hpp"
#include "core/store/registry_edit.hpp"

namespace vornelok::commands::directory {

Result<std::optional<store::registry::Edit>> registry_edit(state::AppState& state, const store::registry::Edit& edit);

}  // namespace vornelok::commands::directory
