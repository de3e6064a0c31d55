#include "core/regex_probes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>

#include "core/regex_syntax.hpp"
#include "core/text.hpp"

namespace vornelok::regex_probes {

namespace {

using regex_syntax::Syntax;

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

// The characters a pattern names, item by item (see Pieces): a literal for itself, the members of
// a class, representatives of an escaped class; the inside of every group, look-arounds included.
class Reader {
public:
    explicit Reader(std::string_view pattern) : s_(pattern) {}

    Pieces read() {
        items(0, s_.size());
        return std::move(out_);
    }

private:
    // The items from `at` up to `to`.
    void items(std::size_t at, std::size_t to) {
        while (at < to) {
            std::size_t end = std::min(s_.item_end(at), to);
            char c = s_.at(at);
            if (c == '\\') {
                escape(at, end, false);
            } else if (c == '[') {
                bracket(at, end);
            } else if (c == '(') {
                items(body(at, end), s_.at(end - 1) == ')' ? end - 1 : end);
            } else if (c == '{' && s_.counts(at)) {
                end = s_.quantifier_end(at);
            } else if (std::string_view(".^$|)*+?").find(c) == std::string_view::npos) {
                out_.literal(s_.text(at, end));
            }
            at = end;
        }
    }

    // Where the group at `at` (ending at `end`) begins its own pattern: past the "(" or the "(?…"
    // that opens it; a comment or a verb holds none.
    std::size_t body(std::size_t at, std::size_t end) const {
        if (s_.at(at + 1) == '*' || (s_.at(at + 1) == '?' && s_.at(at + 2) == '#')) return end;
        if (s_.at(at + 1) != '?') return at + 1;
        std::size_t pos = at + 2;
        while (pos < end && std::string_view(":)=!>|").find(s_.at(pos)) == std::string_view::npos) ++pos;
        return std::min(pos + 1, end);
    }

    void escape(std::size_t at, std::size_t end, bool in_class) {
        char letter = s_.at(at + 1);
        if (letter == 'Q') {
            std::string_view quoted = s_.text(at + 2, end);
            if (quoted.ends_with("\\E")) quoted.remove_suffix(2);
            for (std::size_t pos = 0; pos < quoted.size();) {
                std::size_t size = text::decode(quoted, pos).size;
                out_.literal(quoted.substr(pos, size));
                pos += size;
            }
            return;
        }
        if (!std::isalnum(static_cast<unsigned char>(letter))) {
            std::string_view c = s_.text(at + 1, end);
            if (in_class) out_.member(c);
            else out_.literal(c);
            return;
        }
        for (std::string_view c : class_escape(letter)) out_.member(c);
    }

    // "[…]": the members of a class; a negated class names nothing the text should repeat.
    void bracket(std::size_t at, std::size_t end) {
        std::size_t pos = at + 1;
        bool negated = s_.at(pos) == '^';
        if (negated) ++pos;
        Pieces kept = out_;
        for (bool first = true; pos < end && (first || s_.at(pos) != ']'); first = false) {
            std::size_t next = s_.member_end(pos);
            char c = s_.at(pos);
            if (c == '\\') {
                escape(pos, next, true);
            } else if (c != '-' && !(c == '[' && s_.posix_end(pos) != 0)) {
                out_.member(s_.text(pos, next));
            }
            pos = next;
        }
        if (negated) out_ = std::move(kept);
    }

    Syntax s_;
    Pieces out_;
};

// What a subject may have where the escape at `pos` (ending at `end`) stands: see `shown`.
std::optional<std::string> escape_shown(const Syntax& s, std::size_t pos, std::size_t end) {
    char letter = s.at(pos + 1);
    if (letter == 'Q') {
        std::string_view quoted = s.text(pos + 2, end);
        if (quoted.ends_with("\\E")) quoted.remove_suffix(2);
        return std::string(quoted);
    }
    if (!std::isalnum(static_cast<unsigned char>(letter))) return std::string(s.text(pos + 1, end));
    if (std::optional<char32_t> code = s.coded(pos, end)) {
        std::string out;
        text::append(out, *code);
        return out;
    }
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
