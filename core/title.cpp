/*
 * Turns a bank's operation description and kind code into a short display title. White space is
 * squashed first, then a chain of readers is tried: exact kind codes, a table of regex forms,
 * keywords, document prefixes, and last the first phrase, which gives a string for any text. The
 * first reader that returns a value ends the chain, so their order decides a text that several
 * could read. Whatever is found goes through one final trim and cut. Many forms pass their
 * captured part through the merchant cleaner, which is also callable on its own. Patterns sit in
 * function-local statics, compiled once on first use.
 */
#include "core/title.hpp"

#include <array>
#include <cstddef>
#include <optional>

#include <fmt/format.h>

#include "core/regex.hpp"
#include "core/text.hpp"

namespace vornelok::title {

namespace {

constexpr std::size_t kLongTitle = 91;  // titles of this many characters or more are cut
constexpr std::size_t kCutTitle = 89;   // characters kept before the ellipsis

// An optional group that took no part in the match yields an empty text, so the forms need not
// test each group.
std::string_view group(const Captures& c, std::size_t n) {
    auto g = c.group(n);
    return g ? g->text : std::string_view();
}

// The text without the first match of the pattern.
std::string strip(const Regex& pattern, std::string_view text) {
    // The patterns handed in are all tied to the start or the end of the text, so joining the two
    // pieces does not glue inner words together. A text without a match comes back as a plain
    // copy.
    auto m = pattern.find(text);
    if (!m) return std::string(text);
    return std::string(text.substr(0, m->begin)) + std::string(text.substr(m->end));
}

// The first `n` characters (code points) of the text.
std::string_view first_chars(std::string_view t, std::size_t n) {
    std::size_t pos = 0;
    // Steps by decoded size, so the cut never splits a letter: 89 times "ж" ends at byte 178. The
    // check on `pos` keeps the precondition of decode and lets a shorter text through whole.
    for (std::size_t i = 0; i < n && pos < t.size(); ++i) pos += text::decode(t, pos).size;
    return t.substr(0, pos);
}

// The currency and amount a bank prints after the merchant of a card payment ("SHOP 12,00 RUB").
const Regex& amount_tail() {
    // Takes one word plus three capitals. Of "SHOP 1 200,00 RUB" it takes only " 200,00 RUB";
    // merchant then drops the " 1" that is left.
    static const auto p = Regex::constant(R"(\s+\S+\s+[A-Z]{3}$)");
    return p;
}

// The amount must go first: merchant drops a number only at the very end, so in "SHOP 12 450,00
// RUB" the 12 is out of its reach until the tail is gone.
std::string merchant_of(std::string_view raw) { return merchant(strip(amount_tail(), raw)); }

using Form = std::optional<std::string> (*)(std::string_view);

// Each Source has its own static pattern. The argument must be a named array such as those below,
// as C++ takes no string literal for a template argument.
template <const char* Source>
const Regex& compiled() {
    static const auto p = Regex::constant(Source);
    return p;
}

// Each form answers a title or nothing; the forms are tried in table order.
constexpr char kCardDescriptor[] = R"(\\[A-Z]{2,3}\\[^\\]*\\([^\\]+)$)";
constexpr char kBoughtCurrency[] = R"(^Зачисление купленной валюты ([A-Z]{3}))";
constexpr char kSoldCurrency[] = R"(^Зачисление продан{1,2}ой валюты ([A-Z]{3}))";
// The name is matched lazily, so the optional full stop and tax remark stay out of it: "от Иван
// Иванович И. Без НДС" gives "от" and "Иван Иванович И".
constexpr char kSbpTransfer[] = R"(^Перевод C\d+ через Систему быстрых платежей (от|на) (.+?)\.?(?: Без НДС.*)?$)";
// The opening bracket is required; the name ends before it and before the blanks in front of it.
constexpr char kSbpFrom[] = R"(^Перевод через СБП от ([^(]+?)\s*\()";
constexpr char kRefundPayment[] = R"(^Возврат средств по операции оплаты (.+)$)";
constexpr char kRefundPaid[] = R"(^Возврат средств по оплате (.+?)(?: g\. .*)?$)";
constexpr char kRefundQr[] = R"(^Возврат средств СБП QR \((.+)\)$)";
constexpr char kRefundSbp[] = R"(^Возврат покупки через СБП\. (.+?)\.?$)";
constexpr char kCancelServices[] = R"(^Отмена оплаты услуг (.+)$)";
constexpr char kCancelPayment[] = R"(^Отмена операции оплаты (.+)$)";
constexpr char kSoldDebit[] = R"(^Списание проданной валюты ([A-Z]{3}))";
constexpr char kQrPayment[] = R"(^Оплата СБП QR \((.+)\)$)";
constexpr char kGoodsPayment[] = R"(^Оплата товаров и услуг (.+)$)";
constexpr char kPaymentIn[] = R"(^Оплата в (.+)$)";
// Not tied to the start of the text, so its form checks the prefix itself. The name holds no full
// stop and must reach the end of the text, less a final number.
constexpr char kRecipient[] = R"(Получатель ([^.]+?)\s*(?:\d+)?$)";
constexpr char kCurrencyPrefixed[] = R"(^[A-Z]{3}, (.+)$)";
constexpr char kMerchantName[] = R"(Наименование ТСП получателя: (.+?) Идентификатор)";

template <const char* Source>
std::optional<Captures> match(std::string_view t) {
    // Most descriptions match no form: a plain search first spares building their groups.
    const auto& re = compiled<Source>();
    if (!re.matches(t)) return std::nullopt;
    return re.captures(t);
}

// Captureless lambdas convert to plain function pointers, so the table is a constant. Keep the
// size equal to the number of lambdas: with fewer, the rest would be null pointers that by_form
// calls; with more, it does not compile.
constexpr std::array<Form, 18> kForms{
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kCardDescriptor>(t);
        if (!m) return std::nullopt;
        static const auto mcc = Regex::constant(R"(\s+MCC\d+$)");
        // "SHOP 12 MCC5411" first loses " MCC5411", which leaves the 12 at the end for merchant to
        // drop.
        return merchant(strip(mcc, group(*m, 1)));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kBoughtCurrency>(t);
        if (!m) return std::nullopt;
        return fmt::format("Покупка {}", group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kSoldCurrency>(t);
        if (!m) return std::nullopt;
        return fmt::format("Продажа {}", group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kSbpTransfer>(t);
        if (!m) return std::nullopt;
        return fmt::format("Перевод СБП {} {}", group(*m, 1), group(*m, 2));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kSbpFrom>(t);
        if (!m) return std::nullopt;
        return fmt::format("Перевод СБП от {}", group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kRefundPayment>(t);
        if (!m) return std::nullopt;
        return fmt::format("Возврат: {}", merchant_of(group(*m, 1)));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kRefundPaid>(t);
        if (!m) return std::nullopt;
        return fmt::format("Возврат: {}", merchant(group(*m, 1)));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kRefundQr>(t);
        if (!m) return std::nullopt;
        // Kept as captured: merchant would turn "Кофейня 1" into "Кофейня".
        return fmt::format("Возврат: {}", group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kRefundSbp>(t);
        if (!m) return std::nullopt;
        auto what = group(*m, 1);
        // Avoids a doubled word such as "Возврат: Возврат по заказу 5".
        if (what.starts_with("Возврат")) return std::string("Возврат покупки");
        return fmt::format("Возврат: {}", what);
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kCancelServices>(t);
        if (!m) return std::nullopt;
        return fmt::format("Отмена: {}", merchant(group(*m, 1)));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kCancelPayment>(t);
        if (!m) return std::nullopt;
        return fmt::format("Отмена: {}", merchant_of(group(*m, 1)));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kSoldDebit>(t);
        if (!m) return std::nullopt;
        return fmt::format("Продажа {}", group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kQrPayment>(t);
        if (!m) return std::nullopt;
        return std::string(group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kGoodsPayment>(t);
        if (!m) return std::nullopt;
        return merchant(group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kPaymentIn>(t);
        if (!m) return std::nullopt;
        return merchant_of(group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        // The pattern alone would also read "Получатель ООО Ромашка 123", which has to stay whole.
        if (!t.starts_with("Платеж")) return std::nullopt;
        auto m = match<kRecipient>(t);
        if (!m) return std::nullopt;
        return merchant(group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kCurrencyPrefixed>(t);
        if (!m) return std::nullopt;
        // Has to be tried before first_phrase, which would cut "RUB, Магазин у дома 77" at the
        // comma and answer "RUB".
        return merchant(group(*m, 1));
    },
    [](std::string_view t) -> std::optional<std::string> {
        auto m = match<kMerchantName>(t);
        if (!m) return std::nullopt;
        return std::string(group(*m, 1));
    },
};

// Codes are compared exactly; an empty or other code gives nothing and leaves the title to the
// description.
std::optional<std::string> by_kind(std::string_view kind) {
    if (kind == "interest") return "Проценты";
    if (kind == "sweep_to_deposit") return "Пополнение вклада";
    if (kind == "sweep_from_deposit") return "Выплата из вклада";
    return std::nullopt;
}

std::optional<std::string> by_form(std::string_view t) {
    for (auto form : kForms) {
        // Tests the optional, not the text: a form that matched ends the search even if its string
        // is empty.
        if (auto found = form(t)) return found;
    }
    return std::nullopt;
}

// Searches a lower-case copy, so capitals do not matter. The order counts: "Уплата процентов и
// погашения процентов" holds two of the keys, and the repayment key is checked first.
std::optional<std::string> by_keyword(std::string_view t) {
    auto lower = text::lower(t);
    std::string_view l = lower;
    if (l.find("погашения ссудной задолженности") != std::string_view::npos) return "Погашение основного долга";
    if (l.find("погашения процентов") != std::string_view::npos) return "Погашение процентов по кредиту";
    if (l.find("уплата процентов") != std::string_view::npos) return "Проценты";
    // Only the start of the text counts here, so "Начислены проценты" goes on to first_phrase.
    if (l.starts_with("выплата процентов") || l.starts_with("проценты")) return "Проценты";
    return std::nullopt;
}

// Must run before first_phrase, which would stop at the first full stop and answer "Платежное
// поручение".
std::optional<std::string> by_document(std::string_view t) {
    if (t.starts_with("Банковский ордер.") && t.find("СБП") != std::string_view::npos) return "Перевод СБП";
    if (t.starts_with("Платежное поручение. Назначение платежа: Осуществление операции перевода")) return "Перевод";
    return std::nullopt;
}

std::string first_phrase(std::string_view t) {
    // A full stop ends the phrase only before white space or at the end of the text, so "Перевод
    // 1.5 тыс" stays whole.
    static const auto end = Regex::constant(R"(\.\s|,\s|\.$| за период )");
    static const auto no_tax = Regex::constant(R"(\s*Без (?:НДС|налога).*$)");
    auto phrase = t;
    if (auto m = end.find(t)) phrase = t.substr(0, m->begin);
    // trim returns a view of the temporary that strip made; the std::string copies it before that
    // temporary dies.
    return std::string(text::trim(strip(no_tax, phrase)));
}

// Trims and cuts to at most 90 characters, the last of them an ellipsis.
std::string finish(std::string_view found) {
    auto trimmed = text::trim(found);
    // Counts characters, not bytes: 90 pass unchanged, 91 become 89 plus the ellipsis.
    if (text::length(trimmed) < kLongTitle) return std::string(trimmed);
    // The second trim drops a blank left at the cut, so a cut title can be shorter than 90
    // characters.
    return std::string(text::trim(first_chars(trimmed, kCutTitle))) + "…";
}

}  // namespace

std::string title(std::string_view description, std::string_view kind) {
    // The patterns and prefixes below are written with single ASCII spaces and would miss a text
    // with tabs, double blanks or no-break spaces.
    auto t = text::squash(description);
    if (auto found = by_kind(kind)) return finish(*found);
    if (auto found = by_form(t)) return finish(*found);
    if (auto found = by_keyword(t)) return finish(*found);
    if (auto found = by_document(t)) return finish(*found);
    return finish(first_phrase(t));
}

// Trims first because the prefix pattern is tied to the start. "12pay*Taxi Service 4455" then
// loses "12pay*" and, in the last step, " 4455".
std::string merchant(std::string_view text) {
    static const auto aggregator = Regex::constant(R"(^(?i:alipay|wechat|\d*pay)\*)");
    static const auto starred = Regex::constant(R"(^([^*]+)\*\d+\*(.+)$)");
    // Needs a blank before the digits and is applied once: "Shop 1 2" gives "Shop 1", while
    // "Shop12" and a bare "123" stay.
    static const auto number = Regex::constant(R"(\s+\d+$)");
    auto name = strip(aggregator, text::trim(text));
    // The new string is complete before the assignment replaces `name`, the text the groups were
    // captured from.
    if (auto m = starred.captures(name)) name = fmt::format("{} {}", group(*m, 1), group(*m, 2));
    return std::string(text::trim(strip(number, name)));
}

}  // namespace vornelok::title
