/*
 * Implements the text and amount matching of the search box. `Needle::parse` lowers the query,
 * folds it and its swapped-layout form to Latin, and reads it as a sum; candidates go through the
 * same lowering and folding, so both sides meet in one spelling. `BookForms` prepares those forms
 * for a book's texts once, in stretches filled in parallel, and later hands out views into them. A
 * change to the lowering or folding rules must therefore reach queries and candidates alike.
 */
#include "core/view/search.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <locale.h>
#include <wctype.h>

#include "core/ledger/book.hpp"
#include "core/sys/workers.hpp"
#include "core/text.hpp"

namespace vornelok::view::search {

namespace {

// а…я in code-point order; ъ and ь are dropped.
constexpr std::array<std::string_view, 32> kLatin = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya"};

// "ё" lies outside the а…я run of code points, so `kLatin` can't be indexed with it and it needs a
// branch of its own.
constexpr char32_t kYo = U'ё', kYe = U'е';

// The ЙЦУКЕН and QWERTY keys, position by position.
constexpr std::array<std::pair<char32_t, char32_t>, 33> kKeys{{
    {U'й', U'q'}, {U'ц', U'w'}, {U'у', U'e'}, {U'к', U'r'}, {U'е', U't'}, {U'н', U'y'}, {U'г', U'u'},
    {U'ш', U'i'}, {U'щ', U'o'}, {U'з', U'p'}, {U'х', U'['}, {U'ъ', U']'}, {U'ф', U'a'}, {U'ы', U's'},
    {U'в', U'd'}, {U'а', U'f'}, {U'п', U'g'}, {U'р', U'h'}, {U'о', U'j'}, {U'л', U'k'}, {U'д', U'l'},
    {U'ж', U';'}, {U'э', U'\''}, {U'я', U'z'}, {U'ч', U'x'}, {U'с', U'c'}, {U'м', U'v'}, {U'и', U'b'},
    {U'т', U'n'}, {U'ь', U'm'}, {U'б', U','}, {U'ю', U'.'}, {U'ё', U'`'},
}};

// `from` replaced by `to` throughout; the text itself, unmoved, when `from` does not occur.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // `from` must not be empty, or the search would never move on. Inserted text isn't scanned
    // again, as `at` advances through the source and not through the result.
    std::size_t found = text.find(from);
    if (found == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + to.size());
    std::size_t at = 0;
    for (; found != std::string::npos; found = text.find(from, at)) {
        out.append(text, at, found - at);
        out.append(to);
        at = found + from.size();
    }
    out.append(text, at);
    return out;
}

constexpr char32_t kDottedCapitalI = U'\u0130';  // lowers to "i" and a combining dot above

// The code point at `at`: ASCII and two-byte sequences, nearly every character of a statement,
// without a call.
text::CodePoint next_code_point(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    // Lead bytes 0xC0 and 0xC1 would be overlong forms and are left to `text::decode`, like a
    // sequence cut off at the end. For "я", bytes D1 8F, the result is (0x11 << 6) | 0x0F = 0x44F.
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size()) {
        auto next = static_cast<unsigned char>(text[at + 1]);
        if ((next & 0xC0) == 0x80) return {static_cast<char32_t>(((lead & 0x1F) << 6) | (next & 0x3F)), 2};
    }
    return text::decode(text, at);
}

locale_t utf8_locale() {
    // Made once and kept for the life of the process, so lowering doesn't depend on the global
    // locale. If it can't be made, the null handle makes callers leave characters beyond ASCII as
    // they are.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8;
}

// The C library's lower case of a code point; every code point below U+0800 (Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic) is looked up in a table made once.
char32_t lower_of(char32_t c) {
    // Initialisation of a local static is thread-safe, which the parallel filling of `BookForms`
    // relies on.
    static const std::array<char32_t, 0x800> two_bytes = [] {
        std::array<char32_t, 0x800> table{};
        locale_t utf8 = utf8_locale();
        for (char32_t c = 0; c < table.size(); ++c)
            table[c] = utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
        return table;
    }();
    if (c < two_bytes.size()) return two_bytes[c];
    // Punctuation, currency signs and "№", common in statements, have no case.
    if ((c >= 0x2000 && c <= 0x20CF) || c == 0x2116) return c;
    locale_t utf8 = utf8_locale();
    return utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

// A byte that does not start valid UTF-8: kept as it is.
bool invalid(text::CodePoint cp) { return cp.value == 0xFFFD && cp.size == 1; }

// `c`, taken from `text` at `at`: its own bytes when unchanged.
void append_char(std::string& out, std::string_view text, std::size_t at, text::CodePoint cp, char32_t c) {
    if (c == cp.value)
        out.append(text, at, cp.size);
    else
        text::append(out, c);
}

// Lower case into `out`, with "ё" as "е" when `yo_as_ye`.
void lower_into(std::string_view text, std::string& out, bool yo_as_ye) {
    // Clearing comes before reading, so `text` must not point into `out`.
    out.clear();
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        text::CodePoint cp = next_code_point(text, at);
        char32_t c = cp.value;
        if (c < 0x80) {
            // ASCII capitals lie 0x20 below their small letters, so they need no table.
            out.push_back(c >= U'A' && c <= U'Z' ? static_cast<char>(c + 0x20) : static_cast<char>(c));
        } else if (c == kDottedCapitalI) {
            // Handled apart because `lower_of` can return only one code point, and this letter
            // needs two.
            out += "i\u0307";
        } else if (invalid(cp)) {
            out.append(text, at, 1);
        } else {
            char32_t lowered = lower_of(c);
            append_char(out, text, at, cp, yo_as_ye && lowered == kYo ? kYe : lowered);
        }
        at += cp.size;
    }
}

}  // namespace

std::string lower_unicode(std::string_view text) {
    std::string out;
    // "ё" stays "ё" here, unlike in `lower`.
    lower_into(text, out, false);
    return out;
}

namespace {

bool sign(char32_t c) { return c == U'+' || c == U'-' || c == U'−' || c == U'–'; }

// The needle's sum: digits, then at most one point with one or two digits.
std::pair<Decimal, AmountKind> sum_of(std::string_view query) {
    // Spaces and the rouble sign are dropped wherever they stand, and signs only before the first
    // other character. "−1 234,50 ₽" becomes "1234.50" and is exact; "500" is whole; "5-3" keeps
    // its minus and is no sum.
    std::string kept;
    bool leading = true;
    for (std::size_t at = 0; at < query.size();) {
        auto cp = text::decode(query, at);
        at += cp.size;
        if (text::is_space(cp.value) || cp.value == U'\u202F' || cp.value == U'₽') continue;
        if (leading && sign(cp.value)) continue;
        leading = false;
        text::append(kept, cp.value == U',' ? U'.' : cp.value);
    }
    std::size_t point = kept.find('.');
    std::string_view whole = std::string_view(kept).substr(0, point);
    std::string_view fraction = point == std::string::npos ? std::string_view() : std::string_view(kept).substr(point + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole)) return {Decimal::from_minor(0), AmountKind::none};
    // "1.", "1.2.3" and "1,234" end here: an empty fraction, a second point, and three digits
    // after the point.
    if (point != std::string::npos && (!digits(fraction) || fraction.size() > 2))
        return {Decimal::from_minor(0), AmountKind::none};
    auto value = Decimal::parse(kept);
    if (!value) return {Decimal::from_minor(0), AmountKind::none};
    return {*value, point == std::string::npos ? AmountKind::whole : AmountKind::exact};
}

}  // namespace

void lower_to(std::string_view text, std::string& out) { lower_into(text, out, true); }

std::string lower(std::string_view text) {
    std::string out;
    lower_to(text, out);
    return out;
}

void fold_to(std::string_view text, std::string& out) {
    out.clear();
    // Room for growth: a two-byte Russian letter can become three Latin ones, as "щ" does.
    out.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size();) {
        text::CodePoint cp = next_code_point(text, at);
        char32_t c = cp.value;
        if (c < 0x80) {
            // Apostrophes are dropped just as "ь" and "ъ" are, so "Il'ya" and "Илья" both give
            // "ilya".
            if (c != U'\'') out.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + 0x20 : c));
        } else if (c == kDottedCapitalI) {
            out += "i\u0307";
        } else if (invalid(cp)) {
            out.append(text, at, 1);
        } else if (char32_t lowered = lower_of(c); lowered >= U'а' && lowered <= U'я') {
            out.append(kLatin[lowered - U'а']);
        } else if (lowered == kYo) {
            out.push_back('e');
        } else if (lowered != U'\'' && lowered != U'’') {
            append_char(out, text, at, cp, lowered);
        }
        at += cp.size;
    }
    // These run on the finished text, so they treat typed Latin and spelled-out Russian alike.
    // "Alexey" and "Алексей" both end as "aleksey", "shchuka" and "щука" as "schuka".
    out = replace_all(std::move(out), "shch", "sch");
    out = replace_all(std::move(out), "kh", "h");
    out = replace_all(std::move(out), "x", "ks");
    out = replace_all(std::move(out), "w", "v");
}

std::string fold(std::string_view text) {
    std::string out;
    fold_to(text, out);
    return out;
}

std::string swap_layout(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size();) {
        auto cp = text::decode(text, at);
        char32_t c = cp.value;
        // The table holds only unshifted keys, so capitals pass unchanged; `Needle::parse` lowers
        // the query first. Each character picks its own direction, and "ghjlerns" gives
        // "продукты".
        for (auto [russian, latin] : kKeys) {
            if (c == russian) {
                c = latin;
                // Without this break the next test, on the same pair, would turn the letter
                // straight back.
                break;
            }
            if (c == latin) {
                c = russian;
                break;
            }
        }
        if (c == cp.value)
            out.append(text, at, cp.size);
        else
            text::append(out, c);
        at += cp.size;
    }
    return out;
}

std::optional<Needle> Needle::parse(std::string_view text) {
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    Needle needle;
    needle.query = lower(trimmed);
    needle.variants.push_back(fold(needle.query));
    std::string swapped = fold(swap_layout(needle.query));
    // A query such as "500" has no key in the table and keeps a single variant, which saves a
    // second comparison per candidate.
    if (swapped != needle.variants.front()) needle.variants.push_back(std::move(swapped));
    std::tie(needle.value, needle.kind) = sum_of(needle.query);
    return needle;
}

// Expects a candidate already passed through `lower`; a raw one would miss on its capitals.
bool Needle::lowered(std::string_view candidate) const { return text::contains(candidate, query); }

bool Needle::folded(std::string_view candidate) const {
    return std::ranges::any_of(variants, [&](const std::string& variant) { return text::contains(candidate, variant); });
}

bool Needle::text(std::string_view candidate) const {
    // The fold is made only when the lowered form fails. Both are needed: "k" is found in the
    // lowered "kha" but not in its fold "ha".
    return lowered(lower(candidate)) || folded(fold(candidate));
}

bool Needle::amount(const Decimal& candidate) const {
    switch (kind) {
        case AmountKind::none: return false;
        case AmountKind::exact: return candidate.abs() == value;
        case AmountKind::whole: {
            Decimal size = candidate.abs();
            // A sum typed without a fraction covers the whole unit: 500 matches 500.00 and
            // -500.99, but not 501.
            return value <= size && size < value + Decimal(1);
        }
    }
    return false;
}

namespace {

// Texts per thread below which one thread makes the forms sooner than several.
constexpr std::size_t kTextsPerThread = 8192;
constexpr std::size_t kMostThreads = 4;

}  // namespace

// Covers texts `from` up to but not including `to`. Each end is the buffer's length after that
// text: "Ёж" and "Up" give lowered ends 4 and 6, folded ends 3 and 5. The ends are 32-bit, which
// bounds a stretch's buffers to 4 GiB.
BookForms::Stretch BookForms::make(const std::vector<std::string_view>& texts, std::size_t from, std::size_t to) {
    Stretch out;
    out.lowered_ends.reserve(to - from);
    out.folded_ends.reserve(to - from);
    std::string lowered, folded;
    for (std::size_t i = from; i < to; ++i) {
        lower_to(texts[i], lowered);
        // Folding the lowered form loses nothing over "ё", as "ё" and "е" both fold to "e".
        fold_to(lowered, folded);
        out.lowered += lowered;
        out.folded += folded;
        out.lowered_ends.push_back(static_cast<std::uint32_t>(out.lowered.size()));
        out.folded_ends.push_back(static_cast<std::uint32_t>(out.folded.size()));
    }
    return out;
}

BookForms::BookForms(const std::vector<std::string_view>& texts) {
    std::size_t threads = sys::workers_for(texts.size(), kTextsPerThread, kMostThreads);
    // Rounded up so that the stretches cover each text: 20000 texts on 3 threads give 6667 per
    // stretch. The minimum of 1 keeps the later division valid for a book without texts.
    per_stretch_ = std::max<std::size_t>((texts.size() + threads - 1) / threads, 1);
    stretches_.resize(threads);
    sys::split(threads, threads, [&](std::size_t t, std::size_t, std::size_t) {
        // Each call writes only its own element of the vector sized beforehand, so no lock is
        // needed. Both bounds are clamped: 5 texts on 4 threads go 2, 2, 1 and 0.
        stretches_[t] = make(texts, std::min(t * per_stretch_, texts.size()), std::min((t + 1) * per_stretch_, texts.size()));
    });
}

const BookForms& BookForms::of(const ledger::book::Book& book) {
    ledger::book::Book::Lazy& lazy = *book.lazy;
    // Concurrent first searches wait for one build, and if it throws, the next call tries again.
    // The forms are addressed by position in `book.texts`, so that list must not change
    // afterwards.
    std::call_once(lazy.search_once, [&] { lazy.search = std::make_shared<const BookForms>(book.texts); });
    return *lazy.search;
}

std::string_view BookForms::at(const std::string& chars, const std::vector<std::uint32_t>& ends, std::size_t i) {
    // A text begins where the one before it ended, and the first at 0.
    std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(chars).substr(begin, ends[i] - begin);
}

std::string_view BookForms::lowered(std::uint32_t text) const {
    // `text` is an index into the list given to the constructor and must be within it. With 6667
    // per stretch, text 7000 is number 333 of stretch 1. The view lives as long as this object.
    const Stretch& s = stretches_[text / per_stretch_];
    return at(s.lowered, s.lowered_ends, text % per_stretch_);
}

std::string_view BookForms::folded(std::uint32_t text) const {
    const Stretch& s = stretches_[text / per_stretch_];
    return at(s.folded, s.folded_ends, text % per_stretch_);
}

}  // namespace vornelok::view::search
