#include "core/view/search.hpp"

#include <array>
#include <utility>

#include <locale.h>
#include <wctype.h>

#include "core/text.hpp"

namespace vornelok::view::search {

namespace {

// а…я in code-point order; ъ and ь are dropped.
constexpr std::array<std::string_view, 32> kLatin = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya"};

constexpr char32_t kYo = U'ё', kYe = U'е';

// The ЙЦУКЕН and QWERTY keys, position by position.
constexpr std::array<std::pair<char32_t, char32_t>, 33> kKeys{{
    {U'й', U'q'}, {U'ц', U'w'}, {U'у', U'e'}, {U'к', U'r'}, {U'е', U't'}, {U'н', U'y'}, {U'г', U'u'},
    {U'ш', U'i'}, {U'щ', U'o'}, {U'з', U'p'}, {U'х', U'['}, {U'ъ', U']'}, {U'ф', U'a'}, {U'ы', U's'},
    {U'в', U'd'}, {U'а', U'f'}, {U'п', U'g'}, {U'р', U'h'}, {U'о', U'j'}, {U'л', U'k'}, {U'д', U'l'},
    {U'ж', U';'}, {U'э', U'\''}, {U'я', U'z'}, {U'ч', U'x'}, {U'с', U'c'}, {U'м', U'v'}, {U'и', U'b'},
    {U'т', U'n'}, {U'ь', U'm'}, {U'б', U','}, {U'ю', U'.'}, {U'ё', U'`'},
}};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, at)) {
        out.append(text, at, found - at);
        out.append(to);
        at = found + from.size();
    }
    out.append(text, at);
    return out;
}

constexpr char32_t kDottedCapitalI = U'\u0130';  // lowers to "i" and a combining dot above

}  // namespace

std::string lower_unicode(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto cp = text::decode(text, at);
        char32_t c = cp.value;
        if (c < 0x80) {
            out.push_back(c >= U'A' && c <= U'Z' ? static_cast<char>(c + 0x20) : text[at]);
        } else if (c == kDottedCapitalI) {
            out += "i\u0307";
        } else if (utf8 && !(c == 0xFFFD && cp.size == 1)) {
            text::append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)));
        } else {
            out.append(text, at, cp.size);
        }
        at += cp.size;
    }
    return out;
}

namespace {

bool sign(char32_t c) { return c == U'+' || c == U'-' || c == U'−' || c == U'–'; }

// The needle's sum: digits, then at most one point with one or two digits.
std::pair<Decimal, AmountKind> sum_of(std::string_view query) {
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
    if (point != std::string::npos && (!digits(fraction) || fraction.size() > 2))
        return {Decimal::from_minor(0), AmountKind::none};
    auto value = Decimal::parse(kept);
    if (!value) return {Decimal::from_minor(0), AmountKind::none};
    return {*value, point == std::string::npos ? AmountKind::whole : AmountKind::exact};
}

}  // namespace

std::string lower(std::string_view text) {
    std::string lowered = lower_unicode(text);
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t at = 0; at < lowered.size();) {
        auto cp = text::decode(lowered, at);
        if (cp.value == kYo)
            text::append(out, kYe);
        else
            out.append(lowered, at, cp.size);
        at += cp.size;
    }
    return out;
}

std::string fold(std::string_view text) {
    std::string lowered = lower_unicode(text);
    std::string out;
    out.reserve(lowered.size() * 2);
    for (std::size_t at = 0; at < lowered.size();) {
        auto cp = text::decode(lowered, at);
        char32_t c = cp.value;
        if (c >= U'а' && c <= U'я')
            out.append(kLatin[c - U'а']);
        else if (c == kYo)
            out.push_back('e');
        else if (c != U'\'' && c != U'’')
            out.append(lowered, at, cp.size);
        at += cp.size;
    }
    out = replace_all(std::move(out), "shch", "sch");
    out = replace_all(std::move(out), "kh", "h");
    out = replace_all(std::move(out), "x", "ks");
    return replace_all(std::move(out), "w", "v");
}

std::string swap_layout(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size();) {
        auto cp = text::decode(text, at);
        char32_t c = cp.value;
        for (auto [russian, latin] : kKeys) {
            if (c == russian) {
                c = latin;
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
    if (swapped != needle.variants.front()) needle.variants.push_back(std::move(swapped));
    std::tie(needle.value, needle.kind) = sum_of(needle.query);
    return needle;
}

bool Needle::lowered(std::string_view candidate) const { return candidate.find(query) != std::string_view::npos; }

bool Needle::folded(std::string_view candidate) const {
    for (const std::string& variant : variants)
        if (candidate.find(variant) != std::string_view::npos) return true;
    return false;
}

bool Needle::text(std::string_view candidate) const {
    return lowered(lower(candidate)) || folded(fold(candidate));
}

bool Needle::amount(const Decimal& candidate) const {
    switch (kind) {
        case AmountKind::none: return false;
        case AmountKind::exact: return candidate.abs() == value;
        case AmountKind::whole: {
            Decimal size = candidate.abs();
            return value <= size && size < value + Decimal(1);
        }
    }
    return false;
}

}  // namespace vornelok::view::search
