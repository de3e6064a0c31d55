#include "core/regex_probes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>

#include "core/text.hpp"

namespace vornelok::regex_probes {

namespace {

constexpr std::array<std::string_view, 4> kStatements = {
    "Оплата товаров и услуг PYATEROCHKA 1234 MOSCOW RUS 12.03.2024 1 234,56 RUR MCC5411 ",
    "Перевод по номеру телефона +7 (900) 123-45-67 Иван Иванович И. ",
    "SBOL перевод 4276****1234 И. ИВАНОВ Зачисление заработной платы за март 2024 ",
    "Retail SAMOKAT.RU Moscow RUS Card 5536 91** **** 1234 Operation 000123456789 ",
};

// A word of a probe, in characters.
constexpr std::size_t kWord = 10;
constexpr std::size_t kMostLiterals = 64;  // bytes of the tail
// Endings tried in this order; the first the pattern does not name is used.
constexpr std::array<std::string_view, 5> kEnds = {"#", "~", "§", "¤", "\x01"};
// Probes after a lead: taken from the few characters the rest of the pattern names, for a few
// places of the pattern (each alternative has one or more), and the paths through nested
// alternatives walked to find them.
constexpr std::size_t kMostMembers = 8;
constexpr std::size_t kMostLeads = 16;
constexpr std::size_t kMostWalks = 64;

// What the characters of a pattern tell: the characters it may take, in order of first mention,
// and its literal characters in order.
struct Pieces {
    std::vector<std::string> members;
    std::string literals;

    void member(std::string_view c) {
        if (c.empty() || std::ranges::find(members, c) != members.end()) return;
        members.emplace_back(c);
    }
    void literal(std::string_view c) {
        member(c);
        if (literals.size() + c.size() <= kMostLiterals) literals.append(c);
    }
};

// A place where a pattern stops being plain text: the text a subject must open with to get there,
// and the pattern from there on.
struct Lead {
    std::string prefix;
    std::string rest;
};

// Characters that stand for an escaped class letter ("\d" is "7"); none for an assertion or a
// letter that is not a class.
std::vector<std::string_view> class_escape(char letter) {
    switch (letter) {
        case 'd': return {"7"};
        case 'w': return {"a", "ж", "7"};
        case 's': case 'h': return {" "};
        case 'v': case 'R': return {"\n"};
        case 'D': case 'S': case 'N': return {"a", "ж"};
        case 'W': case 'H': return {" ", "-"};
        case 'V': return {"a"};
        case 'p': return {"a", "ж"};
        case 'P': return {" "};
        case 't': return {"\t"};
        case 'n': return {"\n"};
        default: return {};
    }
}

class Reader {
public:
    explicit Reader(std::string_view pattern) : p_(pattern) {}

    Pieces read() {
        while (at_ < p_.size()) step();
        return std::move(out_);
    }

private:
    bool at_end() const { return at_ >= p_.size(); }
    char peek(std::size_t ahead = 0) const { return at_ + ahead < p_.size() ? p_[at_ + ahead] : '\0'; }
    std::string_view take_char() {
        std::size_t size = text::decode(p_, at_).size;
        std::string_view c = p_.substr(at_, size);
        at_ += size;
        return c;
    }
    void skip_past(char close) {
        while (!at_end() && p_[at_] != close) ++at_;
        if (!at_end()) ++at_;
    }

    void step() {
        char c = peek();
        if (c == '\\') return escape(false);
        if (c == '[') return bracket();
        if (c == '(') return group();
        if (c == '{' && quantifier()) return;
        if (std::string_view(".^$|)*+?").find(c) != std::string_view::npos) {
            ++at_;
            return;
        }
        out_.literal(take_char());
    }

    // "(?…" and "(*…" open syntax, not text: skipped up to where the group's own pattern begins.
    void group() {
        ++at_;
        if (peek() == '*') return skip_past(')');
        if (peek() != '?') return;
        ++at_;
        if (peek() == '#') return skip_past(')');
        while (!at_end() && std::string_view(":)=!>|").find(p_[at_]) == std::string_view::npos) ++at_;
        if (!at_end()) ++at_;
    }

    // "{n}", "{n,}", "{n,m}": a quantifier; any other brace is a literal.
    bool quantifier() {
        std::size_t end = p_.find('}', at_);
        if (end == std::string_view::npos) return false;
        std::string_view inside = p_.substr(at_ + 1, end - at_ - 1);
        bool counts = !inside.empty() && std::ranges::all_of(inside, [](char c) { return (c >= '0' && c <= '9') || c == ','; });
        if (counts) at_ = end + 1;
        return counts;
    }

    void escape(bool in_class) {
        ++at_;
        if (at_end()) return;
        char letter = peek();
        if (letter == 'Q') {
            ++at_;
            while (!at_end() && !(peek() == '\\' && peek(1) == 'E')) out_.literal(take_char());
            at_ = std::min(at_ + 2, p_.size());
            return;
        }
        if (letter == 'x' || letter == 'o' || letter == 'g' || letter == 'k' || letter == 'p' || letter == 'P') {
            for (std::string_view c : class_escape(letter)) out_.member(c);
            ++at_;
            char open = peek();
            if (open == '{' || open == '<' || open == '\'') {
                skip_past(open == '{' ? '}' : open == '<' ? '>' : '\'');
            } else if (letter == 'x') {
                for (int digit = 0; digit < 2 && std::isxdigit(static_cast<unsigned char>(peek())); ++digit) ++at_;
            } else if (!at_end()) {
                take_char();
            }
            return;
        }
        if (letter == 'c') {
            at_ = std::min(at_ + 2, p_.size());
            return;
        }
        bool word = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z') || (letter >= '0' && letter <= '9');
        if (!word) {
            std::string_view c = take_char();
            if (in_class) out_.member(c);
            else out_.literal(c);
            return;
        }
        ++at_;
        for (std::string_view c : class_escape(letter)) out_.member(c);
    }

    // "[…]": the members of a class; a negated class names nothing the text should repeat.
    void bracket() {
        ++at_;
        bool negated = peek() == '^';
        if (negated) ++at_;
        Pieces kept = out_;
        bool first = true;
        while (!at_end() && (first || peek() != ']')) {
            first = false;
            if (peek() == '[' && peek(1) == ':') {
                at_ = p_.find(":]", at_);
                at_ = at_ == std::string_view::npos ? p_.size() : at_ + 2;
            } else if (peek() == '\\') {
                escape(true);
            } else if (peek() == '-') {
                ++at_;
            } else {
                out_.member(take_char());
            }
        }
        if (!at_end()) ++at_;
        if (negated) out_ = std::move(kept);
    }

    std::string_view p_;
    std::size_t at_ = 0;
    Pieces out_;
};

// Where the pattern's syntax items end: an escape, a bracket class, a group with all it holds, or
// one character; and the quantifier that may follow an item.
class Syntax {
public:
    explicit Syntax(std::string_view pattern) : p_(pattern) {}

    char at(std::size_t pos) const { return pos < p_.size() ? p_[pos] : '\0'; }
    std::size_t size() const { return p_.size(); }
    std::string_view text(std::size_t from, std::size_t to) const { return p_.substr(from, to - from); }

    std::size_t item_end(std::size_t pos) const {
        char c = at(pos);
        if (c == '\\') return escape_end(pos);
        if (c == '[') return bracket_end(pos);
        if (c == '(') return group_end(pos);
        return pos + char_size(pos);
    }

    // Past "*", "+", "?" or a counted brace, with its lazy or possessive mark; `pos` if none.
    std::size_t quantifier_end(std::size_t pos) const {
        std::size_t end = pos;
        if (std::string_view("*+?").find(at(pos)) != std::string_view::npos) {
            end = pos + 1;
        } else if (auto inside = counts(pos)) {
            end = pos + inside->size() + 2;
        }
        if (end > pos && (at(end) == '?' || at(end) == '+')) ++end;
        return end;
    }

    // The inside of a counted brace at `pos` ("2,5" of "{2,5}").
    std::optional<std::string_view> counts(std::size_t pos) const {
        if (at(pos) != '{') return std::nullopt;
        std::size_t close = p_.find('}', pos);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view inside = text(pos + 1, close);
        auto counting = [](char c) { return (c >= '0' && c <= '9') || c == ','; };
        if (inside.empty() || !std::ranges::all_of(inside, counting)) return std::nullopt;
        return inside;
    }

    // Where the alternative running through `pos` ends: at a "|" or ")" of its own level, or the end.
    std::size_t alternative_end(std::size_t pos) const {
        while (pos < p_.size() && at(pos) != '|' && at(pos) != ')') pos = item_end(pos);
        return std::min(pos, p_.size());
    }

private:
    std::size_t char_size(std::size_t pos) const { return pos < p_.size() ? text::decode(p_, pos).size : 1; }

    std::size_t escape_end(std::size_t pos) const {
        char letter = at(pos + 1);
        if (letter == 'Q') {
            std::size_t close = p_.find("\\E", pos + 2);
            return close == std::string_view::npos ? p_.size() : close + 2;
        }
        if (letter == 'c') return pos + 3;
        std::size_t end = pos + 2;
        if (std::string_view("xopPgkN").find(letter) != std::string_view::npos) {
            char open = at(end);
            if (open == '{' || open == '<' || open == '\'') {
                std::size_t close = p_.find(open == '{' ? '}' : open == '<' ? '>' : '\'', end);
                return close == std::string_view::npos ? p_.size() : close + 1;
            }
            if (letter == 'p' || letter == 'P') return end + char_size(end);
        }
        if (letter >= '0' && letter <= '9') {
            while (at(end) >= '0' && at(end) <= '9') ++end;
            return end;
        }
        if (letter == 'x') {
            for (int digit = 0; digit < 2 && std::isxdigit(static_cast<unsigned char>(at(end))); ++digit) ++end;
            return end;
        }
        return pos + 1 + char_size(pos + 1);
    }

    std::size_t bracket_end(std::size_t pos) const {
        ++pos;
        if (at(pos) == '^') ++pos;
        if (at(pos) == ']') ++pos;
        while (pos < p_.size() && at(pos) != ']') {
            if (at(pos) == '\\') {
                pos = escape_end(pos);
            } else if (at(pos) == '[' && at(pos + 1) == ':') {
                std::size_t close = p_.find(":]", pos);
                pos = close == std::string_view::npos ? p_.size() : close + 2;
            } else {
                pos += char_size(pos);
            }
        }
        return std::min(pos + 1, p_.size());
    }

    std::size_t group_end(std::size_t pos) const {
        // A comment or a verb ends at its first ")", whatever it holds.
        if (at(pos + 1) == '*' || (at(pos + 1) == '?' && at(pos + 2) == '#')) {
            std::size_t close = p_.find(')', pos);
            return close == std::string_view::npos ? p_.size() : close + 1;
        }
        ++pos;
        while (pos < p_.size() && at(pos) != ')') pos = item_end(pos);
        return std::min(pos + 1, p_.size());
    }

    std::string_view p_;
};

// The character of a code given in numbers: "\x{5A}", "\x5A", "\N{U+005A}", "\o{132}"; none for
// another escape.
std::optional<std::string> coded(const Syntax& s, std::size_t pos, std::size_t end) {
    char letter = s.at(pos + 1);
    std::string_view digits = s.text(pos + 2, end);
    int base = 16;
    if (letter == 'N' && digits.starts_with("{U+")) {
        digits = digits.substr(3);
    } else if ((letter == 'x' || letter == 'o') && digits.starts_with('{')) {
        digits = digits.substr(1);
        base = letter == 'o' ? 8 : 16;
    } else if (letter != 'x') {
        return std::nullopt;
    }
    if (digits.ends_with('}')) digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    char32_t code = 0;
    for (char d : digits) {
        int value = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                    : std::isxdigit(static_cast<unsigned char>(d)) ? (std::tolower(static_cast<unsigned char>(d)) - 'a' + 10)
                                                                   : base;
        if (value >= base) return std::nullopt;
        code = code * static_cast<char32_t>(base) + static_cast<char32_t>(value);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    std::string out;
    text::append(out, code);
    return out;
}

// What a subject may have where the escape at `pos` (ending at `end`) stands: see `shown`.
std::optional<std::string> escape_shown(const Syntax& s, std::size_t pos, std::size_t end) {
    char letter = s.at(pos + 1);
    if (letter == 'Q') {
        std::string_view quoted = s.text(pos + 2, end);
        if (quoted.ends_with("\\E")) quoted.remove_suffix(2);
        return std::string(quoted);
    }
    if (!std::isalnum(static_cast<unsigned char>(letter))) return std::string(s.text(pos + 1, end));
    if (auto code = coded(s, pos, end)) return code;
    if (std::string_view("dwshvRNtnDSWHV").find(letter) == std::string_view::npos || end > pos + 2) return std::nullopt;
    return std::string(class_escape(letter).front());
}

// One character a subject may have where the item at `pos` (ending at `end`) stands: a literal
// for itself, a representative for a class; none where the item asks something a character
// cannot show (a back reference, a negated class, a code given in numbers).
std::optional<std::string> shown(const Syntax& s, std::size_t pos, std::size_t end) {
    char c = s.at(pos);
    if (c == '\\') return escape_shown(s, pos, end);
    if (c == '[') {
        std::size_t first = pos + 1;
        if (s.at(first) == '^' || (s.at(first) == '[' && s.at(first + 1) == ':')) return std::nullopt;
        if (s.at(first) == '\\') return escape_shown(s, first, s.item_end(first));
        return std::string(s.text(first, first + text::decode(s.text(first, end), 0).size));
    }
    if (c == '.') return "a";
    if (std::string_view("*+?{)|$").find(c) != std::string_view::npos) return std::nullopt;
    return std::string(s.text(pos, end));
}

// An item that takes no character and may be passed over: "^", "\b", "\A", "\G", "\K".
bool zero_width(const Syntax& s, std::size_t pos) {
    if (s.at(pos) == '^') return true;
    return s.at(pos) == '\\' && std::string_view("bBAGK").find(s.at(pos + 1)) != std::string_view::npos;
}

// How a group at `pos` opens: where its own pattern begins, or none for a group that takes no
// characters (a look-around, a comment, an option setting, a verb) or that refers elsewhere
// (a recursion, a condition), which the walk passes over or stops at.
struct Opening {
    enum Kind { group, passed, opaque } kind;
    std::size_t body = 0;
};

Opening opening(const Syntax& s, std::size_t pos, std::size_t end) {
    if (s.at(pos + 1) == '*') return {Opening::passed};
    if (s.at(pos + 1) != '?') return {Opening::group, pos + 1};
    std::size_t at = pos + 2;
    char c = s.at(at);
    if (c == '#' || c == '=' || c == '!') return {Opening::passed};
    if (c == '<' && (s.at(at + 1) == '=' || s.at(at + 1) == '!')) return {Opening::passed};
    if (c == ':' || c == '>' || c == '|') return {Opening::group, at + 1};
    if (c == '<' || c == '\'' || (c == 'P' && s.at(at + 1) == '<')) {
        char close = c == '\'' ? '\'' : '>';
        while (at < end && s.at(at) != close) ++at;
        return {Opening::group, at + 1};
    }
    while (at < end && std::string_view("imnsxJU-^").find(s.at(at)) != std::string_view::npos) ++at;
    if (at > pos + 2 && s.at(at) == ')') return {Opening::passed};
    if (at > pos + 2 && s.at(at) == ':') return {Opening::group, at + 1};
    return {Opening::opaque};
}

// Where a pattern stops being plain text: for each alternative (at every level), the text a
// subject must open with to reach each item that repeats or branches beyond a plain choice, and
// the pattern from that item on. A repeated character is taken its least number of times and a
// group that may be left out is left out, and the walk goes on after them. "ZZMARK|ZZCOSTLY\d
// (\w+\s?)+!" gives "ZZCOSTLY7 " before "(\w+\s?)+!", "KFC(?: \d+)? (\w+\s?)+$" gives "KFC" before
// the optional group and "KFC " before the repeated one; a plain alternative gives nothing.
class Leads {
public:
    explicit Leads(std::string_view pattern) : s_(pattern) {}

    std::vector<Lead> find() {
        std::size_t at = 0;
        while (true) {
            walk(at, "", {});
            at = s_.alternative_end(at);
            if (at >= s_.size()) break;
            ++at;
        }
        return std::move(out_);
    }

private:
    // Follows one path through the pattern from `at` with `prefix` taken so far; `resume` holds,
    // innermost last, where each group being walked through goes on.
    void walk(std::size_t at, std::string prefix, std::vector<std::size_t> resume) {
        if (walks_ >= kMostWalks || out_.size() >= kMostLeads) return;
        ++walks_;
        while (at < s_.size()) {
            char c = s_.at(at);
            if (c == '|' || c == ')') {
                if (resume.empty()) return;
                at = resume.back();
                resume.pop_back();
                continue;
            }
            if (zero_width(s_, at)) {
                at = s_.item_end(at);
                continue;
            }
            std::size_t end = s_.item_end(at);
            std::size_t after = s_.quantifier_end(end);
            std::optional<Times> times = times_of(end, after);
            if (!times) return lead(at, prefix, resume);
            if (c == '(') {
                Opening open = opening(s_, at, end);
                if (open.kind == Opening::passed) {
                    at = after;
                    continue;
                }
                if (open.kind == Opening::opaque) return lead(at, prefix, resume);
                if (times->least != 1 || !times->exact) {
                    lead(at, prefix, resume);
                    if (times->least != 0) return;
                    at = after;
                    continue;
                }
                resume.push_back(after);
                for (std::size_t branch = open.body; branch < end; branch = s_.alternative_end(branch) + 1)
                    walk(branch, prefix, resume);
                return;
            }
            std::optional<std::string> one = shown(s_, at, end);
            if (!one) return lead(at, prefix, resume);
            if (!times->exact) lead(at, prefix, resume);
            for (std::size_t n = 0; n < times->least; ++n) prefix += *one;
            at = after;
        }
    }

    // How many times the item before `after` stands at least, and whether exactly so: once
    // without a quantifier, none for "?" and "*", once for "+", n for "{n}", "{n,}" and "{n,m}".
    struct Times {
        std::size_t least;
        bool exact;
    };
    std::optional<Times> times_of(std::size_t end, std::size_t after) const {
        if (after == end) return Times{1, true};
        char q = s_.at(end);
        if (q == '?' || q == '*') return Times{0, false};
        if (q == '+') return Times{1, false};
        auto inside = s_.counts(end);
        if (!inside) return std::nullopt;
        std::size_t comma = inside->find(',');
        std::string_view least = inside->substr(0, comma);
        if (least.empty() || least.size() > 2) return std::nullopt;
        std::size_t n = std::stoul(std::string(least));
        bool exact = comma == std::string_view::npos || inside->substr(comma + 1) == least;
        return Times{n, exact};
    }

    // A lead at `at`: what the walk took so far, then the pattern from there on.
    void lead(std::size_t at, const std::string& prefix, const std::vector<std::size_t>& resume) {
        if (prefix.empty() || out_.size() >= kMostLeads) return;
        std::string rest(s_.text(at, s_.alternative_end(at)));
        for (auto go_on = resume.rbegin(); go_on != resume.rend(); ++go_on)
            rest += s_.text(*go_on, s_.alternative_end(*go_on));
        out_.push_back({prefix, std::move(rest)});
    }

    Syntax s_;
    std::vector<Lead> out_;
    std::size_t walks_ = 0;
};

// The pattern without the blanks and comments of extended syntax, when it asks for that syntax in
// its leading settings ("(?x)", "(?ix)"); otherwise as it is.
std::string plain_syntax(std::string_view pattern) {
    std::size_t at = 0;
    bool extended = false;
    while (pattern.substr(at).starts_with("(?")) {
        std::size_t close = pattern.find(')', at);
        std::string_view flags = pattern.substr(at + 2, close == std::string_view::npos ? 0 : close - at - 2);
        if (flags.empty() || !std::ranges::all_of(flags, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-'; }))
            break;
        std::size_t minus = flags.find('-');
        extended = extended || flags.substr(0, minus).find('x') != std::string_view::npos;
        at = close + 1;
    }
    if (!extended) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    bool in_class = false;
    for (; at < pattern.size(); ++at) {
        char c = pattern[at];
        if (c == '\\' && at + 1 < pattern.size()) {
            out += pattern.substr(at, 2);
            ++at;
            continue;
        }
        if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            continue;
        } else if (c == '#') {
            while (at < pattern.size() && pattern[at] != '\n') ++at;
            continue;
        }
        out += c;
    }
    return out;
}

// Appends `piece` until `text` holds `size` characters, counting `text`'s own.
void fill_to(std::string& text, std::string_view piece, std::size_t size) {
    std::size_t length = text::length(text);
    for (std::size_t at = 0; length < size; ++length) {
        std::size_t step = text::decode(piece, at).size;
        text.append(piece.substr(at, step));
        at = (at + step) % piece.size();
    }
}

// The probes led by `prefix`, made of the characters `pieces` names: for each, words of it
// separated by blanks; each text `size` characters, its end a character the pattern does not name
// followed by its literal characters.
void add_probes(std::string_view prefix, Pieces pieces, std::size_t size, std::vector<std::string>& out) {
    if (pieces.members.size() > kMostMembers) pieces.members.resize(kMostMembers);
    auto named = [&](std::string_view end) { return std::ranges::find(pieces.members, end) != pieces.members.end(); };
    std::string_view end = *std::ranges::find_if(kEnds.begin(), kEnds.end() - 1, std::not_fn(named));
    std::string tail = std::string(end) + pieces.literals;
    std::size_t tail_size = text::length(tail);
    if (text::length(prefix) + tail_size >= size) return;
    std::size_t body = size - tail_size;
    for (const std::string& member : pieces.members) {
        // A line of blanks is no statement's: blanks stand between the words.
        if (member == " " || member == "\t" || member == "\n") continue;
        std::string piece;
        for (std::size_t i = 0; i < kWord; ++i) piece += member;
        piece += ' ';
        std::string text(prefix);
        fill_to(text, piece, body);
        out.push_back(text + tail);
    }
}

}  // namespace

std::vector<std::string> probes(std::string_view pattern, std::size_t longest) {
    std::size_t size = std::min(longest, kLongest);
    std::vector<std::string> out;
    if (size == 0) return out;
    for (std::string_view statement : kStatements) {
        std::string text;
        fill_to(text, statement, size);
        out.push_back(std::move(text));
    }
    std::string plain = plain_syntax(pattern);
    add_probes("", Reader(plain).read(), size, out);
    for (const Lead& lead : Leads(plain).find()) add_probes(lead.prefix, Reader(lead.rest).read(), size, out);
    return out;
}

}  // namespace vornelok::regex_probes
