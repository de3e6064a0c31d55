// The directory: the user's accounts with their contracts, the parties with their aliases and
// settings, the cards, the categories and the pending proposals: every key an edit needs.
// Read only; every record is owned by the reply.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/registry.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/categories.hpp"
#include "core/view/json.hpp"
#include "core/view/proposals.hpp"

namespace vornelok::view::directory {

using AliasView = store::registry::AliasRow;

struct ContractView {
    std::string number = {};
    std::string kind = {};  // "счёт" when the number does not classify
    std::uint64_t operations = 0;
    std::optional<std::string> last_day = {};  // the latest booking day
    std::vector<AliasView> aliases = {};
};

struct DirectoryAccount {
    std::string folder = {};
    std::string bank = {};
    std::string bank_name = {};
    std::string name = {};
    bool archived = false;
    std::vector<ContractView> contracts = {};  // by number
};

struct PartyView {
    std::int64_t id = 0;
    std::string label = {};
    bool owner = false;
    std::string incoming = {};  // "income" when stored as null
    std::optional<std::int64_t> category = {};
    bool distribute = false;
    std::string pay_days = {};
    bool untracked = false;
    std::string bank = {};
    std::uint64_t operations = 0;  // always 0 for the owner
    std::vector<AliasView> aliases = {};
};

struct CardView {
    std::string tail = {};
    std::string holder = {};
};

struct Directory {
    std::vector<DirectoryAccount> accounts = {};  // only accounts with a contract
    std::vector<PartyView> parties = {};          // owner first, then by label
    std::vector<CardView> cards = {};             // "default" last
    std::vector<categories::CategoryView> categories = {};
    std::vector<proposals::ProposalView> proposals = {};
};


// The proposals carry the statement texts of the operations they would change.
Result<Directory> directory(const store::sqlite::Connection& db, const ledger::book::Book& book);

void to_json(Json& out, const ContractView& v);
void to_json(Json& out, const DirectoryAccount& v);
void to_json(Json& out, const PartyView& v);
void to_json(Json& out, const CardView& v);
void to_json(Json& out, const Directory& v);

}  // namespace vornelok::view::directory
