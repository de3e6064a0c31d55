/*
 * Keeps a bond's facts, coupon schedule and events in SQLite and reads them back. A save is one
 * write transaction: it checks that the instrument is stored, overwrites the bond row, then clears
 * and refills coupons and events through the two helpers. Reads go row by row, turning day text
 * into dates and amounts into decimals through the broker value check, and the first row that
 * fails ends the whole read with its error.
 */
#include "core/store/invest_bonds.hpp"

#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/text.hpp"

namespace vornelok::store::invest_bonds {
namespace {

namespace bond = vornelok::invest::bond;

// The row reader receives the stepped query itself, so the order of these columns is an agreement
// with it. The uid is not selected and is handed over beside the query.
constexpr auto kInfo = R"sql(
    SELECT coupons_per_year, floating, amortization, perpetual, subordinated, call_date, risk, sector, rating,
           qualified, nominal, maturity
    FROM invest_bond WHERE uid = ?)sql";
constexpr auto kSaveBond = R"sql(
    INSERT OR REPLACE INTO invest_bond(uid, coupons_per_year, floating, amortization, perpetual, subordinated,
                                       call_date, risk, sector, rating, qualified, nominal, maturity)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";
constexpr auto kDeleteCoupons = R"sql(DELETE FROM invest_coupon WHERE instrument = ?)sql";
constexpr auto kSaveCoupon = R"sql(
    INSERT OR REPLACE INTO invest_coupon(instrument, number, day, pay, currency, kind, period)
    VALUES (?, ?, ?, ?, ?, ?, ?))sql";
constexpr auto kDeleteEvents = R"sql(DELETE FROM invest_event WHERE instrument = ?)sql";
constexpr auto kSaveEvent = R"sql(
    INSERT OR REPLACE INTO invest_event(instrument, kind, number, day, pay, value, note)
    VALUES (?, ?, ?, ?, ?, ?, ?))sql";
// Days are stored year first, so sorting the text sorts by date. Rows that share a day come in no
// promised order.
constexpr auto kCoupons = R"sql(
    SELECT number, day, pay, currency, kind, period FROM invest_coupon WHERE instrument = ? ORDER BY day)sql";
constexpr auto kEvents = R"sql(
    SELECT kind, number, day, pay, value, note FROM invest_event WHERE instrument = ? ORDER BY day)sql";

int flag(bool value) { return value ? 1 : 0; }

// Runs inside the caller's transaction, so the delete and the inserts take effect together. The
// delete goes by `uid` but each row is stored under its own `instrument`: the two must be equal,
// or the next save would not clear the row.
Status save_coupons(const sqlite::Connection& db, const std::string& uid, const std::vector<bond::Coupon>& coupons) {
    TRY(db.run(kDeleteCoupons, uid));
    auto save = TRY(db.prepare(kSaveCoupon));
    for (const auto& c : coupons) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
        // the reset comes before the bind on each pass.
        TRY(save.reset());
        TRY(save.bind_all(c.instrument, c.number, iso(c.day), c.pay.to_string(), c.currency, c.kind, c.period));
        TRY(save.run());
    }
    return {};
}

Status save_events(const sqlite::Connection& db, const std::string& uid, const std::vector<bond::Event>& events) {
    TRY(db.run(kDeleteEvents, uid));
    auto save = TRY(db.prepare(kSaveEvent));
    for (const auto& e : events) {
        TRY(save.reset());
        // An absent pay or value is bound as NULL and reads back as none, which keeps it apart
        // from a stored zero.
        TRY(save.bind_all(e.instrument, e.kind, e.number, iso(e.day), invest::stored(e.pay), invest::stored(e.value), e.note));
        TRY(save.run());
    }
    return {};
}

// A bond's stored value, named by its row when it is refused: "купон \"uid\" 3: {}".
template <class T>
Result<T> named(std::string_view what, std::string_view uid, std::int64_t number, Result<T> read) {
    if (!read) return fail("{} {} {}: {}", what, text::quote(uid), number, read.error());
    return read;
}

}  // namespace

Result<std::optional<bond::BondInfo>> info(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kInfo));
    TRY(query.bind_all(uid));
    if (!TRY(query.step())) return std::nullopt;
    return TRY(bond::from_row(query, uid));
}

Result<bool> save(const sqlite::Connection& db, const bond::BondInfo& info, const std::vector<bond::Coupon>& coupons,
                  const std::vector<bond::Event>& events) {
    // Opened before the instrument check, so the check and the writes see the same state. The
    // answer false leaves before the first write, and a failing step leaves before the commit.
    auto tx = TRY(sqlite::Transaction::write(db));
    if (!TRY(invest::known_instrument(db, info.uid))) return false;
    // The thirteen values are bound by position and must follow the column list of the insert.
    TRY(db.run(kSaveBond, info.uid, info.coupons_per_year, flag(info.floating), flag(info.amortization),
               flag(info.perpetual), flag(info.subordinated), invest::stored(info.call_date), info.risk, info.sector,
               info.rating, flag(info.qualified), invest::stored(info.nominal), invest::stored(info.maturity)));
    TRY(save_coupons(db, info.uid, coupons));
    TRY(save_events(db, info.uid, events));
    TRY(tx.commit());
    return true;
}

Result<std::vector<bond::Coupon>> coupons(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kCoupons));
    TRY(query.bind_all(uid));
    std::vector<bond::Coupon> list;
    // Each value is read before the record is made: a refusal then leaves nothing half-built.
    while (TRY(query.step())) {
        std::int64_t number = TRY(query.integer(0));
        Date day = TRY(parse_iso(TRY(query.text_view(1))));
        // Pay is required here, so text that is not a number reads as zero. A number outside the
        // broker's domain fails the read, and the message names the bond and coupon number, which
        // is why the number is read first.
        Decimal pay = TRY(named("купон", uid, number, invest::value(TRY(query.text_view(2)))));
        std::string currency = TRY(query.text(3));
        std::string kind = TRY(query.text(4));
        std::int64_t period = TRY(query.integer(5));
        list.push_back(bond::Coupon{.instrument = uid, .number = number, .day = day, .pay = pay,
                                    .currency = std::move(currency), .kind = std::move(kind), .period = period});
    }
    return list;
}

Result<std::vector<bond::Event>> events(const sqlite::Connection& db, const std::string& uid) {
    auto query = TRY(db.prepare(kEvents));
    TRY(query.bind_all(uid));
    std::vector<bond::Event> list;
    while (TRY(query.step())) {
        std::string kind = TRY(query.text(0));
        std::int64_t number = TRY(query.integer(1));
        Date day = TRY(parse_iso(TRY(query.text_view(2))));
        // The optional overload is chosen here: NULL and unreadable text both give none, where a
        // coupon's pay would give zero.
        auto pay = TRY(named("событие", uid, number, invest::value(TRY(query.optional_text(3)))));
        auto value = TRY(named("событие", uid, number, invest::value(TRY(query.optional_text(4)))));
        std::string note = TRY(query.text(5));
        list.push_back(bond::Event{.instrument = uid, .kind = std::move(kind), .number = number, .day = day,
                                   .pay = pay, .value = value, .note = std::move(note)});
    }
    return list;
}

}  // namespace vornelok::store::invest_bonds
