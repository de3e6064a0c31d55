// Marks before they are stored: alias candidates taken from an operation's statement text, and
// what a new alias of a label would take, computed on an in-memory copy of the registry. The
// suggestion helpers here are shared with the untracked-account suggestions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::mark {

struct MarkSuggestion {
    std::string pattern = {};
    std::string kind = {};
};

struct MarkTaken {
    std::string label = {};
    std::uint64_t count = 0;
};

struct MarkSample {
    std::int64_t id = 0;
    std::string date = {};
    std::string title = {};
    std::string kind = {};
    std::string amount = {};
    std::string currency = {};
};

struct MarkPreview {
    std::uint64_t gain = 0;
    std::uint64_t already = 0;
    std::vector<MarkTaken> taken = {};     // by count, largest first; ties in label byte order
    std::vector<MarkSample> samples = {};  // at most 6, newest booking first
};

// The candidates of one operation's statement text, in order of discovery.
Result<std::vector<MarkSuggestion>> mark_suggest(const ledger::book::Book& book, std::int64_t id);

struct WithIds {
    MarkPreview preview;
    std::unordered_set<std::int64_t> gained;
};
// Refusals in order: the mark check, the pattern compiler, the database, the registry shape, the
// registry load, then the save check (what saving the mark would answer: "шаблон слишком сложный:
// {}", read from the book loaded with the mark stored).
Result<WithIds> preview_with_ids(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                 std::string_view label, std::string_view pattern);
Result<MarkPreview> mark_preview(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                 std::string_view label, std::string_view pattern);

// Appends a trimmed candidate of at least 3 characters unless one equal to it, Latin letters
// compared without case, is already there.
void add_candidate(std::vector<MarkSuggestion>& list, std::string_view text, std::string_view kind);
// The operation's title as a "текст" candidate, when its lower case occurs in the lower-cased
// squashed text; none otherwise.
void add_title(std::vector<MarkSuggestion>& list, const ledger::book::Op& op, std::string_view squashed);

void to_json(Json& out, const MarkSuggestion& v);
void to_json(Json& out, const MarkTaken& v);
void to_json(Json& out, const MarkSample& v);
void to_json(Json& out, const MarkPreview& v);

}  // namespace vornelok::view::mark
