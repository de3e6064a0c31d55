// Anonymisation and counterparty recognition: one pass over an operation text that names the
// owner, the own accounts and the parties by their labels (the longest alias first), takes the
// first other side it meets as the counterparty, and masks card, account and phone numbers,
// payment ids, personal names and long numbers. The book runs it for every operation it loads, so
// scans that the text cannot satisfy are skipped by cheap checks that never change a result.
#include <algorithm>

#include "core/accounts.hpp"
#include "core/registry.hpp"
#include "core/text.hpp"

namespace vornelok::registry {

namespace {

constexpr std::string_view kCardPattern = R"(\b\d{4,6}[*+]{4,}(\d{4})\b)";
constexpr std::size_t kCardDigits = 8;
constexpr std::size_t kAccountDigits = 12;  // the short form: five digits, "RUR", seven digits

// What one text holds, for the `Needs` of the patterns; recomputed whenever the text changes.
struct Facts {
    bool simple = true;  // only ASCII and the Cyrillic block: ASCII digits are its only \d
    std::size_t digits = 0;
    bool capital = false;
    std::string folded;  // lower-cased, when simple

    explicit Facts(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            text::CodePoint c = text::decode(text, at);
            at += c.size;
            if (c.value >= U'0' && c.value <= U'9') ++digits;
            if ((c.value >= U'А' && c.value <= U'Я') || c.value == U'Ё') capital = true;
            bool cyrillic_block = c.value >= 0x400 && c.value <= 0x4FF;
            if (c.value >= 0x80 && !cyrillic_block) simple = false;
        }
        if (simple) folded = text::lower(text);
    }
};

// The operation text as it is rewritten step by step, with the facts of its current form.
class Subject {
public:
    explicit Subject(std::string_view text) : text_(text), facts_(text_) {}

    const std::string& text() const { return text_; }
    bool may_match(const Needs& needs) const {
        if (!facts_.simple) return true;
        if (facts_.digits < needs.digits) return false;
        if (needs.capital && !facts_.capital) return false;
        if (!needs.any_of.empty() && text_.find_first_of(needs.any_of) == std::string::npos) return false;
        if (!needs.literal.empty() && text_.find(needs.literal) == std::string::npos) return false;
        if (!needs.folded.empty() && facts_.folded.find(needs.folded) == std::string::npos) return false;
        return true;
    }
    void set(std::string next) {
        if (next == text_) return;
        text_ = std::move(next);
        facts_ = Facts(text_);
    }

private:
    std::string text_;
    Facts facts_;
};

Needs need(std::size_t digits, std::string_view any_of = {}, std::string_view literal = {}) {
    Needs needs;
    needs.digits = digits;
    needs.any_of = any_of;
    needs.literal = literal;
    return needs;
}

Needs need_capital() {
    Needs needs;
    needs.capital = true;
    return needs;
}

const Regex& card_pattern() {
    static const Regex re = Regex::constant(kCardPattern);
    return re;
}

const Needs& card_needs() {
    static const Needs needs = need(kCardDigits, "*+");
    return needs;
}

// "<{kind}>" or "<{kind} {currency}>" for a matched account number, "<счёт>" when it does not classify.
std::string render_class(std::string_view number) {
    auto cls = accounts::classify(number);
    if (!cls) return "<счёт>";
    if (!cls->currency || *cls->currency == "RUB") return fmt::format("<{}>", cls->kind);
    return fmt::format("<{} {}>", cls->kind, *cls->currency);
}

void mask_cards(Subject& s, const Registry& r) {
    if (!s.may_match(card_needs())) return;
    const std::string& text = s.text();
    std::vector<Captures> cards = card_pattern().captures_all(text);
    if (cards.empty()) return;
    std::string out;
    std::size_t copied = 0;
    for (const Captures& caps : cards) {
        Match whole = *caps.group(0);
        out.append(text, copied, whole.begin - copied);
        out += "карта ";
        out += r.card_label(caps.group(1)->text);
        copied = whole.end;
    }
    out.append(text, copied);
    s.set(std::move(out));
}

std::optional<std::string> name_aliases(Subject& s, const Registry& r, std::string_view own_account) {
    std::optional<std::string> party;
    for (const Alias& alias : r.aliases) {
        if (!s.may_match(alias.needs) || !alias.pattern.matches(s.text())) continue;
        if (!party && alias.label != r.owner && alias.label != own_account) party = alias.label;
        s.set(replace_all(s.text(), alias.pattern, alias.label));
    }
    return party;
}

// The holder stub of the first account number whose class names one ("<организация>" and the like).
std::optional<std::string> account_holder(const Subject& s) {
    if (!s.may_match(need(kAccountDigits))) return std::nullopt;
    for (const Match& m : accounts::account_pattern().find_all(s.text())) {
        auto cls = accounts::classify(m.text);
        if (cls && cls->holder) return cls->holder;
    }
    return std::nullopt;
}

void apply(const ScrubEntry& entry, Subject& s) {
    if (!s.may_match(entry.needs)) return;
    if (entry.stub.kind == Stub::Kind::fixed) {
        if (entry.pattern.matches(s.text())) s.set(replace_all(s.text(), entry.pattern, entry.stub.text));
        return;
    }
    const std::string& text = s.text();
    std::vector<Match> numbers = entry.pattern.find_all(text);
    if (numbers.empty()) return;
    std::string out;
    std::size_t copied = 0;
    for (const Match& m : numbers) {
        out.append(text, copied, m.begin - copied);
        out += render_class(m.text);
        copied = m.end;
    }
    out.append(text, copied);
    s.set(std::move(out));
}

std::vector<ScrubEntry> build_scrub() {
    using enum Stub::Kind;
    auto fixed_entry = [](std::string_view pattern, std::string_view stub, Needs needs) {
        return ScrubEntry{Regex::constant(pattern), Stub{fixed, stub}, std::move(needs)};
    };
    constexpr std::string_view kName = "<ФИО>";
    std::vector<ScrubEntry> table;
    table.push_back(fixed_entry(R"(\b\d{4,6}[*+]{4,}\d{4}\b)", "<карта>", need(kCardDigits, "*+")));
    table.push_back(fixed_entry(R"(\bKZ\d{2}[0-9A-Z]{16}\b)", "<счёт KZ>", need(2, {}, "KZ")));
    table.push_back(ScrubEntry{accounts::account_pattern(), Stub{account_class, {}}, need(kAccountDigits)});
    table.push_back(fixed_entry(R"((?:\+7|\b8|\b007)[\s\-()]*\d{3}[\s\-()]*\d{3}[\s\-]*\d{2}[\s\-]*\d{2}\b)",
                                "<телефон>", need(10)));
    table.push_back(fixed_entry(R"(\+?\b7\d{10}\b)", "<телефон>", need(11)));
    table.push_back(fixed_entry(R"(\b[AB]\d[0-9A-Z]{20,}\b)", "<id СБП>", need(1, "AB")));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна)\b)", kName, need_capital()));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ]{2,} [А-ЯЁ]{2,} [А-ЯЁ]{2,}(?:ВИЧ|ВНА)\b)", kName, need_capital()));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яёА-ЯЁ]+ [А-ЯЁ][а-яёА-ЯЁ]+(?:вич|вна|ич|ВИЧ|ВНА|ИЧ)\w? [А-ЯЁ]\b\.?)",
                                kName, need_capital()));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ]\. [А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна|ична|ич)\b)", kName, need_capital()));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна|ична|ич)\b(?= ?\.))", kName, need_capital()));
    table.push_back(fixed_entry(R"(\b\d{9,}\b)", "<номер>", need(9)));
    return table;
}

}  // namespace

const std::vector<ScrubEntry>& scrub() {
    static const std::vector<ScrubEntry> table = build_scrub();
    return table;
}

Shown Registry::anonymize(std::string_view text, std::string_view own_account) const {
    Subject s(text);
    mask_cards(s, *this);
    std::optional<std::string> party = name_aliases(s, *this, own_account);
    if (!party) party = account_holder(s);
    for (const ScrubEntry& entry : scrub()) apply(entry, s);
    return {squash(s.text()), std::move(party)};
}

}  // namespace vornelok::registry
