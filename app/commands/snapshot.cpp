#include "app/commands/snapshot.hpp"

#include <optional>
#include <string>

#include "core/paths.hpp"
#include "core/store.hpp"
#include "core/store/records.hpp"
#include "core/store/schema.hpp"
#include "core/text.hpp"

namespace vornelok::commands::snapshot {
namespace {

// Enough for any amount a Decimal can hold; a longer exponent is no amount anyone typed.
constexpr std::size_t kMaxExponentDigits = 3;

std::string plain_number(std::string_view typed) {
    std::string plain;
    for (std::size_t pos = 0; pos < typed.size();) {
        auto cp = text::decode(typed, pos);
        pos += cp.size;
        if (text::is_space(cp.value)) continue;
        if (cp.value == U',') {
            plain += '.';
        } else if (cp.value == U'\u2212') {
            plain += '-';
        } else {
            text::append(plain, cp.value);
        }
    }
    return plain;
}

std::optional<int> exponent(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty() || text.size() > kMaxExponentDigits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// "1.5e3", "2E-2": the mantissa scaled by a power of ten, exactly; none when the result does not
// fit a Decimal.
std::optional<Decimal> scientific(std::string_view text) {
    auto e = text.find_first_of("eE");
    if (e == std::string_view::npos) return std::nullopt;
    auto mantissa = Decimal::parse(text.substr(0, e));
    auto power = exponent(text.substr(e + 1));
    if (!mantissa || !power) return std::nullopt;
    Decimal value = mantissa->normalize();
    if (*power < 0) return Decimal::from_parts(value.mantissa(), value.scale() - *power);
    for (int i = 0; i < *power; ++i) {
        auto next = value.scale() > 0 ? Decimal::from_parts(value.mantissa(), value.scale() - 1)
                                      : value.checked_mul(Decimal(10));
        if (!next) return std::nullopt;
        value = *next;
    }
    return value;
}

}  // namespace

Result<Decimal> parse_amount(std::string_view amount) {
    auto plain = plain_number(amount);
    if (auto value = Decimal::parse(plain)) return *value;
    if (auto value = scientific(plain)) return *value;
    return fail("не сумма: {}", amount);
}

Result<std::vector<view::snapshots::SnapshotView>> snapshots(std::string_view account) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    return view::snapshots::snapshots(db, account);
}

Status set_snapshot(state::AppState& state, std::string_view account, std::string_view day,
                    std::string_view amount, std::string_view note) {
    auto db = TRY(store::schema::connect(paths::database()));
    Date date = TRY(store::parse_iso(day));
    Decimal value = TRY(parse_amount(amount));
    if (value.round_dp(2) != value) return fail("больше двух знаков после запятой");
    TRY(store::records::set_snapshot(db, account, date, value, note));
    state.invalidate();
    return {};
}

Status delete_snapshot(state::AppState& state, std::string_view account, std::string_view day) {
    auto db = TRY(store::schema::connect(paths::database()));
    Date date = TRY(store::parse_iso(day));
    TRY(store::records::delete_snapshot(db, account, date));
    state.invalidate();
    return {};
}

}  // namespace vornelok::commands::snapshot
