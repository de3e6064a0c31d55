#include "core/store/registry.hpp"

#include <array>

#include "core/text.hpp"

namespace vornelok::store::registry {

namespace {

constexpr std::string_view kEmptySlug = "account";

// Latin spelling of а…я in code-point order; ъ and ь vanish.
constexpr std::array<std::string_view, 32> kCyrillic = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya"};

constexpr char32_t kCyrA = U'а', kCyrYa = U'я', kCyrCapA = U'А', kCyrCapYa = U'Я';
constexpr char32_t kCyrYo = U'ё', kCyrCapYo = U'Ё';
constexpr char32_t kKelvin = 0x212A;           // lower-cases to the Latin k
constexpr char32_t kDottedCapitalI = 0x0130;   // lower-cases to i and a combining dot

// The transliteration of one lower-cased character, or "-" for a separator.
std::string_view spell(char32_t c, char& ascii) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
        ascii = static_cast<char>(c);
        return {&ascii, 1};
    }
    if (c >= kCyrA && c <= kCyrYa) return kCyrillic[c - kCyrA];
    if (c == kCyrYo) return "e";
    return "-";
}

// Unicode lower-casing as far as it can change the slug: only letters that lower-case into
// a-z or а-я, ё can survive as more than a separator.
std::string_view lower_spelling(char32_t c, char& ascii) {
    if (c >= U'A' && c <= U'Z') return spell(c + (U'a' - U'A'), ascii);
    if (c >= kCyrCapA && c <= kCyrCapYa) return spell(c + (kCyrA - kCyrCapA), ascii);
    if (c == kCyrCapYo) return spell(kCyrYo, ascii);
    if (c == kKelvin) return spell(U'k', ascii);
    if (c == kDottedCapitalI) return "i-";
    return spell(c, ascii);
}

}  // namespace

std::string slug(std::string_view name) {
    std::string out;
    bool pending_dash = false;
    for (size_t at = 0; at < name.size();) {
        text::CodePoint c = text::decode(name, at);
        at += c.size;
        char ascii = 0;
        std::string_view piece = lower_spelling(c.value, ascii);
        for (char ch : piece) {
            if (ch == '-') {
                pending_dash = !out.empty();
                continue;
            }
            if (pending_dash) out += '-';
            pending_dash = false;
            out += ch;
        }
    }
    return out.empty() ? std::string(kEmptySlug) : out;
}

}  // namespace vornelok::store::registry
