/*
 * Builds a `Font` from its dictionary, then cuts shown strings into codes with text and width.
 * Loading runs in a fixed order: the Type0 or the simple loader sets code lengths, default width
 * and widths, the descriptor then refines the metrics, and ToUnicode comes last because its texts
 * replace those from Differences. Decoding needs only the loaded `Font`, no document. Widths live
 * in two stores, single codes and ranges, and assignment keeps them consistent so that lookup can
 * try the single codes first.
 */
#include "core/pdf/native/font.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/pdf/native/cmap.hpp"
#include "core/pdf/native/unicode.hpp"

namespace vornelok::pdf::native {
namespace {

using Kind = Object::Kind;

// Range assignments past this many are ignored: each costs a scan on lookup.
constexpr std::size_t kMaxWidthRanges = 4096;
// Stands in for a missing DW, and also for a missing or unreadable descendant font.
constexpr double kType0DefaultWidth = 1000;

// Windows-1252 for bytes 0x80-0x9F; its unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Searched by exact, case-sensitive match, and only after the `uni`, `afii` and single-character
// rules have passed on a name.
constexpr std::pair<std::string_view, char32_t> kGlyphNames[] = {
    {"zero", U'0'}, {"one", U'1'}, {"two", U'2'}, {"three", U'3'}, {"four", U'4'},
    {"five", U'5'}, {"six", U'6'}, {"seven", U'7'}, {"eight", U'8'}, {"nine", U'9'},
    {"space", U' '}, {"period", U'.'}, {"comma", U','}, {"colon", U':'}, {"semicolon", U';'},
    {"hyphen", U'-'}, {"minus", U'-'}, {"endash", 0x2013}, {"emdash", 0x2014}, {"slash", U'/'},
    {"backslash", U'\\'}, {"parenleft", U'('}, {"parenright", U')'}, {"percent", U'%'},
    {"numbersign", U'#'}, {"dollar", U'$'}, {"at", U'@'}, {"ampersand", U'&'}, {"asterisk", U'*'},
    {"plus", U'+'}, {"equal", U'='}, {"exclam", U'!'}, {"question", U'?'}, {"underscore", U'_'},
    {"quotedbl", U'"'}, {"quotesingle", U'\''}, {"quoteleft", 0x2018}, {"quoteright", 0x2019},
    {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB}};

std::string utf8(char32_t c) {
    std::string out;
    unicode::append(out, c);
    return out;
}

// A number as an unsigned 32-bit code: truncated, negatives and NaN give 0, huge values saturate.
std::uint32_t code_of(double v) {
    // Written as a negated comparison because NaN compares false with everything and must end up
    // here too.
    if (!(v > 0)) return 0;
    // Checked before the cast, since converting a double outside the target's range is undefined
    // behaviour.
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

// True for an empty string, so callers check the length themselves.
bool all_hex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Has three outcomes: none means the name is not of this form and other rules may try it, an empty
// string means it is decided to have no text, anything else is the text. Only the first four hex
// digits count, so `uni04110412` gives U+0411 and `u1F600` gives U+1F60.
std::optional<std::string> uni_name(std::string_view name) {
    std::string_view rest;
    // The longer prefix is tested first: under the `u` rule `uni0411` would leave `ni0411`, which
    // is not hex.
    if (name.starts_with("uni")) rest = name.substr(3);
    else if (name.starts_with("u")) rest = name.substr(1);
    else return std::nullopt;
    if (rest.size() < 4 || !all_hex(rest)) return std::nullopt;
    auto c = static_cast<char32_t>(std::stoul(std::string(rest.substr(0, 4)), nullptr, 16));
    if (c >= 0xD800 && c <= 0xDFFF) return std::string();  // decided: no mapping
    return utf8(c);
}

// Same three outcomes as `uni_name`. Once the name is `afii` plus digits it is decided here, so an
// unlisted number such as 10050 gives an empty string.
std::optional<std::string> afii_name(std::string_view name) {
    if (!name.starts_with("afii")) return std::nullopt;
    auto digits = name.substr(4);
    if (digits.starts_with("+")) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Nine digits fit a 32-bit `long`; more could make `stol` throw.
    if (digits.size() > 9) return std::string();
    long n = std::stol(std::string(digits));
    // The run is split because 10023 is Ё, which lies outside the contiguous Unicode block: 10022
    // gives U+0415, 10024 goes on with U+0416.
    if (n >= 10017 && n <= 10022) return utf8(static_cast<char32_t>(0x0410 + n - 10017));
    if (n == 10023) return utf8(0x0401);
    if (n >= 10024 && n <= 10049) return utf8(static_cast<char32_t>(0x0416 + n - 10024));
    if (n >= 10065 && n <= 10070) return utf8(static_cast<char32_t>(0x0430 + n - 10065));
    if (n == 10071) return utf8(0x0451);
    if (n >= 10072 && n <= 10097) return utf8(static_cast<char32_t>(0x0436 + n - 10072));
    if (n == 61352) return utf8(0x2116);
    return std::string();
}

// The argument must already be known to be an array, as its pointer is followed unchecked.
std::vector<Object> deref_items(const Doc& doc, const Object& array) {
    std::vector<Object> out;
    for (const auto& item : *array.array) out.push_back(doc.deref(item));
    return out;
}

// Reads the two entry forms of W: a first code with an array of widths, or first code, last code
// and one width. `[1 [500 600] 10 12 700]` gives 500 to code 1, 600 to code 2 and 700 to codes 10
// to 12. `f.default_width` must be set before the call, as it replaces unreadable widths.
void load_cid_widths(const Doc& doc, const Object& descendant, Font& f) {
    auto w = doc.deref(descendant.get("W"));
    if (!w.is(Kind::array)) return;
    auto items = deref_items(doc, w);
    std::size_t i = 0;
    while (i < items.size()) {
        auto first = font::num(items[i]);
        // Without a numeric first code the entry boundaries are lost, so reading stops; widths set
        // so far stay.
        if (!first || i + 1 >= items.size()) return;
        auto start = code_of(*first);
        const auto& next = items[i + 1];
        if (next.is(Kind::array)) {
            // Counted in 64 bits so that stepping past the last 32-bit code is noticed instead of
            // wrapping round to code 0.
            std::uint64_t code = start;
            for (const auto& width : *next.array) {
                if (code > UINT32_MAX) break;
                f.widths.set(static_cast<std::uint32_t>(code++), font::num(doc.deref(width)).value_or(f.default_width));
            }
            i += 2;
            continue;
        }
        // An unreadable last code shrinks the range to its first code: `20 /x 30` gives width 30
        // to code 20 alone.
        auto last = font::num(next) ? code_of(*font::num(next)) : start;
        double width = f.default_width;
        if (i + 2 < items.size() && font::num(items[i + 2])) width = *font::num(items[i + 2]);
        // A reversed range is dropped, which also keeps the ordering that `set_range` relies on;
        // its three items are still skipped.
        if (last >= start) f.widths.set_range(start, last, width);
        i += 3;
    }
}

// Loads the Type0 specifics; gives the descendant's descriptor when it has one.
std::optional<Object> load_type0(const Doc& doc, const Object& dict, Font& f) {
    // Set before the early returns, so a font without a usable descendant still decodes as
    // two-byte codes of the default width.
    f.code_lengths = {2};
    f.default_width = kType0DefaultWidth;
    auto descendants = doc.deref(dict.get("DescendantFonts"));
    if (!descendants.is(Kind::array) || descendants.array->empty()) return std::nullopt;
    auto descendant = doc.deref(descendants.array->front());
    if (!descendant.as_dict()) return std::nullopt;
    // Must precede the widths, which fall back on it.
    f.default_width = font::number(doc, descendant, "DW").value_or(kType0DefaultWidth);
    load_cid_widths(doc, descendant, f);
    return font::dict(doc, descendant, "FontDescriptor");
}

void load_simple(const Doc& doc, const Object& dict, Font& f) {
    f.code_lengths = {1};
    f.default_width = 0;
    std::uint64_t first = code_of(font::number(doc, dict, "FirstChar").value_or(0));
    auto widths = doc.deref(dict.get("Widths"));
    if (widths.is(Kind::array))
        for (const auto& width : *widths.array) {
            if (first > UINT32_MAX) break;
            // An unreadable width is stored as 0, so that code does not fall back to MissingWidth
            // as codes outside the array do.
            f.widths.set(static_cast<std::uint32_t>(first++), font::num(doc.deref(width)).value_or(0));
        }
    auto encoding = doc.deref(dict.get("Encoding"));
    if (!encoding.is(Kind::dict)) return;
    auto differences = doc.deref(encoding.get("Differences"));
    if (!differences.is(Kind::array)) return;
    std::int64_t code = 0;
    // A number sets the current code and each name takes it and moves on by one: `[65 /a
    // /uni0411]` maps 65 to "a" and 66 to "Б". A name without known text still uses up its code,
    // which keeps the following names in place.
    for (const auto& item : *differences.array) {
        if (item.is(Kind::integer)) {
            code = item.integer;
        } else if (item.is(Kind::name)) {
            auto text = font::glyph_text(item.bytes);
            if (text && code >= 0 && code <= INT64_C(0xFFFFFFFF)) f.to_unicode[static_cast<std::uint32_t>(code)] = *text;
            // The guard avoids signed overflow when the file gives the largest 64-bit integer.
            if (code < INT64_MAX) ++code;
        }
    }
}

// Only a positive ascent and a negative descent are accepted; otherwise the defaults of 800 and
// -200 stay. Has to run after the loaders, because MissingWidth applies only where they left the
// default width at 0.
void load_descriptor(const Doc& doc, const Object& descriptor, Font& f) {
    if (auto ascent = font::number(doc, descriptor, "Ascent"); ascent && *ascent > 0) f.ascent = *ascent;
    if (auto descent = font::number(doc, descriptor, "Descent"); descent && *descent < 0) f.descent = *descent;
    if (f.default_width == 0) f.default_width = font::number(doc, descriptor, "MissingWidth").value_or(0);
}

void load_to_unicode(const Doc& doc, const Object& dict, bool type0, Font& f) {
    auto stream = doc.deref(dict.get("ToUnicode"));
    if (!stream.is(Kind::stream)) return;
    auto bytes = doc.decoded(stream);
    // When the filters fail, the stored bytes are parsed instead, which rescues a plain-text map
    // that is wrongly labelled as compressed.
    if (!bytes) bytes = doc.raw(stream);
    if (!bytes) return;
    auto map = cmap::parse(*bytes);
    for (auto& [code, text] : map.map) f.to_unicode[code] = std::move(text);
    // Type0 fonts keep their two-byte codes whatever the map declares; simple fonts adopt its
    // lengths.
    if (!map.code_lengths.empty() && !type0) f.code_lengths = map.code_lengths;
}

// Outside 0x80-0x9F a byte is its own code point, so 0xE9 gives é.
std::string single_byte(unsigned char b) {
    char32_t c = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : b;
    return utf8(c);
}

// Codes longer than four bytes keep their last four.
std::uint32_t big_endian(std::string_view bytes, std::size_t p, std::size_t length) {
    std::uint32_t value = 0;
    // The cast matters where `char` is signed: a byte from 0x80 up would otherwise be
    // sign-extended over the higher bits.
    for (std::size_t i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[p + i]);
    return value;
}

}  // namespace

void Widths::set(std::uint32_t code, double width) { single_[code] = width; }

// Requires `first <= last`, since the erase below needs its two iterators in order. A one-code
// range is stored as a single code and so does not count towards the cap.
void Widths::set_range(std::uint32_t first, std::uint32_t last, double width) {
    if (first == last) return set(first, width);
    if (ranges_.size() >= kMaxWidthRanges) return;
    // Lookup tries single codes first, so older ones inside the new range must go or they would
    // hide it.
    single_.erase(single_.lower_bound(first), single_.upper_bound(last));
    ranges_.push_back({first, last, width});
}

std::optional<double> Widths::find(std::uint32_t code) const {
    if (auto it = single_.find(code); it != single_.end()) return it->second;
    // Ranges may overlap; going backwards lets the newest one win.
    for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r)
        if (code >= r->first && code <= r->last) return r->width;
    return std::nullopt;
}

Font Font::load(const Doc& doc, const Object& dict) {
    Font f;
    bool type0 = dict.get("Subtype").is(Kind::name) && dict.get("Subtype").bytes == "Type0";
    auto descriptor = font::dict(doc, dict, "FontDescriptor");
    if (type0) {
        // The descendant's descriptor replaces the font's own as a whole; the two are not merged.
        if (auto own = load_type0(doc, dict, f)) descriptor = std::move(own);
    } else {
        load_simple(doc, dict, f);
    }
    if (descriptor) load_descriptor(doc, *descriptor, f);
    load_to_unicode(doc, dict, type0, f);
    return f;
}

std::vector<Font::Item> Font::decode(std::string_view bytes) const {
    std::vector<Item> items;
    const std::size_t n = bytes.size();
    const std::size_t smallest = code_lengths.empty() ? 1 : code_lengths.front();
    for (std::size_t p = 0; p < n;) {
        std::size_t g = smallest;
        // With several lengths, the first listed one whose code has a ToUnicode entry wins, else
        // the first length is used. With lengths 1 and 2 and only 0x8141 mapped, `81 41` is one
        // code, while `81 42` becomes two.
        if (code_lengths.size() >= 2)
            for (auto length : code_lengths)
                if (p + length <= n && to_unicode.contains(big_endian(bytes, p, length))) {
                    g = length;
                    break;
                }
        // A code cut off by the end of the string uses the bytes that are left, and the minimum of
        // one keeps the loop advancing.
        std::size_t available = std::min(g, n - p);
        std::size_t c = std::max<std::size_t>(1, available);
        auto code = big_endian(bytes, p, c);
        Item item{{}, c, widths.find(code).value_or(default_width), code};
        // The map's keys carry no length, so a lone trailing byte 0x41 finds the text of 0x0041.
        // Unmapped codes of several bytes become U+FFFD, and only a single byte is read as
        // Windows-1252.
        if (auto mapped = to_unicode.find(code); mapped != to_unicode.end()) item.text = mapped->second;
        else if (available > 1) item.text = utf8(unicode::kReplacement);
        else item.text = single_byte(static_cast<unsigned char>(bytes[p]));
        items.push_back(std::move(item));
        p += c;
    }
    return items;
}

namespace font {

Object deref(const Doc& doc, const Object& object) { return doc.deref(object); }

std::optional<Object> dict(const Doc& doc, const Object& dictionary, std::string_view key) {
    auto value = doc.deref(dictionary.get(key));
    if (!value.as_dict()) return std::nullopt;
    return value;
}

std::optional<double> num(const Object& object) {
    if (object.is(Kind::integer)) return static_cast<double>(object.integer);
    if (object.is(Kind::real)) return static_cast<double>(object.real);
    return std::nullopt;
}

std::optional<double> number(const Doc& doc, const Object& dictionary, std::string_view key) {
    return num(doc.deref(dictionary.get(key)));
}

std::optional<std::string> glyph_text(std::string_view name) {
    std::string valid;
    // Rebuilds the name as valid UTF-8, with U+FFFD for a malformed byte, since the name itself
    // may be returned as text.
    for (std::size_t pos = 0; pos < name.size();) unicode::append(valid, unicode::next(name, pos));
    // An empty result ends the search here, so the later rules are not tried.
    if (auto text = uni_name(valid)) return text->empty() ? std::nullopt : text;
    if (auto text = afii_name(valid)) return text->empty() ? std::nullopt : text;
    // A name of exactly one character stands for itself, also outside ASCII.
    std::size_t pos = 0;
    if (!valid.empty()) {
        unicode::next(valid, pos);
        if (pos == valid.size()) return valid;
    }
    for (auto [glyph, c] : kGlyphNames)
        if (glyph == valid) return utf8(c);
    return std::nullopt;
}

}  // namespace font
}  // namespace vornelok::pdf::native
