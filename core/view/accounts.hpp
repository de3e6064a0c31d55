// Account cards, balance history and the archive check: what the user's accounts hold and how
// far their statements reach. Every function reads the database afresh and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::accounts {

struct StatementView {
    std::string from = {};
    std::string to = {};
    std::optional<std::string> created = {};
    std::optional<std::string> file = {};
    std::optional<std::string> name = {};  // the file's last component with long numbers masked
    std::string imported = {};
    std::optional<std::string> opening = {};
    std::optional<std::string> closing = {};
};

struct AccountView {
    std::string id = {};
    std::string name = {};
    std::string bank = {};
    std::string bank_name = {};
    bool archived = false;
    std::string kind = {};
    std::string currency = {};
    std::string data_from = {};
    std::string data_to = {};
    std::optional<std::string> balance = {};      // broker securities included
    std::optional<std::string> balance_rub = {};
    std::optional<std::string> as_of = {};
    bool stale = false;
    bool has_snapshot = false;
    std::vector<StatementView> statements = {};
};

struct Point {
    std::string day = {};
    std::optional<std::string> balance = {};
    bool unknown = false;
};

// Every account with a statement, in display order, with its balance on `day` (or on its last
// covered day when `day` has none) priced by `rates`.
Result<std::vector<AccountView>> accounts(const store::sqlite::Connection& db, Date day,
                                          const ledger::book::Rates& rates);

// One point per day from `from` through `to`; "период длиннее 100 лет" past 36,525 days.
Result<std::vector<Point>> history(const store::sqlite::Connection& db, std::string_view account, Date from, Date to);

// Passes when the account has no card or its card's balance is zero; refuses otherwise.
Status archive_check(const store::sqlite::Connection& db, const ledger::book::Book& book, std::string_view account,
                     Date today);

// Runs of nine or more ASCII digits become "…" and their last four digits.
std::string mask_numbers(std::string_view text);

void to_json(Json& out, const StatementView& v);
void to_json(Json& out, const AccountView& v);
void to_json(Json& out, const Point& v);

}  // namespace vornelok::view::accounts
