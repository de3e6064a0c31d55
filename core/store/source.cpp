/*
 * Reads and writes the payout settings held in the party table. The read path steps the marked
 * rows and passes each stored day text through parse_days, so sources, which only drops the ids,
 * fails on the same bad text. The write path checks the party first, then parses the days with
 * that same function and stores them in normal form.
 */
#include "core/store/source.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/budget.hpp"
#include "core/text.hpp"

namespace vornelok::store::source {

namespace {

constexpr std::string_view kSeparators = " ,;";

// COALESCE turns a NULL pay_days into '', since query.text accepts only TEXT and would fail on
// NULL.
constexpr std::string_view kSourceParties = R"sql(
    SELECT id, label, COALESCE(pay_days, '') FROM party WHERE distribute = 1 ORDER BY label)sql";

constexpr std::string_view kPartyOwner = "SELECT owner FROM party WHERE id = ?";
constexpr std::string_view kSetSource = "UPDATE party SET distribute = ?, pay_days = ? WHERE id = ?";

// Only a missing party is "стороны нет в справочнике"; the other failures keep their own text.
Result<bool> owner_of(const sqlite::Connection& db, std::int64_t party) {
    auto query = TRY(db.prepare(kPartyOwner));
    TRY(query.bind(1, party));
    if (!TRY(query.step())) return fail("стороны нет в справочнике");
    return TRY(query.integer(0)) != 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> parse_days(std::string_view text) {
    std::vector<std::uint8_t> days;
    std::size_t start = 0;
    // For "5,20" the parts start at 0 and 2, then start becomes 5, past the size of 4, and the
    // loop ends. At start == size, substr still gives an empty part, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(kSeparators, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            auto day = budget::parse_day(part);
            if (!day) return fail("день выплаты 1–31: {}", text::escape(part));
            days.push_back(*day);
        }
        start = end + 1;
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

Result<std::vector<std::pair<std::int64_t, budget::payouts::Source>>> source_parties(const sqlite::Connection& db) {
    std::vector<std::pair<std::int64_t, budget::payouts::Source>> out;
    auto query = TRY(db.prepare(kSourceParties));
    while (TRY(query.step())) {
        std::int64_t id = TRY(query.integer(0));
        std::string label = TRY(query.text(1));
        std::vector<std::uint8_t> days = TRY(parse_days(TRY(query.text(2))));
        out.emplace_back(id, budget::payouts::Source{.label = std::move(label), .days = std::move(days)});
    }
    return out;
}

Result<std::vector<budget::payouts::Source>> sources(const sqlite::Connection& db) {
    auto parties = TRY(source_parties(db));
    std::vector<budget::payouts::Source> out;
    out.reserve(parties.size());
    for (auto& [id, source] : parties) out.push_back(std::move(source));
    return out;
}

Status set(const sqlite::Connection& db, std::int64_t party, bool distribute, std::string_view days) {
    bool owner = TRY(owner_of(db, party));
    // Switching distribution off stays allowed for the owner; the days are still parsed then, so a
    // bad text fails either way.
    if (distribute && owner) return fail("свои переводы не распределяются");
    std::vector<std::uint8_t> parsed = TRY(parse_days(days));
    std::optional<std::string> pay_days;
    // "20 5; 5" is stored as "5,20"; with no days pay_days stays nullopt, not an empty string.
    for (std::uint8_t day : parsed) pay_days = (pay_days ? *pay_days + "," : std::string()) + std::to_string(day);
    return db.run(kSetSource, distribute ? 1 : 0, pay_days, party);
}

}  // namespace vornelok::store::source
