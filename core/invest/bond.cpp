/*
 * Reads parsed broker answers leniently into bond records, and rebuilds the bond record from a
 * database row. The three JSON readers skip what lacks an identity or a date, while other fields
 * that do not read fall back to a default. Coupons and events are labelled with the uid the caller
 * passes. No reader keeps results between calls, so they may run in any order.
 */
#include "core/invest/bond.hpp"

#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/store/invest_bonds.hpp"
#include "core/text.hpp"

namespace vornelok::invest::bond {
namespace {

using nlohmann::json;
namespace read = model::read;

// Only a JSON boolean counts: the string "true" and the number 1 both give false. The type test
// comes first because get<bool> throws on another type.
bool flag(const json& object, std::string_view key) {
    const json& value = read::field(object, key);
    return value.is_boolean() && value.get<bool>();
}

// The code matches in upper case only, and an unknown level gives an empty text: RISK_LEVEL_LOW
// becomes LOW and then "низкий", while "moderate" gives nothing.
std::string risk(std::string_view level) {
    std::string code = read::strip(level, "RISK_LEVEL_");
    if (code == "LOW") return "низкий";
    if (code == "MODERATE") return "средний";
    if (code == "HIGH") return "высокий";
    return "";
}

// Unlike the risk level, an unknown type still gets a word, so a coupon's kind is never empty.
std::string coupon_kind(std::string_view type) {
    std::string code = read::strip(type, "COUPON_TYPE_");
    if (code == "FIX") return "фиксированный";
    if (code == "CONSTANT") return "постоянный";
    if (code == "FLOATING") return "плавающий";
    if (code == "DISCOUNT") return "дисконт";
    if (code == "MORTGAGE") return "ипотечный";
    if (code == "VARIABLE") return "переменный";
    return "прочий";
}

// The latest dated rating, the last one among equals; an undated one ranks below every date.
std::string rating(const json& instrument) {
    const json& ratings = read::field(instrument, "ratings");
    if (!ratings.is_array() || ratings.empty()) return "";
    const json* chosen = nullptr;
    std::optional<Date> best;
    for (const json& item : ratings) {
        auto key = read::date(item, "ratingDate");
        // Optionals compare with an empty one below any value and two empty ones equal, so >= does
        // the whole ranking: a later entry wins a tie, dated or not.
        if (chosen == nullptr || key >= best) {
            chosen = &item;
            best = key;
        }
    }
    // A missing agency or level leaves a stray space at one end, as in " ruAA", which the trim
    // removes.
    std::string joined = read::text(*chosen, "agencyName") + " " + read::text(*chosen, "ratingLevel");
    return std::string(text::trim(joined));
}

// Returns a reference, so the fallback array is static and outlives the call.
const json& events_of(const json& answer) {
    static const json empty = json::array();
    const json& value = read::field(answer, "events");
    return value.is_array() ? value : empty;
}

std::optional<Date> stored_date(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    auto day = store::parse_iso(*text);
    if (!day) return std::nullopt;
    return *day;
}

}  // namespace

std::optional<BondInfo> info(const json& answer) {
    const json& item = read::field(answer, "instrument");
    auto uid = read::optional_text(item, "uid");
    if (!uid) return std::nullopt;
    return BondInfo{
        .uid = *uid,
        .coupons_per_year = wire::integer(read::field(item, "couponQuantityPerYear")).value_or(0),
        .floating = flag(item, "floatingCouponFlag"),
        .amortization = flag(item, "amortizationFlag"),
        .perpetual = flag(item, "perpetualFlag"),
        .subordinated = flag(item, "subordinatedFlag"),
        .call_date = read::date(item, "callDate"),
        .risk = risk(read::text(item, "riskLevel")),
        .sector = read::text(item, "sector"),
        .rating = rating(item),
        .qualified = flag(item, "forQualInvestorFlag"),
        .nominal = wire::decimal(read::field(item, "nominal")),
        .maturity = read::date(item, "maturityDate"),
    };
}

std::vector<Coupon> coupons(const json& answer, const std::string& uid) {
    std::vector<Coupon> list;
    for (const json& item : events_of(answer)) {
        auto number = wire::integer(read::field(item, "couponNumber"));
        auto day = read::date(item, "couponDate");
        if (!number || !day) continue;
        const json& pay = read::field(item, "payOneBond");
        // A coupon without a payment is kept, with zero in RUB.
        list.push_back(Coupon{
            .instrument = uid,
            .number = *number,
            .day = *day,
            .pay = wire::decimal(pay).value_or(Decimal()),
            .currency = read::currency(pay).value_or("RUB"),
            .kind = coupon_kind(read::text(item, "couponType")),
            .period = wire::integer(read::field(item, "couponPeriod")).value_or(0),
        });
    }
    return list;
}

std::vector<Event> events(const json& answer, const std::string& uid) {
    std::vector<Event> list;
    for (const json& item : events_of(answer)) {
        std::string kind = read::strip(read::text(item, "eventType"), "EVENT_TYPE_");
        if (kind != "MTY" && kind != "CALL") continue;
        auto day = read::date(item, "eventDate");
        // An eventDate that reads as absent gives way to payDate; 1970-01-01 reads so, as the CALL
        // case in the test shows.
        if (!day) day = read::date(item, "payDate");
        if (!day) continue;
        // A zero amount becomes absent here, not 0 as in a coupon, so value {"units": "0"} leaves
        // the field empty.
        list.push_back(Event{
            .instrument = uid,
            .kind = kind,
            .number = wire::integer(read::field(item, "eventNumber")).value_or(0),
            .day = *day,
            .pay = read::nonzero(read::field(item, "payOneBond")),
            .value = read::nonzero(read::field(item, "value")),
            .note = read::text(item, "note"),
        });
    }
    return list;
}

Result<BondInfo> from_row(const store::sqlite::Query& row, const std::string& uid) {
    auto nominal = store::invest::value(TRY(row.optional_text(10)));
    if (!nominal) return fail("облигация {}: {}", text::quote(uid), nominal.error());
    // Column numbers follow the SELECT list in the header; a change of order there must be
    // repeated here. Flags are stored as integers, where anything but 0 is true.
    return BondInfo{
        .uid = uid,
        .coupons_per_year = TRY(row.integer(0)),
        .floating = TRY(row.integer(1)) != 0,
        .amortization = TRY(row.integer(2)) != 0,
        .perpetual = TRY(row.integer(3)) != 0,
        .subordinated = TRY(row.integer(4)) != 0,
        .call_date = stored_date(TRY(row.optional_text(5))),
        .risk = TRY(row.text(6)),
        .sector = TRY(row.text(7)),
        .rating = TRY(row.text(8)),
        .qualified = TRY(row.integer(9)) != 0,
        .nominal = *nominal,
        .maturity = stored_date(TRY(row.optional_text(11))),
    };
}

}  // namespace vornelok::invest::bond
