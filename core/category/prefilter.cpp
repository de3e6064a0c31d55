#include "core/category/prefilter.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/regex_syntax.hpp"
#include "core/registry.hpp"
#include "core/text.hpp"

namespace vornelok::category::prefilter {

namespace {

constexpr std::string_view kLimitMatch = "(*LIMIT_MATCH=";
constexpr std::string_view kCaseless = "(?i)";

std::string_view settings_stripped(std::string_view source) {
    if (source.starts_with(kLimitMatch)) {
        std::size_t end = kLimitMatch.size();
        while (end < source.size() && source[end] >= '0' && source[end] <= '9') ++end;
        if (end < source.size() && source[end] == ')') source.remove_prefix(end + 1);
    }
    if (source.starts_with(kCaseless)) source.remove_prefix(kCaseless.size());
    return source;
}

// Groups the reading understands, at any depth: capturing, non-capturing, atomic and look-around.
// Any other may change how the rest reads or end a match early ("(?x)", "(*ACCEPT)").
bool known_group(const regex_syntax::Syntax& s, std::size_t at) {
    if (s.at(at + 1) == '*') return false;
    if (s.at(at + 1) != '?') return true;
    std::string_view kind = s.text(at + 2, std::min(at + 4, s.size()));
    return kind.starts_with(':') || kind.starts_with('=') || kind.starts_with('!') || kind.starts_with('>') ||
           kind == "<=" || kind == "<!";
}

// Whether every group among the items from `at` to `end` is known and closed, nested ones too.
bool known_groups(const regex_syntax::Syntax& s, std::size_t at, std::size_t end) {
    while (at < end) {
        std::size_t next = s.item_end(at);
        if (s.at(at) == '(' &&
            (!known_group(s, at) || s.at(next - 1) != ')' || !known_groups(s, at + 1, next - 1)))
            return false;
        at = next;
    }
    return true;
}

// Whether the quantifier at `at` may leave its item out: "?", "*", or a count from 0.
bool optional_repeat(const regex_syntax::Syntax& s, std::size_t at) {
    char c = s.at(at);
    if (c == '?' || c == '*') return true;
    if (c != '{') return false;
    std::string_view least = s.counts(at).value_or("");
    least = least.substr(0, least.find(','));
    return least.find_first_not_of('0') == std::string_view::npos;
}

// Reads the alternatives of a pattern, keeping each one's longest required run.
class Reader {
public:
    explicit Reader(std::string_view p) : s_(p) {}

    std::optional<std::vector<std::string>> read() {
        best_.assign(1, {});
        for (std::size_t at = 0; at < s_.size();) {
            std::size_t next = step(at);
            if (next == std::string_view::npos) return std::nullopt;
            at = next;
        }
        end_run();
        return std::move(best_);
    }

private:
    // One item at the top level at `at` with its quantifier; the offset after them, or npos when
    // unsure.
    std::size_t step(std::size_t at) {
        char c = s_.at(at);
        // A ")" of no group; a "{" that is no count here, which later versions of the engine may
        // read as one.
        if (c == ')' || c == '{') return std::string_view::npos;
        if (c == '|') {
            end_run();
            best_.emplace_back();
            return at + 1;
        }
        std::size_t end = s_.item_end(at);
        if (c == '(' && !known_groups(s_, at, end)) return std::string_view::npos;
        std::size_t after = s_.quantifier_end(end);
        std::optional<std::string> character = literal(at, end);
        if (!character || (after > end && optional_repeat(s_, end))) {
            end_run();
        } else {
            run_.append(*character);
            // A repeated character is required once; what follows it need not come right after it.
            if (after > end) end_run();
        }
        return after;
    }

    // The character the item stands for when a literal can hold it: one the fold lowers as the
    // engine does, or one without case, typed or given in numbers ("\x{1F600}").
    std::optional<std::string> literal(std::size_t at, std::size_t end) const {
        if (auto typed = s_.literal(at, end, "[(.^$*+?")) return std::string(*typed);
        std::optional<char32_t> code;
        if (s_.at(at) == '\\')
            code = s_.coded(at, end);
        else if (static_cast<unsigned char>(s_.at(at)) >= 0x80)
            code = text::decode(s_.text(at, end), 0).value;
        if (!code || !(text::simply_folded(*code) || text::uncased(*code))) return std::nullopt;
        std::string out;
        text::append(out, *code);
        return out;
    }

    void end_run() {
        if (run_.size() > best_.back().size()) best_.back() = run_;
        run_.clear();
    }

    regex_syntax::Syntax s_;
    std::vector<std::string> best_;
    std::string run_;
};

// The text lower-cased as far as a literal can tell: ASCII and the Cyrillic capitals U+0400-U+042F
// lowered, the characters that caseless matching ties to such a letter (text::kin: KELVIN SIGN
// matches "k", the Cyrillic Extended-C letters "в", "о", "с", "т") made that letter, everything else
// kept as it is — no literal holds it, so no literal can meet it (other scripts, accents, combining
// marks, signs, digits, invalid bytes). Within the block the letters after U+045F are no case form
// of any letter a literal may hold, so they are left as they are.
std::string fold(std::string_view text) {
    // An ASCII or a Cyrillic character keeps its size, and after any other the room is made again
    // for the rest of the text: the loop, run over every text of every operation, writes the
    // common characters without a check.
    std::string out(text.size(), '\0');
    char* to = out.data();
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            *to++ = b >= 'A' && b <= 'Z' ? char(b + ('a' - 'A')) : char(b);
        } else if (b >= 0xD0 && b <= 0xD3 && at + 1 < text.size() &&
                   (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
            auto next = static_cast<unsigned char>(text[++at]);
            char32_t c = ((b & 0x1F) << 6) | (next & 0x3F);
            if (c <= 0x42F) c = c < 0x410 ? c + 0x50 : c + 0x20;
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            text::CodePoint point = text::decode(text, at);
            out.resize(static_cast<std::size_t>(to - out.data()));
            if (char32_t kin = text::kin(point.value))
                text::append(out, kin);
            else
                out.append(text, at, point.size);
            at += point.size - 1;
            std::size_t written = out.size();
            out.resize(written + text.size() - at - 1);
            to = out.data() + written;
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

}  // namespace

Literals literals_of(std::string_view source) {
    Literals out;
    auto runs = Reader(settings_stripped(source)).read();
    if (!runs || std::any_of(runs->begin(), runs->end(), [](const std::string& r) { return r.empty(); }))
        return out;
    out.always = false;
    for (const std::string& run : *runs) {
        out.any_of.push_back(text::lower(run));
        // A count holds at most 65,535 pairs; the literal itself is still looked for whole.
        std::size_t count_at = out.pairs.size();
        out.pairs.push_back(0);
        registry::for_each_char_pair(out.any_of.back(), [&](std::uint16_t pair) {
            if (out.pairs[count_at] == std::numeric_limits<std::uint16_t>::max()) return;
            out.pairs.push_back(pair);
            ++out.pairs[count_at];
        });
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

static_assert(Screen::kPairs == registry::AliasIndex::kPairs, "a key is a character pair");

void Screen::add(const Literals& literals) {
    if (literals.always)
        pairs_.push_back(0);
    else
        pairs_.insert(pairs_.end(), literals.pairs.begin(), literals.pairs.end());
    ends_.push_back(static_cast<std::uint32_t>(pairs_.size()));
}

std::span<const std::uint16_t> Screen::pairs_of(std::size_t pattern) const {
    std::uint32_t begin = pattern == 0 ? 0 : ends_[pattern - 1];
    return std::span(pairs_).subspan(begin, ends_[pattern] - begin);
}

void Screen::index(std::span<const char> aside) {
    keys_.fill(0);
    starts_.assign(kPairs + 1, 0);
    keyed_.clear();
    always_.clear();
    // Each literal's key, once counted per pair and then placed, pair after pair.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> keys;
    for (std::uint32_t pattern = 0; pattern < ends_.size(); ++pattern) {
        if (pattern < aside.size() && aside[pattern]) continue;
        std::span<const std::uint16_t> pairs = pairs_of(pattern);
        for (std::size_t at = 0; at < pairs.size(); at += 1 + pairs[at]) {
            if (pairs[at] == 0) {
                always_.push_back(pattern);
                break;
            }
            keys.emplace_back(pairs[at + 1], pattern);
        }
    }
    for (auto [pair, pattern] : keys) {
        ++starts_[pair + 1];
        keys_[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
    for (std::size_t pair = 0; pair < kPairs; ++pair) starts_[pair + 1] += starts_[pair];
    keyed_.resize(keys.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (auto [pair, pattern] : keys) keyed_[next[pair]++] = pattern;
}

template <class Also>
bool Texts::any_held(std::span<const std::uint16_t> pairs, Also also, std::size_t* tested) const {
    const std::uint16_t* at = pairs.data();
    const std::uint16_t* end = at + pairs.size();
    for (std::size_t literal = 0; at < end; ++literal) {
        const std::uint16_t* last = at + 1 + *at;
        const std::uint16_t* first = ++at;
        while (at < last && (pairs_[*at / 64] >> (*at % 64)) & 1) ++at;
        if (tested) *tested += static_cast<std::size_t>(at - first) + (at < last ? 1 : 0);
        if (at == last && also(literal)) return true;
        at = last;
    }
    return false;
}

bool Texts::may_match_any(const Literals& literals) const {
    return literals.always || any_held(literals.pairs, [](std::size_t) { return true; });
}

bool Texts::may_match_any(const Screen& screen, std::size_t pattern, std::size_t& tested) const {
    return any_held(screen.pairs_of(pattern), [](std::size_t) { return true; }, &tested);
}

void Texts::keyed(const Screen& screen, std::vector<std::uint64_t>& found) const {
    found.assign((screen.size() + 63) / 64, 0);
    auto mark = [&](std::uint32_t pattern) { found[pattern / 64] |= std::uint64_t{1} << (pattern % 64); };
    for (std::uint32_t pattern : screen.always_) mark(pattern);
    for (std::size_t word = 0; word < pairs_.size(); ++word) {
        for (std::uint64_t both = pairs_[word] & screen.keys_[word]; both != 0; both &= both - 1) {
            std::size_t pair = word * 64 + static_cast<std::size_t>(std::countr_zero(both));
            for (std::uint32_t k = screen.starts_[pair]; k < screen.starts_[pair + 1]; ++k) mark(screen.keyed_[k]);
        }
    }
}

bool Texts::may_match(const Literals& literals, std::size_t index) const {
    return literals.always || any_held(literals.pairs, [&](std::size_t literal) {
               return text::contains(folded_[index], literals.any_of[literal]);
           });
}

}  // namespace vornelok::category::prefilter
