#include "core/statement.hpp"

#include "core/text.hpp"

namespace vornelok::statement {
namespace {

constexpr char32_t kEnDash = 0x2013;
constexpr char32_t kMinusSign = 0x2212;

bool kept(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'+' || c == U',' || c == U'-' || c == U'.'; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Steps 1-2 of reading an amount: dashes that mean minus become "-", then only digits, signs
// and separators stay.
std::string number_characters(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = text::decode(text, pos);
        pos += cp.size;
        char32_t c = cp.value == kEnDash || cp.value == kMinusSign ? U'-' : cp.value;
        if (kept(c)) out.push_back(char(c));
    }
    return out;
}

// A separator that no digit follows ("руб." after the amount, a trailing comma) separates
// nothing; left in place it would turn "1000,50." into 100050.
std::string without_dangling_separators(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool separator = s[i] == ',' || s[i] == '.';
        if (separator && (i + 1 == s.size() || !digit(s[i + 1]))) continue;
        out.push_back(s[i]);
    }
    return out;
}

// With both separators present a comma groups thousands; alone it is the decimal point.
std::string separators_as_point(const std::string& s) {
    bool point = s.find('.') != std::string::npos;
    std::string out;
    for (char c : s) {
        if (c != ',') out.push_back(c);
        else if (!point) out.push_back('.');
    }
    return out;
}

}  // namespace

Operation Operation::make(Date date, Decimal amount, std::string_view description) {
    Operation op;
    op.date = date;
    op.amount = amount;
    op.description = std::string(description);
    return op;
}

Result<Decimal> money(std::string_view text) {
    std::string s = separators_as_point(without_dangling_separators(number_characters(text)));
    if (s.starts_with('+')) s.erase(0, 1);
    auto value = Decimal::parse(s);
    if (!value) return fail("не сумма {}: {}", text::quote(text), value.error());
    if (value->round_dp(2) != *value) return fail("больше двух знаков после запятой: {}", text::quote(text));
    auto two_places = value->rescaled(2);
    if (!two_places) return fail("не сумма {}: число слишком велико", text::quote(text));
    return *two_places;
}

Result<Date> day(std::string_view text) {
    auto parsed = date::parse_dmy(text::trim(text));
    if (!parsed) return fail("не дата {}: {}", text::quote(text), parsed.error());
    return *parsed;
}

namespace {

struct Sums {
    Decimal out;  // absolute values of the negative amounts
    Decimal in;   // the positive amounts
};

// Both sums rounded to kopecks; nullopt when they leave the decimal range.
std::optional<Sums> sums(const std::vector<Operation>& operations) {
    Decimal out, in;
    for (const Operation& op : operations) {
        auto next = op.amount.is_negative() ? out.checked_sub(op.amount) : in.checked_add(op.amount);
        if (!next) return std::nullopt;
        (op.amount.is_negative() ? out : in) = *next;
    }
    return Sums{cents(out), cents(in)};
}

}  // namespace

std::vector<std::string> Statement::reconcile() const {
    std::vector<std::string> problems;
    if (!debit && !credit && !closing) problems.emplace_back("в выписке нет итогов для сверки");
    if (count && *count != operations.size())
        problems.push_back(fmt::format("операций {}, в подвале {}", operations.size(), *count));
    auto totals = sums(operations);
    if (!totals) {
        // Amounts this large cannot be stored either; the statement is refused all the same.
        problems.emplace_back("сумма в пределах i64");
        return problems;
    }
    if (debit && totals->out != *debit) problems.push_back(fmt::format("расход {}, в подвале {}", totals->out, *debit));
    if (credit && totals->in != *credit)
        problems.push_back(fmt::format("приход {}, в подвале {}", totals->in, *credit));
    if (opening && closing) {
        auto expected = opening->checked_add(totals->in).and_then([&](Decimal d) { return d.checked_sub(totals->out); });
        if (!expected) {
            problems.emplace_back("сумма в пределах i64");
        } else if (cents(*expected) != *closing) {
            problems.push_back(fmt::format("остаток по операциям {}, в выписке {}", cents(*expected), *closing));
        }
    }
    return problems;
}

Decimal cents(const Decimal& amount) {
    Decimal rounded = amount.round_dp(2);
    return rounded.rescaled(2).value_or(rounded);
}

}  // namespace vornelok::statement
