// Undo records: what a deleted category looked like, so that its undo can put back the category,
// its rules, the manual choices and party links that pointed at it and its proposals, each under
// its old id. The records travel to the interface inside inverse edits and come back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::undo {

// One manual category choice of a stored operation, by account folder and fingerprint.
struct ManualChoice {
    std::string account;
    std::string fp;

    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("account", self.account);
        visit("fp", self.fp);
    }
    bool operator==(const ManualChoice&) const = default;
};

// One row of the proposal table as it stood.
struct ProposalRow {
    std::int64_t id = 0;
    std::string created;
    std::optional<std::string> pattern;
    std::optional<std::string> account;
    std::optional<std::string> fp;
    std::string note;
    std::string status;

    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("created", self.created);
        visit("pattern", self.pattern);
        visit("account", self.account);
        visit("fp", self.fp);
        visit("note", self.note);
        visit("status", self.status);
    }
    bool operator==(const ProposalRow&) const = default;
};

// A category just before its deletion: rules in ascending id, manual choices as the database
// returns them, linked parties and proposals in ascending id.
struct DeletedCategory {
    std::int64_t id = 0;
    std::string name;
    std::string kind;  // the stored word, not checked until the restore
    std::int64_t position = 0;
    std::vector<std::pair<std::int64_t, std::string>> rules;
    std::vector<ManualChoice> ops;
    std::vector<std::int64_t> parties;
    std::vector<ProposalRow> proposals;

    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("name", self.name);
        visit("kind", self.kind);
        visit("position", self.position);
        visit("rules", self.rules);
        visit("ops", self.ops);
        visit("parties", self.parties);
        visit("proposals", self.proposals);
    }
    bool operator==(const DeletedCategory&) const = default;
};

// The snapshot of category `id`, or none when there is no such category.
Result<std::optional<DeletedCategory>> deleted_category(const sqlite::Connection& db, std::int64_t id);

// The text of a refused re-insert under an old id: the thing it hung on is gone (FOREIGN KEY),
// or the id or name is taken (UNIQUE); `what` names what was being put back.
std::string restore_err(std::string_view what, std::string_view error);

// Puts a deleted rule back under its old id, unchecked: the rebuild of the categories after the
// edit refuses a pattern that no longer compiles.
Status restore_rule(const sqlite::Connection& db, std::int64_t id, std::int64_t category, std::string_view pattern);
// Puts a deleted category back whole; choices, party links and proposals taken meanwhile stay.
Status restore_category(const sqlite::Connection& db, const DeletedCategory& snapshot);

}  // namespace vornelok::store::undo
