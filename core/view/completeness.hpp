// How complete the imported history is: the own transfers whose other leg no statement holds,
// grouped by account and by the bank their text names, the stretches no statement covers, and the
// transfers to own accounts kept without statements. Also the all-time report the overview uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/report.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"
#include "core/view/untracked.hpp"

namespace vornelok::view::completeness {

struct UnmatchedOp {
    std::int64_t id = 0;
    std::string date = {};
    std::string amount = {};
    std::string currency = {};
    std::string text = {};
};

struct UnmatchedGroup {
    std::string account = {};
    std::string name = {};
    std::string source = {};  // the bank's name, else the title all its operations share
    bool bank = false;
    std::optional<std::string> bank_id = {};
    std::uint64_t count = 0;
    std::string in_rub = {};
    std::string out_rub = {};
    std::string first = {};
    std::string last = {};
    std::vector<UnmatchedOp> ops = {};  // newest first
};

struct GapView {
    std::string account = {};
    std::string name = {};
    std::string from = {};
    std::string to = {};
};

struct Completeness {
    std::string start = {};
    std::string end = {};
    std::uint64_t count = 0;
    std::string in_rub = {};
    std::string out_rub = {};
    std::vector<std::string> missing_rates = {};
    std::vector<UnmatchedGroup> groups = {};  // by turnover, largest first
    untracked::Untracked untracked = {};
    std::vector<GapView> gaps = {};
};

// A bank a text names: its display name and, where it has one, its statement format id.
struct Bank {
    std::string_view name;
    std::optional<std::string_view> id = {};
};

struct AllTime {
    Date start = {};  // the earliest operation date; today for an empty book
    ledger::report::Report report = {};
};

struct UnmatchedCount {
    std::uint64_t count = 0;
    Date since = {};
};

// The earliest operation date of the book; none for an empty book.
std::optional<Date> earliest_date(const ledger::book::Book& book);
// The period report from the first operation to today.
Result<AllTime> all_time(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today);
// Own transfers without a pair over all time, untracked accounts excluded.
Result<UnmatchedCount> unmatched_total(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today);
// `anonymised` shows the processed texts of the listed operations instead of the statements' own.
Result<Completeness> completeness(const store::sqlite::Connection& db, const ledger::book::Book& book, Date today,
                                  bool anonymised);
// The first bank of the fixed table whose name the text holds, in any case.
std::optional<Bank> bank_of(std::string_view text);

// The account's display name in the book, else its folder.
std::string account_name(const ledger::book::Book& book, std::string_view folder);

void to_json(Json& out, const UnmatchedOp& v);
void to_json(Json& out, const UnmatchedGroup& v);
void to_json(Json& out, const GapView& v);
void to_json(Json& out, const Completeness& v);

}  // namespace vornelok::view::completeness
