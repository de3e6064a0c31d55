// The anonymised display: on exactly when the environment variable VORNELOK_ANON is "1". Read
// anew by every command that anonymises its answer or guards an edit, never cached. The rewrites
// below take a finished view record and copy what they change; the cached book stays untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/view/directory.hpp"
#include "core/view/mark.hpp"
#include "core/view/operations.hpp"
#include "core/view/overview.hpp"

namespace vornelok::anon {

bool enabled();

// Every ASCII digit becomes "•" (U+2022); other digits and every other character stay.
std::string mask_digits(std::string_view text);

// Rows show the processed texts of the book's operations and cards without digits; order,
// `total` and `totals` stay as the view computed them.
view::operations::OpsPage operations(view::operations::OpsPage page, const ledger::book::Book& book);
// Statement file names and paths without digits.
view::overview::Overview overview(view::overview::Overview answer);
// Samples titled from the processed texts of the book's operations.
view::mark::MarkPreview mark_preview(view::mark::MarkPreview preview, const ledger::book::Book& book);
// Suggested patterns without digits.
std::vector<view::mark::MarkSuggestion> suggestions(std::vector<view::mark::MarkSuggestion> list);
// Contract numbers without digits; every alias, rule and proposal pattern hidden, since a pattern
// can hold a phone, account or taxpayer number. The caller replaces the proposals beforehand.
view::directory::Directory directory(view::directory::Directory answer);

}  // namespace vornelok::anon
