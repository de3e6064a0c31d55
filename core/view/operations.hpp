// The operations feed: one page of a period's operations, filtered, searched by text or amount,
// newest first, with the number of matches and the totals over every match. Transfers and
// conversions are listed once, by their outgoing leg, with the other leg beside them. A row shares
// its category's name and code, its account's name and its party's label with every other row
// that shows them, so that a long one is held once however many rows repeat it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ledger/book.hpp"
#include "core/ledger/report.hpp"
#include "core/result.hpp"
#include "core/shared_text.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/ops_totals.hpp"
#include "core/view/search.hpp"

namespace vornelok::view::operations {

inline constexpr std::uint64_t kDefaultLimit = 500;

struct OpsQuery {
    std::string start = {};
    std::string end = {};
    std::optional<std::string> account = {};
    std::optional<std::string> text = {};
    std::optional<std::string> group = {};
    std::optional<std::string> category = {};
    std::optional<std::string> code = {};
    std::optional<std::string> not_code = {};
    std::optional<std::uint64_t> limit = {};

    // An object with these keys ("start" and "end" required) or an array of exactly nine values
    // in field order; the error describes what did not fit.
    static Result<OpsQuery> from_json(const nlohmann::json& value);
    // The object that reads as this query again, absent fields written as null.
    nlohmann::json to_json() const;

    bool operator==(const OpsQuery&) const = default;
};

struct Counterpart {
    std::string account = {};
    SharedText account_name = {};
    std::string amount = {};
    std::string currency = {};
};

struct OpView {
    std::int64_t id = 0;
    std::string day = {};
    std::string date = {};
    std::optional<std::string> time = {};
    std::string account = {};
    SharedText account_name = {};
    std::string currency = {};
    std::string amount = {};
    std::optional<std::string> amount_rub = {};
    std::optional<std::string> op_amount = {};
    std::optional<std::string> op_currency = {};
    std::string description = {};
    std::string title = {};
    SharedText party = {};
    bool party_unnamed = false;
    std::string group = {};
    SharedText category = {};
    std::optional<SharedText> category_code = {};
    bool category_manual = false;
    bool category_party = false;
    bool income_side = false;
    std::string kind = {};
    std::string card = {};
    std::optional<Counterpart> counterpart = {};
    std::optional<std::string> mark = {};
    bool fx_unpaired = false;
};

struct OpsPage {
    std::uint64_t total = 0;
    std::vector<OpView> items = {};
    ops_totals::OpsTotals totals = {};
};

// The query compiled for one run.
struct Filter {
    OpsQuery query;
    std::optional<search::Needle> needle = {};
};

Result<OpsPage> operations(const store::sqlite::Connection& db, const ledger::book::Book& book, const OpsQuery& query);
// The page over a period report already made for the query's period.
Result<OpsPage> page(const ledger::book::Book& book, const ledger::report::Report& report, const OpsQuery& query);

// "Конвертация из …" / "Конвертация в …" for a conversion row without its other leg; none otherwise.
std::optional<std::string> fx_title(const OpView& row);

// The page as the reply's compact JSON text, records' fields in declaration order, absent values
// null, bytes that are not UTF-8 written as U+FFFD. Written without a tree: each distinct shared
// text is escaped once and its escaped bytes copied into every row that shows it.
std::string reply_text(const OpsPage& page);

}  // namespace vornelok::view::operations
