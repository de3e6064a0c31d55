// Anonymisation and counterparty recognition: one pass over an operation text that names the
// owner, the own accounts and the parties by their labels (the longest alias first), takes the
// first other side it meets as the counterparty, and masks card, account and phone numbers,
// payment ids, personal names and long numbers. The book runs it for every operation it loads, so
// scans that the text cannot satisfy are skipped by cheap checks that never change a result.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "core/accounts.hpp"
#include "core/registry.hpp"
#include "core/text.hpp"

namespace vornelok::registry {

namespace {

constexpr std::string_view kCardPattern = R"(\b\d{4,6}[*+]{4,}(\d{4})\b)";
constexpr std::size_t kCardDigits = 8;
constexpr std::size_t kCardRun = 4;
constexpr std::size_t kAccountDigits = 12;  // the short form: five digits, "RUR", seven digits
constexpr std::size_t kAccountRun = 20;     // the long form
constexpr std::string_view kAccountLetters = "RUR";
constexpr std::size_t kAnswersKept = 1 << 17;  // texts remembered per registry; later ones are computed afresh

// What one text holds, for the `Needs` of the patterns; read again whenever the text changes,
// into the same buffers. The lower-cased form and its pairs cost the most and only plain aliases
// look at them, so a read may leave them out.
struct Facts {
    bool simple = true;  // no digit but ASCII ones and no invalid byte: ASCII digits are its only \d
    std::size_t digits = 0;
    std::size_t run = 0;  // the longest run of digits
    std::string digit_string;  // the ASCII digits of the text, in order
    bool capital = false;
    std::string folded;  // lower-cased like text::lower, when simple
    std::array<std::uint64_t, 64> pairs{};  // the character pairs of `folded`, as a bit set
    std::array<std::uint64_t, 2> ascii{};   // the ASCII bytes of the text, as a bit set

    void read(std::string_view text, bool fold) {
        simple = true;
        digits = run = 0;
        capital = false;
        // Room as long as the text for its digits and for its folded form, written in place: `take`
        // grows the folded form only for a character longer folded than read, which no kin letter is.
        digit_string.resize(text.size());
        folded.resize(fold ? text.size() : 0);
        taken_ = 0;
        pairs.fill(0);
        ascii.fill(0);
        std::size_t current = 0;
        previous_ = 0;
        for (std::size_t at = 0; at < text.size() && simple; ++at) {
            auto b = static_cast<unsigned char>(text[at]);
            if (b >= '0' && b <= '9') {
                digit_string[digits++] = char(b);
                run = std::max(run, ++current);
            } else {
                current = 0;
            }
            if (b < 0x80) {
                ascii[b / 64] |= std::uint64_t{1} << (b % 64);
                if (fold) take(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b, 1);
            } else if (b >= kCyrillicFirstLead && b <= kCyrillicLastLead && at + 1 < text.size() &&
                       (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
                read_cyrillic(b, static_cast<unsigned char>(text[++at]), fold);
            } else {
                read_other(text, at, fold);
            }
        }
        digit_string.resize(digits);
        folded.resize(taken_);
        if (!simple) {
            folded.clear();
            pairs.fill(0);
        }
    }

    bool has_pair(std::uint16_t pair) const { return (pairs[pair / 64] >> (pair % 64)) & 1; }
    bool has_any(std::string_view chars) const {
        return std::any_of(chars.begin(), chars.end(), [&](char c) {
            auto b = static_cast<unsigned char>(c);
            return b < 0x80 && ((ascii[b / 64] >> (b % 64)) & 1);
        });
    }

private:
    static constexpr unsigned char kCyrillicFirstLead = 0xD0, kCyrillicLastLead = 0xD3;

    // U+0400-U+042F (lead byte D0, second byte 80-AF) are the capitals that fold within the block,
    // to U+0430-U+045F: two bytes still.
    void read_cyrillic(unsigned char lead, unsigned char next, bool fold) {
        if (lead == 0xD0 && next >= 0x80 && next <= 0xAF) {
            capital = capital || next == 0x81 || next >= 0x90;
            if (!fold) return;
            std::uint32_t c = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            c = c < 0x410 ? c + 0x50 : c + 0x20;
            take(((0xC0u | (c >> 6)) << 8) | 0x80u | (c & 0x3Fu), 2);
            return;
        }
        if (fold) take((std::uint32_t{lead} << 8) | next, 2);
    }

    // A character outside ASCII and the Cyrillic block: one that caseless matching ties to a letter
    // of theirs is read as that letter (text::kin); a digit of another script, which \d matches,
    // or an invalid byte leaves the text not simple; any other meets no alias's letter.
    void read_other(std::string_view text, std::size_t& at, bool fold) {
        text::CodePoint point = text::decode(text, at);
        char32_t kin = text::kin(point.value);
        if (kin == 0 && text::inert(text.substr(at)) == 0) {
            simple = false;
            return;
        }
        if (fold) {
            std::string bytes;
            if (kin != 0) text::append(bytes, kin);
            std::string_view taken = kin != 0 ? std::string_view(bytes) : text.substr(at, point.size);
            std::uint32_t character = 0;
            for (char c : taken) character = (character << 8) | static_cast<unsigned char>(c);
            take(character, taken.size());
        }
        at += point.size - 1;
    }

    // Appends to `folded` a character of `size` bytes, given as its UTF-8 bytes read as one
    // number, and adds its pair with the character before (as `for_each_char_pair` reads them).
    void take(std::uint32_t character, std::size_t size) {
        if (taken_ + size > folded.size()) folded.resize(taken_ + size);
        for (std::size_t i = size; i-- > 0;) folded[taken_++] = char((character >> (8 * i)) & 0xFF);
        if (taken_ > size) {
            std::uint16_t pair = char_pair(previous_, character);
            pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
        }
        previous_ = character;
    }

    std::uint32_t previous_ = 0;  // the last character taken
    std::size_t taken_ = 0;       // the bytes of `folded` written
};

// The operation text as it is rewritten step by step, with the facts of its current form. Each
// thread keeps one and starts it afresh for every text, so the buffers of the text, its next form
// and its facts are allocated once and then reused.
class Subject {
public:
    void reset(std::string_view text) {
        text_.assign(text);
        stale_ = true;
        folded_ = read_once_ = false;
    }

    const std::string& text() const { return text_; }
    // Changes whenever the text does.
    std::size_t version() const { return version_; }
    bool may_match(const Needs& needs) {
        refresh(!needs.folded.empty() || !needs.pairs.empty());
        if (!facts_.simple) return true;
        if (facts_.digits < needs.digits) return false;
        if (facts_.run < needs.run && (needs.run_or.text.empty() || !contains(needs.run_or))) return false;
        if (needs.capital && !facts_.capital) return false;
        if (!needs.any_of.empty() && !facts_.has_any(needs.any_of)) return false;
        if (!needs.one_of.empty() &&
            std::none_of(needs.one_of.begin(), needs.one_of.end(), [&](const Literal& l) { return contains(l); }))
            return false;
        if (!std::all_of(needs.pairs.begin(), needs.pairs.end(), [&](std::uint16_t p) { return facts_.has_pair(p); }))
            return false;
        if (!needs.folded.empty() && !text::contains(facts_.folded, needs.folded)) return false;
        if (!needs.digit_run.empty() && !text::contains(facts_.digit_string, needs.digit_run)) return false;
        return true;
    }

    // The aliases of `index` that the current text may name: those whose key pair it holds and
    // those without pairs, or all `count` aliases when the index is of other aliases or the
    // text's pairs are not judged.
    void consider(const AliasIndex& index, std::size_t count) {
        refresh(true);
        candidates_.assign((count + 63) / 64, 0);
        if (index.aliases != count || !facts_.simple) {
            for (std::size_t i = 0; i < count; ++i) candidates_[i / 64] |= std::uint64_t{1} << (i % 64);
            return;
        }
        std::ranges::copy(index.always, candidates_.begin());
        for (std::size_t word = 0; word < index.keyed.size(); ++word)
            for (std::uint64_t held = facts_.pairs[word] & index.keyed[word]; held != 0; held &= held - 1) {
                std::size_t pair = word * 64 + static_cast<std::size_t>(std::countr_zero(held));
                for (std::uint32_t at = index.starts[pair]; at < index.starts[pair + 1]; ++at) {
                    std::uint32_t i = index.members[at];
                    candidates_[i / 64] |= std::uint64_t{1} << (i % 64);
                }
            }
    }
    // The first alias considered at or after `from`; the count of aliases when none is left.
    std::size_t next_candidate(std::size_t from, std::size_t count) const {
        for (std::size_t word = from / 64; word < candidates_.size(); ++word) {
            std::uint64_t bits = candidates_[word];
            if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
            if (bits != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        }
        return count;
    }

    // The empty buffer the next form is written into, while text() still holds the current one.
    std::string& next() {
        next_.clear();
        return next_;
    }
    // The next form becomes the text.
    void take_next() {
        if (next_ == text_) return;
        text_.swap(next_);
        stale_ = true;
        ++version_;
    }

private:
    void refresh(bool fold) {
        if (!stale_ && (!fold || folded_)) return;
        facts_.read(text_, fold || !read_once_);
        folded_ = fold || !read_once_;
        read_once_ = true;
        stale_ = false;
    }

    // Called once the facts are known to be simple: their pairs, when read, answer most misses.
    bool contains(const Literal& literal) const {
        if (folded_ && !std::ranges::all_of(literal.pairs, [&](std::uint16_t p) { return facts_.has_pair(p); }))
            return false;
        return text::contains(text_, literal.text);
    }

    std::string text_;
    std::string next_;
    Facts facts_;
    bool stale_ = true;      // the facts are read on the first check after a change
    bool folded_ = false;    // the facts hold the lower-cased form
    bool read_once_ = false;  // the first read of a text folds too: the aliases look at it next
    std::size_t version_ = 0;
    std::vector<std::uint64_t> candidates_;  // of `consider`, one bit per alias
};

Subject& subject(std::string_view text) {
    thread_local Subject s;
    s.reset(text);
    return s;
}

// Every match of `found` replaced by what `piece` appends for it.
template <class Piece>
void rewrite(Subject& s, const std::vector<Match>& found, Piece piece) {
    if (found.empty()) return;
    const std::string& text = s.text();
    std::string& out = s.next();
    std::size_t copied = 0;
    for (const Match& m : found) {
        out.append(text, copied, m.begin - copied);
        piece(m, out);
        copied = m.end;
    }
    out.append(text, copied);
    s.take_next();
}

Needs need_digits(std::size_t digits, std::size_t run = 0, std::string_view run_or = {}) {
    Needs needs;
    needs.digits = digits;
    needs.run = run;
    needs.run_or = Literal(run_or);
    return needs;
}

Needs need_with(Needs needs, std::string_view any_of) {
    needs.any_of = any_of;
    return needs;
}

Needs need_texts(std::initializer_list<std::string_view> one_of, bool capital) {
    Needs needs;
    for (std::string_view text : one_of) needs.one_of.emplace_back(text);
    needs.capital = capital;
    return needs;
}

const Needs& account_needs() {
    static const Needs needs = need_digits(kAccountDigits, kAccountRun, kAccountLetters);
    return needs;
}

const Regex& card_pattern() {
    static const Regex re = Regex::constant(kCardPattern);
    return re;
}

const Needs& card_needs() {
    static const Needs needs = need_with(need_digits(kCardDigits, kCardRun), "*+");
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
    std::string& out = s.next();
    std::size_t copied = 0;
    for (const Captures& caps : cards) {
        Match whole = *caps.group(0);
        out.append(text, copied, whole.begin - copied);
        out += "карта ";
        out += r.card_label(caps.group(1)->text);
        copied = whole.end;
    }
    out.append(text, copied);
    s.take_next();
}

// Every alias, longest first, looks at the text as the aliases before it left it, and names what it
// finds by its label. Each look is the alias's own work wherever in the chain it happens, and it
// goes on `sheet` for its panel to tally: a look that is a limit (the pattern's, or a replacement
// that would make the text longer than the bound against the text as first read) names nothing,
// and the aliases the panel sets aside look at nothing.
std::optional<std::string> name_aliases(Subject& s, const Registry& r, std::string_view own_account,
                                        std::uint64_t* named, judge::Sheet* sheet) {
    std::optional<std::string> party;
    const std::size_t count = r.aliases.size();
    const std::size_t first_read = s.text().size();
    s.consider(r.alias_index, count);
    for (std::size_t i = s.next_candidate(0, count); i < count; i = s.next_candidate(i + 1, count)) {
        const Alias& alias = r.aliases[i];
        if ((sheet && sheet->aside(i)) || !s.may_match(alias.needs)) continue;
        Scan scan;
        judge::Seen seen = judge::alias_look(alias.pattern, alias.label, s.text(), first_read, &scan,
                                             sheet ? sheet->most(i) : Regex::kWorkPerLook);
        if (sheet) sheet->add(i, s.text(), seen);
        if (seen.outcome != Outcome::yes) continue;
        if (named) *named |= named_bit(i);
        if (!party && alias.label != r.owner && alias.label != own_account) party = alias.label;
        std::size_t before = s.version();
        rewrite(s, scan.found, [&](const Match&, std::string& out) { out += alias.label; });
        // The label may bring pairs that later aliases need.
        if (s.version() != before) s.consider(r.alias_index, count);
    }
    return party;
}

// The holder stub of the first account number whose class names one ("<организация>" and the like).
std::optional<std::string> account_holder(Subject& s) {
    if (!s.may_match(account_needs())) return std::nullopt;
    for (const Match& m : accounts::account_pattern().find_all(s.text())) {
        auto cls = accounts::classify(m.text);
        if (cls && cls->holder) return cls->holder;
    }
    return std::nullopt;
}

void apply(const ScrubEntry& entry, Subject& s) {
    if (!s.may_match(entry.needs)) return;
    std::vector<Match> found = entry.pattern.find_all(s.text());
    if (entry.stub.kind == Stub::Kind::fixed)
        rewrite(s, found, [&](const Match&, std::string& out) { out += entry.stub.text; });
    else
        rewrite(s, found, [](const Match& m, std::string& out) { out += render_class(m.text); });
}

std::vector<ScrubEntry> build_scrub() {
    using enum Stub::Kind;
    auto fixed_entry = [](std::string_view pattern, std::string_view stub, Needs needs) {
        return ScrubEntry{Regex::constant(pattern), Stub{fixed, stub}, std::move(needs)};
    };
    constexpr std::string_view kName = "<ФИО>";
    std::vector<ScrubEntry> table;
    table.push_back(fixed_entry(R"(\b\d{4,6}[*+]{4,}\d{4}\b)", "<карта>", need_with(need_digits(kCardDigits, kCardRun), "*+")));
    table.push_back(fixed_entry(R"(\bKZ\d{2}[0-9A-Z]{16}\b)", "<счёт KZ>", need_texts({"KZ"}, false)));
    table.push_back(ScrubEntry{accounts::account_pattern(), Stub{account_class, {}}, account_needs()});
    table.push_back(fixed_entry(R"((?:\+7|\b8|\b007)[\s\-()]*\d{3}[\s\-()]*\d{3}[\s\-]*\d{2}[\s\-]*\d{2}\b)",
                                "<телефон>", need_digits(11)));
    table.push_back(fixed_entry(R"(\+?\b7\d{10}\b)", "<телефон>", need_digits(11, 11)));
    table.push_back(fixed_entry(R"(\b[AB]\d[0-9A-Z]{20,}\b)", "<id СБП>", need_with(need_digits(1), "AB")));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна)\b)", kName, need_texts({"вич", "вна"}, true)));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ]{2,} [А-ЯЁ]{2,} [А-ЯЁ]{2,}(?:ВИЧ|ВНА)\b)", kName, need_texts({"ВИЧ", "ВНА"}, true)));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яёА-ЯЁ]+ [А-ЯЁ][а-яёА-ЯЁ]+(?:вич|вна|ич|ВИЧ|ВНА|ИЧ)\w? [А-ЯЁ]\b\.?)",
                                kName, need_texts({"ич", "вна", "ИЧ", "ВНА"}, true)));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ]\. [А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна|ична|ич)\b)", kName, need_texts({"ич", "вна"}, true)));
    table.push_back(fixed_entry(R"(\b[А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+(?:вич|вна|ична|ич)\b(?= ?\.))", kName, need_texts({"ич", "вна"}, true)));
    table.push_back(fixed_entry(R"(\b\d{9,}\b)", "<номер>", need_digits(9, 9)));
    return table;
}

}  // namespace

Literal::Literal(std::string_view text) : text(text) {
    for_each_char_pair(text::lower(text), [&](std::uint16_t pair) { pairs.push_back(pair); });
}

const std::vector<ScrubEntry>& scrub() {
    static const std::vector<ScrubEntry> table = build_scrub();
    return table;
}

AnonymizeMemo& AnonymizeMemo::operator=(const AnonymizeMemo&) {
    std::lock_guard lock(mutex_);
    by_account_.clear();
    size_ = 0;
    return *this;
}

std::optional<Shown> AnonymizeMemo::find(std::string_view own_account, std::string_view text) const {
    std::lock_guard lock(mutex_);
    auto account = by_account_.find(own_account);
    if (account == by_account_.end()) return std::nullopt;
    auto answer = account->second.find(text);
    if (answer == account->second.end()) return std::nullopt;
    return answer->second;
}

void AnonymizeMemo::remember(std::string_view own_account, std::string_view text, const Shown& shown) const {
    std::lock_guard lock(mutex_);
    if (size_ >= kAnswersKept) return;
    auto account = by_account_.find(own_account);
    if (account == by_account_.end()) account = by_account_.emplace(std::string(own_account), Answers{}).first;
    if (account->second.emplace(std::string(text), shown).second) ++size_;
}

Shown Registry::anonymize(std::string_view text, std::string_view own_account) const {
    if (auto known = memo.find(own_account, text)) return std::move(*known);
    Shown shown = anonymize_fresh(text, own_account);
    memo.remember(own_account, text, shown);
    return shown;
}

Shown Registry::anonymize_fresh(std::string_view text, std::string_view own_account) const {
    return anonymize_fresh(text, own_account, nullptr);
}

Shown Registry::anonymize_fresh(std::string_view text, std::string_view own_account, std::uint64_t* named,
                                judge::Sheet* sheet) const {
    Subject& s = subject(text);
    mask_cards(s, *this);
    std::optional<std::string> party = name_aliases(s, *this, own_account, named, sheet);
    if (!party) party = account_holder(s);
    for (const ScrubEntry& entry : scrub()) apply(entry, s);
    return Shown{text::squash(s.text()), std::move(party)};
}

}  // namespace vornelok::registry
