/*
 * Turns a parsed statement into JSON whose keys keep the order in which they are written here, so
 * two dumps can be compared as text. to_json builds the operations array first, one object per
 * operation, and moves it in as the last field. Both levels share the same small writers, and
 * amounts go out as strings, so no floating-point rounding touches them.
 */
#include "tools/parse_statement/statement_json.hpp"

#include "core/store.hpp"
#include "core/store/import.hpp"

namespace vornelok::parse_statement {

namespace {

using Json = nlohmann::ordered_json;

// Calls write only when there is a value. Both branches are spelled as Json because the
// conditional needs one common type.
template <class T, class F>
Json optional(const std::optional<T>& value, F write) {
    return value ? Json(write(*value)) : Json(nullptr);
}

std::string date_text(Date day) { return store::iso(day); }
std::string decimal_text(const Decimal& value) { return value.to_string(); }
std::string text_of(const std::string& text) { return text; }

Json operation_json(const statement::Operation& op) {
    // nlohmann reads a list of pairs that each start with a string as an object, not as an array.
    return Json{
        {"date", date_text(op.date)},
        {"book_date", optional(op.book_date, date_text)},
        {"time", optional(op.time, text_of)},
        {"amount", decimal_text(op.amount)},
        {"op_amount", optional(op.op_amount, decimal_text)},
        {"op_currency", optional(op.op_currency, text_of)},
        {"card", optional(op.card, text_of)},
        {"kind", optional(op.kind, text_of)},
        {"doc_id", optional(op.doc_id, text_of)},
        {"description", op.description},
        {"fp", store::import::fingerprint(op)},
    };
}

}  // namespace

nlohmann::ordered_json to_json(const statement::Statement& s) {
    // Starting from array() makes a statement without operations print [] instead of null.
    Json operations = Json::array();
    for (const auto& op : s.operations) operations.push_back(operation_json(op));
    auto balance = [](const statement::DatedBalance& b) {
        return Json{{"day", date_text(b.day)}, {"amount", decimal_text(b.amount)}};
    };
    return Json{
        {"bank", s.bank},
        {"contract", s.contract},
        {"currency", s.currency},
        {"period_from", date_text(s.period_from)},
        {"period_to", date_text(s.period_to)},
        {"created", optional(s.created, date_text)},
        {"opening", optional(s.opening, decimal_text)},
        {"closing", optional(s.closing, decimal_text)},
        {"count", s.count ? Json(*s.count) : Json(nullptr)},
        {"debit", optional(s.debit, decimal_text)},
        {"credit", optional(s.credit, decimal_text)},
        {"balance", s.balance ? balance(*s.balance) : Json(nullptr)},
        {"bank_id", optional(s.bank_id, text_of)},
        {"operations", std::move(operations)},
    };
}

}  // namespace vornelok::parse_statement
