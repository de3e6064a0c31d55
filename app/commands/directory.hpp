// The directory's commands. The reads answer from the cached book: the directory itself, the
// alias candidates and previews of a mark, and the effect of a typed category rule; with the
// anonymised display on they are rewritten where they still hold the book, or after it.
// `registry_edit` corrects the directory and the categories: one edit, applied in one
// transaction, answered with the edit that undoes it (or none). Contracts come only from
// statements, and marks are not written while the display is anonymised, since the texts the
// user picked a pattern from were masked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "core/result.hpp"
#include "core/store/registry_edit.hpp"
#include "core/view/category_effect.hpp"
#include "core/view/directory.hpp"
#include "core/view/mark.hpp"
#include "core/view/untracked.hpp"

namespace vornelok::commands::directory {

Result<view::directory::Directory> directory(state::AppState& state);
Result<view::mark::MarkPreview> mark_preview(state::AppState& state, std::string_view label, std::string_view pattern);
Result<std::vector<view::mark::MarkSuggestion>> mark_suggest(state::AppState& state, std::int64_t id);
Result<view::untracked::UntrackedPreview> untracked_preview(state::AppState& state, std::string_view label,
                                                            std::string_view pattern);
Result<std::vector<view::mark::MarkSuggestion>> untracked_suggest(state::AppState& state,
                                                                  const std::vector<std::int64_t>& ids);
Result<view::category_effect::CategoryEffect> category_rule_preview(state::AppState& state, std::int64_t category,
                                                                    std::string_view pattern);

Result<std::optional<store::registry::Edit>> registry_edit(state::AppState& state, const store::registry::Edit& edit);

}  // namespace vornelok::commands::directory
