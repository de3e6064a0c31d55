#include "core/category/prefilter.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/registry.hpp"
#include "core/text.hpp"

namespace vornelok::category::prefilter {

namespace {

constexpr std::string_view kLimitMatch = "(*LIMIT_MATCH=";
constexpr std::string_view kCaseless = "(?i)";
// Escapes of one non-literal item that take no argument.
constexpr std::string_view kPlainEscapes = "bBdDwWsShHvVRXAzZGKntrefa";

// ASCII, Cyrillic А-я and Ё/ё: the letters whose every caseless match, in a text the check
// understands, is their own capital or small form.
bool foldable(char32_t c) { return c < 0x80 || (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }

std::string_view settings_stripped(std::string_view source) {
    if (source.starts_with(kLimitMatch)) {
        std::size_t end = kLimitMatch.size();
        while (end < source.size() && source[end] >= '0' && source[end] <= '9') ++end;
        if (end < source.size() && source[end] == ')') source.remove_prefix(end + 1);
    }
    if (source.starts_with(kCaseless)) source.remove_prefix(kCaseless.size());
    return source;
}

// The end of the class opening at `at` (just past "]"), or npos when unsure (POSIX classes, \Q).
std::size_t class_end(std::string_view p, std::size_t at) {
    std::size_t end = at + 1;
    if (end < p.size() && p[end] == '^') ++end;
    if (end < p.size() && p[end] == ']') ++end;
    while (end < p.size() && p[end] != ']') {
        if (p[end] == '[') return std::string_view::npos;
        if (p[end] == '\\') {
            if (end + 1 < p.size() && (p[end + 1] == 'Q' || p[end + 1] == 'E')) return std::string_view::npos;
            ++end;
        }
        ++end;
    }
    return end < p.size() ? end + 1 : std::string_view::npos;
}

// Groups the reading understands: capturing, non-capturing, atomic and look-around.
bool known_group(std::string_view p, std::size_t at) {
    std::string_view rest = p.substr(at + 1);
    if (rest.starts_with('*')) return false;
    if (!rest.starts_with('?')) return true;
    return rest.starts_with("?:") || rest.starts_with("?=") || rest.starts_with("?!") || rest.starts_with("?>") ||
           rest.starts_with("?<=") || rest.starts_with("?<!");
}

// The end of a counted quantifier's "{…}" opening at `at`, or `at + 1` when it is not one (PCRE2
// then takes "{" literally; reading it as no literal only makes the check more permissive).
std::size_t brace_end(std::string_view p, std::size_t at) {
    std::size_t end = at + 1;
    while (end < p.size() && (std::isdigit(static_cast<unsigned char>(p[end])) || p[end] == ',' || p[end] == ' '))
        ++end;
    return end < p.size() && p[end] == '}' ? end + 1 : at + 1;
}

// Reads the alternatives of a pattern, keeping each one's longest required run.
class Reader {
public:
    std::optional<std::vector<std::string>> read(std::string_view p) {
        best_.assign(1, {});
        std::size_t at = 0;
        while (at < p.size()) {
            std::size_t next = step(p, at);
            if (next == std::string_view::npos) return std::nullopt;
            at = next;
        }
        if (depth_ != 0) return std::nullopt;
        end_run();
        return std::move(best_);
    }

private:
    // One item at `at`; the offset after it, or npos when unsure.
    std::size_t step(std::string_view p, std::size_t at) {
        char c = p[at];
        if (c == '\\') return escape(p, at);
        if (c == '[') {
            end_run();
            return class_end(p, at);
        }
        if (c == '(') {
            if (!known_group(p, at)) return std::string_view::npos;
            end_run();
            ++depth_;
            return at + 1;
        }
        if (c == ')') {
            if (--depth_ < 0) return std::string_view::npos;
            return at + 1;
        }
        if (depth_ > 0) return at + 1;
        if (c == '|') {
            end_run();
            best_.emplace_back();
            return at + 1;
        }
        if (c == '?' || c == '*' || c == '{') {
            if (last_in_run_) run_.resize(run_.size() - last_size_);
            end_run();
            return c == '{' ? brace_end(p, at) : at + 1;
        }
        if (c == '+' || c == '.' || c == '^' || c == '$') {
            end_run();
            return at + 1;
        }
        text::CodePoint point = text::decode(p, at);
        if (foldable(point.value)) {
            take(p.substr(at, point.size));
        } else {
            end_run();
        }
        return at + point.size;
    }

    std::size_t escape(std::string_view p, std::size_t at) {
        if (at + 1 >= p.size()) return std::string_view::npos;
        auto n = static_cast<unsigned char>(p[at + 1]);
        if (n < 0x80 && std::ispunct(n)) {
            if (depth_ == 0) take(p.substr(at + 1, 1));
            return at + 2;
        }
        if (n < 0x80 && kPlainEscapes.find(char(n)) != std::string_view::npos) {
            if (depth_ == 0) end_run();
            return at + 2;
        }
        return std::string_view::npos;
    }

    void take(std::string_view character) {
        run_.append(character);
        last_in_run_ = true;
        last_size_ = character.size();
    }

    void end_run() {
        if (run_.size() > best_.back().size()) best_.back() = run_;
        run_.clear();
        last_in_run_ = false;
    }

    std::vector<std::string> best_;
    std::string run_;
    bool last_in_run_ = false;
    std::size_t last_size_ = 0;
    int depth_ = 0;
};

// The text lower-cased as far as a literal can tell: ASCII and the Cyrillic capitals U+0400-U+042F
// lowered, the characters that caseless matching ties to such a letter (text::kin: KELVIN SIGN
// matches "k", the Cyrillic Extended-C letters "в", "о", "с", "т") made that letter, everything else
// kept as it is — no literal holds it, so no literal can meet it (other scripts, accents, combining
// marks, signs, digits, invalid bytes). Within the block the letters after U+045F are no case form
// of any letter a literal may hold, so they are left as they are.
std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? char(b + ('a' - 'A')) : char(b));
        } else if (b >= 0xD0 && b <= 0xD3 && at + 1 < text.size() &&
                   (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
            auto next = static_cast<unsigned char>(text[++at]);
            char32_t c = ((b & 0x1F) << 6) | (next & 0x3F);
            if (c <= 0x42F) {
                text::append(out, c < 0x410 ? c + 0x50 : c + 0x20);
            } else {
                out.push_back(char(b));
                out.push_back(char(next));
            }
        } else {
            text::CodePoint point = text::decode(text, at);
            if (char32_t kin = text::kin(point.value))
                text::append(out, kin);
            else
                out.append(text, at, point.size);
            at += point.size - 1;
        }
    }
    return out;
}

}  // namespace

Literals literals_of(std::string_view source) {
    Literals out;
    auto runs = Reader().read(settings_stripped(source));
    if (!runs || std::any_of(runs->begin(), runs->end(), [](const std::string& r) { return r.empty(); }))
        return out;
    out.always = false;
    for (const std::string& run : *runs) {
        Literal literal{.folded = text::lower(run), .pairs = {}};
        registry::for_each_char_pair(literal.folded, [&](std::uint16_t pair) { literal.pairs.push_back(pair); });
        out.any_of.push_back(std::move(literal));
    }
    return out;
}

Texts::Texts(std::span<const std::string_view> texts) {
    folded_.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // An operation's shown text is mostly its stored text: folded once, its pairs taken once.
        auto earlier = texts.first(i);
        if (auto same = std::ranges::find(earlier, texts[i]); same != earlier.end()) {
            folded_.push_back(folded_[static_cast<std::size_t>(same - earlier.begin())]);
            continue;
        }
        folded_.push_back(fold(texts[i]));
        registry::for_each_char_pair(folded_.back(),
                                     [&](std::uint16_t pair) { pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64); });
    }
}

bool Texts::has_pairs(const Literal& literal) const {
    return std::all_of(literal.pairs.begin(), literal.pairs.end(),
                       [&](std::uint16_t p) { return (pairs_[p / 64] >> (p % 64)) & 1; });
}

bool Texts::may_match_any(const Literals& literals) const {
    if (literals.always) return true;
    return std::any_of(literals.any_of.begin(), literals.any_of.end(), [&](const Literal& l) { return has_pairs(l); });
}

bool Texts::may_match(const Literals& literals, std::size_t index) const {
    if (literals.always) return true;
    return std::any_of(literals.any_of.begin(), literals.any_of.end(), [&](const Literal& literal) {
        return has_pairs(literal) && text::contains(folded_[index], literal.folded);
    });
}

}  // namespace vornelok::category::prefilter
