// Registry edits: the one way the directory, the categories, a party's settings, a single
// operation's manual category and the outside proposals change. An `Edit` is one of 27 variants;
// applying it is one transaction that ends with a check that the registry and the categories
// still load, so a change after which a pattern no longer compiles never stays. Ten variants
// answer an inverse edit that undoes them; the interface keeps it unread and sends it back.
//
// The JSON form: an object with the tag under "op" and the variant's fields; the reader answers
// the reader's fault description, the writer never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/undo.hpp"

namespace vornelok::store::registry {

// Each variant lists its fields in their JSON order through `each`.
struct RenameAccount {
    static constexpr std::string_view tag = "rename_account";
    std::string folder, name;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("folder", self.folder);
        visit("name", self.name);
    }
    bool operator==(const RenameAccount&) const = default;
};

struct SetArchived {
    static constexpr std::string_view tag = "set_archived";
    std::string folder;
    bool archived = false;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("folder", self.folder);
        visit("archived", self.archived);
    }
    bool operator==(const SetArchived&) const = default;
};

struct AddContract {
    static constexpr std::string_view tag = "add_contract";
    std::string bank, number;
    std::optional<std::string> folder;  // none: a new account named `name`
    std::string name;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("bank", self.bank);
        visit("number", self.number);
        visit("folder", self.folder);
        visit("name", self.name);
    }
    bool operator==(const AddContract&) const = default;
};

struct AddParty {
    static constexpr std::string_view tag = "add_party";
    std::string label, incoming;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("label", self.label);
        visit("incoming", self.incoming);
    }
    bool operator==(const AddParty&) const = default;
};

struct UpdateParty {
    static constexpr std::string_view tag = "update_party";
    std::int64_t id = 0;
    std::string label, incoming;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("label", self.label);
        visit("incoming", self.incoming);
    }
    bool operator==(const UpdateParty&) const = default;
};

struct DeleteParty {
    static constexpr std::string_view tag = "delete_party";
    std::int64_t id = 0;
    // Set only in the undo of a mark that created the party: the alias that mark added, so the
    // undo takes back only that alias when the party has gained anything since.
    std::optional<std::int64_t> alias;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("alias", self.alias);
    }
    bool operator==(const DeleteParty&) const = default;
};

struct AddAlias {
    static constexpr std::string_view tag = "add_alias";
    std::optional<std::int64_t> party;
    std::optional<std::string> contract;
    std::string pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("party", self.party);
        visit("contract", self.contract);
        visit("pattern", self.pattern);
    }
    bool operator==(const AddAlias&) const = default;
};

struct DeleteAlias {
    static constexpr std::string_view tag = "delete_alias";
    std::int64_t id = 0;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
    }
    bool operator==(const DeleteAlias&) const = default;
};

struct SetCard {
    static constexpr std::string_view tag = "set_card";
    std::string tail, holder;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("tail", self.tail);
        visit("holder", self.holder);
    }
    bool operator==(const SetCard&) const = default;
};

struct DeleteCard {
    static constexpr std::string_view tag = "delete_card";
    std::string tail;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("tail", self.tail);
    }
    bool operator==(const DeleteCard&) const = default;
};

struct Mark {
    static constexpr std::string_view tag = "mark";
    std::string label, pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("label", self.label);
        visit("pattern", self.pattern);
    }
    bool operator==(const Mark&) const = default;
};

struct AddCategory {
    static constexpr std::string_view tag = "add_category";
    std::string name, kind;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("name", self.name);
        visit("kind", self.kind);
    }
    bool operator==(const AddCategory&) const = default;
};

struct UpdateCategory {
    static constexpr std::string_view tag = "update_category";
    std::int64_t id = 0;
    std::string name, kind;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("name", self.name);
        visit("kind", self.kind);
    }
    bool operator==(const UpdateCategory&) const = default;
};

struct DeleteCategory {
    static constexpr std::string_view tag = "delete_category";
    std::int64_t id = 0;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
    }
    bool operator==(const DeleteCategory&) const = default;
};

struct AddCategoryRule {
    static constexpr std::string_view tag = "add_category_rule";
    std::int64_t category = 0;
    std::string pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("category", self.category);
        visit("pattern", self.pattern);
    }
    bool operator==(const AddCategoryRule&) const = default;
};

struct DeleteCategoryRule {
    static constexpr std::string_view tag = "delete_category_rule";
    std::int64_t id = 0;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
    }
    bool operator==(const DeleteCategoryRule&) const = default;
};

struct SetPartyCategory {
    static constexpr std::string_view tag = "set_party_category";
    std::int64_t party = 0;
    std::optional<std::int64_t> category;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("party", self.party);
        visit("category", self.category);
    }
    bool operator==(const SetPartyCategory&) const = default;
};

struct SetSource {
    static constexpr std::string_view tag = "set_source";
    std::int64_t party = 0;
    bool distribute = false;
    std::string days;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("party", self.party);
        visit("distribute", self.distribute);
        visit("days", self.days);
    }
    bool operator==(const SetSource&) const = default;
};

struct MarkUntracked {
    static constexpr std::string_view tag = "mark_untracked";
    std::string label, bank, pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("label", self.label);
        visit("bank", self.bank);
        visit("pattern", self.pattern);
    }
    bool operator==(const MarkUntracked&) const = default;
};

struct SetUntracked {
    static constexpr std::string_view tag = "set_untracked";
    std::int64_t party = 0;
    bool untracked = false;
    std::string bank;
    std::optional<std::int64_t> drop_alias;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("party", self.party);
        visit("untracked", self.untracked);
        visit("bank", self.bank);
        visit("drop_alias", self.drop_alias);
    }
    bool operator==(const SetUntracked&) const = default;
};

struct SetOpCategory {
    static constexpr std::string_view tag = "set_op_category";
    std::int64_t operation = 0;
    std::optional<std::int64_t> category;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("operation", self.operation);
        visit("category", self.category);
    }
    bool operator==(const SetOpCategory&) const = default;
};

struct ApplyProposal {
    static constexpr std::string_view tag = "apply_proposal";
    std::int64_t id = 0;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
    }
    bool operator==(const ApplyProposal&) const = default;
};

struct RejectProposal {
    static constexpr std::string_view tag = "reject_proposal";
    std::int64_t id = 0;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
    }
    bool operator==(const RejectProposal&) const = default;
};

struct RestoreAlias {
    static constexpr std::string_view tag = "restore_alias";
    std::int64_t id = 0;
    std::optional<std::int64_t> party;
    std::optional<std::string> contract;
    std::string pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("party", self.party);
        visit("contract", self.contract);
        visit("pattern", self.pattern);
    }
    bool operator==(const RestoreAlias&) const = default;
};

struct RestoreCategoryRule {
    static constexpr std::string_view tag = "restore_category_rule";
    std::int64_t id = 0;
    std::int64_t category = 0;
    std::string pattern;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("category", self.category);
        visit("pattern", self.pattern);
    }
    bool operator==(const RestoreCategoryRule&) const = default;
};

struct RestoreCategory {
    static constexpr std::string_view tag = "restore_category";
    undo::DeletedCategory category;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("category", self.category);
    }
    bool operator==(const RestoreCategory&) const = default;
};

struct UnapplyProposal {
    static constexpr std::string_view tag = "unapply_proposal";
    std::int64_t id = 0;
    bool remove_rule = false;
    std::optional<std::int64_t> previous;
    template <class Self, class Visit>
    static void each(Self& self, Visit&& visit) {
        visit("id", self.id);
        visit("remove_rule", self.remove_rule);
        visit("previous", self.previous);
    }
    bool operator==(const UnapplyProposal&) const = default;
};

// The variants in their fixed order: a variant's index is its place here.
using Edit = std::variant<RenameAccount, SetArchived, AddContract, AddParty, UpdateParty, DeleteParty, AddAlias,
                          DeleteAlias, SetCard, DeleteCard, Mark, AddCategory, UpdateCategory, DeleteCategory,
                          AddCategoryRule, DeleteCategoryRule, SetPartyCategory, SetSource, MarkUntracked,
                          SetUntracked, SetOpCategory, ApplyProposal, RejectProposal, RestoreAlias,
                          RestoreCategoryRule, RestoreCategory, UnapplyProposal>;

// The tag of an edit ("add_party").
std::string_view tag_of(const Edit& edit);

// Reads one edit from its JSON value; the error is the fault's description ("missing field `op`").
Result<Edit> read_edit(const nlohmann::json& value);
// The edit as a JSON value: the tag, then every field (none as null); none gives null. Bytes of
// a text that are not UTF-8 become U+FFFD, so the value always dumps.
nlohmann::ordered_json edit_json(const std::optional<Edit>& edit);
// The same as compact JSON text.
std::string write_edit(const std::optional<Edit>& edit);

// What an applied edit answers: the folder of `add_contract`, and the inverse of the ten
// variants that have one.
struct Applied {
    std::optional<std::string> folder;
    std::optional<Edit> inverse;
};

// Applies `edit` in one transaction on `db`, which must not be inside one already.
Result<Applied> apply_undoable(const sqlite::Connection& db, const Edit& edit);
// The same inside the caller's write transaction, as a savepoint: the edit commits with the
// caller's other changes or not at all.
Result<Applied> apply_within(const sqlite::Connection& db, const Edit& edit);
// The same for callers that offer no undo: only the folder of `add_contract`.
Result<std::optional<std::string>> apply(const sqlite::Connection& db, const Edit& edit);

// ---- the work of the directory variants, inside the engine's transaction ----

Status rename_account(const sqlite::Connection& db, const RenameAccount& edit);
Status set_archived(const sqlite::Connection& db, const SetArchived& edit);
// The folder of the account that received the contract.
Result<std::string> add_contract(const sqlite::Connection& db, const AddContract& edit);
Status add_party(const sqlite::Connection& db, const AddParty& edit);
Status update_party(const sqlite::Connection& db, const UpdateParty& edit);
Status delete_party(const sqlite::Connection& db, const DeleteParty& edit);
Status add_alias(const sqlite::Connection& db, const AddAlias& edit);
Status delete_alias(const sqlite::Connection& db, const DeleteAlias& edit);
Status set_card(const sqlite::Connection& db, const SetCard& edit);
Status delete_card(const sqlite::Connection& db, const DeleteCard& edit);
Status restore_alias(const sqlite::Connection& db, const RestoreAlias& edit);

// ---- helpers shared by the directory, category and mark edits ----

// The text trimmed of Unicode white space, or "пустое поле: {}" with `word`.
Result<std::string> nonempty(std::string_view text, std::string_view word);
// The longest name a person types for an account, a party, a category or a card holder, in
// characters: longer ones are refused at save, so that no view carries a page-long name.
inline constexpr std::size_t kLongestName = 500;
// `nonempty`, then "слишком длинное поле: {} — не больше 500 знаков" past `kLongestName`.
Result<std::string> name_field(std::string_view text, std::string_view word);
// The same check of a trimmed label whose own texts say when it is empty.
Status short_name(std::string_view name, std::string_view word);
// Refuses a label taken on the other side: an account name that is a party's label
// (`party_side` true), or a party label that is an account's name.
Status label_free(const sqlite::Connection& db, std::string_view text, bool party_side);
// The stored `incoming` of a party: "income" gives none, "refund" itself.
Result<std::optional<std::string>> incoming_db(std::string_view text);
// `message` when the database error names the constraint `kind` ("UNIQUE"), else the error.
std::string on_constraint(std::string error, std::string_view kind, std::string_view message);
// "{bank}/{slug}" made unique among account folders with "-2", "-3", …
Result<std::string> new_folder(const sqlite::Connection& db, std::string_view bank, std::string_view name);

}  // namespace vornelok::store::registry
