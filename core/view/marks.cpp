#include "core/view/marks.hpp"

#include <chrono>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "core/regex.hpp"
#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::view::marks {

namespace {

using ledger::book::Op;

constexpr int kReachDays = 31;  // a storno cancels a debit booked 0 to 30 days before it

const Regex& storno() {
    static const Regex re = Regex::constant(R"((?i)^(отмена|сторно)\b)");
    return re;
}

// Debits are told apart by account and amount in minor units, never by built strings: the set
// is rebuilt from the whole book on every call.
struct Key {
    std::string_view account;
    std::int64_t units;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        return std::hash<std::string_view>{}(k.account) ^ (std::hash<std::int64_t>{}(k.units) * 31);
    }
};

// "Отмена" or "Сторно" at the start, in any case; the first letter is tested before the pattern.
bool storno_text(std::string_view text) {
    // Most texts start with an ASCII character other than white space, which no trim can remove.
    if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80 && !text::is_space(static_cast<unsigned char>(text[0])))
        return false;
    text = text::trim(text);
    if (text.empty()) return false;
    char32_t first = text::decode(text, 0).value;
    if (first != U'о' && first != U'О' && first != U'с' && first != U'С') return false;
    return storno().matches(text);
}

std::optional<std::int64_t> units(const Op& op) {
    auto minor = store::minor(op.amount.abs());
    if (!minor) return std::nullopt;
    return *minor;
}

int days_before(Date earlier, Date later) {
    return static_cast<int>((std::chrono::sys_days{later} - std::chrono::sys_days{earlier}).count());
}

}  // namespace

Cancelled cancelled(const std::vector<Op>& ops) {
    // Storno credits are rare: find them first, then group only the debits of their amounts.
    // Signs are read off the mantissa: a value comparison on every operation of the book costs more.
    auto credit = [](const Op& op) { return !op.amount.is_negative() && !op.amount.is_zero(); };
    std::vector<const Op*> credits;
    std::unordered_set<std::int64_t> amounts;
    for (const Op& op : ops) {
        if (!credit(op) || !storno_text(op.stored_description())) continue;
        credits.push_back(&op);
        if (auto u = units(op)) amounts.insert(*u);
    }
    std::unordered_map<Key, std::vector<const Op*>, KeyHash> debits;
    if (!amounts.empty()) {
        for (const Op& op : ops) {
            if (!op.amount.is_negative()) continue;
            if (auto u = units(op); u && amounts.contains(*u)) debits[{op.account(), *u}].push_back(&op);
        }
    }
    Cancelled set;
    for (const Op* credit : credits) {
        set.insert(credit->id);
        auto u = units(*credit);
        if (!u) continue;
        auto group = debits.find({credit->account(), *u});
        if (group == debits.end()) continue;
        const Op* best = nullptr;
        for (const Op* debit : group->second) {
            int days = days_before(debit->book_date, credit->book_date);
            if (days < 0 || days >= kReachDays || set.contains(debit->id)) continue;
            if (!best || std::tie(debit->book_date, debit->id) > std::tie(best->book_date, best->id)) best = debit;
        }
        if (best) set.insert(best->id);
    }
    return set;
}

std::optional<std::string_view> mark(const Op& op, const Cancelled& cancelled) {
    if (cancelled.contains(op.id)) return "cancel";
    if (op.flow == ledger::book::Flow::spending && op.amount > Decimal::from_minor(0)) return "refund";
    return std::nullopt;
}

}  // namespace vornelok::view::marks
