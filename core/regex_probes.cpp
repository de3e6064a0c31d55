#include "core/regex_probes.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/text.hpp"

namespace vornelok::regex_probes {

namespace {

// Short texts prove nothing: nested quantifiers blow up only over a long run.
constexpr std::size_t kFixedRun = 64;
constexpr std::array<std::string_view, 14> kFixedUnits = {
    "a", "Z", "а", "Ж", "7", " ", "a ", "аб ", "a1", "1 ", "x.", "-", "\t", "ab"};
constexpr std::array<std::string_view, 6> kFixedEnds = {"", "!", "1", "a", " ", "\n"};
constexpr std::array<std::string_view, 4> kStatements = {
    "Оплата товаров и услуг PYATEROCHKA 1234 MOSCOW RUS 12.03.2024 1 234,56 RUR MCC5411 ",
    "Перевод по номеру телефона +7 (900) 123-45-67 Иван Иванович И. ",
    "SBOL перевод 4276****1234 И. ИВАНОВ Зачисление заработной платы за март 2024 ",
    "Retail SAMOKAT.RU Moscow RUS Card 5536 91** **** 1234 Operation 000123456789 ",
};

// Derived runs are long: a repeated group of wildcards ("(.*\d){12}") costs the most once the
// run holds more of its character than the group needs.
constexpr std::size_t kDerivedRun = 2000;  // characters
constexpr std::size_t kMostMembers = 16;
constexpr std::size_t kMostLiterals = 64;  // bytes of the tail
// Endings tried in this order; the first the pattern does not name is used.
constexpr std::array<std::string_view, 5> kEnds = {"#", "~", "§", "¤", "\x01"};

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

std::string repeated(std::string_view unit, std::size_t characters, std::size_t unit_characters) {
    std::string out;
    out.reserve(characters * unit.size() / std::max<std::size_t>(unit_characters, 1) + unit.size());
    for (std::size_t n = 0; n < characters; n += unit_characters) out.append(unit);
    return out;
}

}  // namespace

const std::vector<std::string>& fixed() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (std::string_view unit : kFixedUnits) {
            std::string run;
            for (std::size_t i = 0; i < kFixedRun; ++i) run += unit;
            for (std::string_view end : kFixedEnds) out.push_back(run + std::string(end));
        }
        for (std::string_view statement : kStatements) {
            std::string line;
            for (int i = 0; i < 3; ++i) line += statement;
            out.push_back(line);
        }
        return out;
    }();
    return texts;
}

std::vector<std::string> derived(std::string_view pattern) {
    Pieces pieces = Reader(pattern).read();
    if (pieces.members.size() > kMostMembers) pieces.members.resize(kMostMembers);
    auto named = [&](std::string_view end) { return std::ranges::find(pieces.members, end) != pieces.members.end(); };
    std::string_view end = *std::ranges::find_if(kEnds.begin(), kEnds.end() - 1, [&](std::string_view e) { return !named(e); });
    std::vector<std::string> out;
    out.reserve(pieces.members.size() * 2);
    for (const std::string& member : pieces.members) {
        out.push_back(repeated(member, kDerivedRun, 1) + std::string(end) + pieces.literals);
        out.push_back(repeated(member + std::string(end), kDerivedRun, 2) + pieces.literals);
    }
    return out;
}

}  // namespace vornelok::regex_probes
