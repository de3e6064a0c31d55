#include "core/registry.hpp"

#include "core/text.hpp"

namespace vornelok::registry {
namespace {

constexpr std::string_view kPhone = "phone:";
constexpr std::string_view kRegex = "re:";
constexpr std::size_t kPhoneDigits = 10;
constexpr std::string_view kPhoneSeparator = R"([\s\-()]*)";

// Only the ASCII digits count: "8(916)123-45-67" and "+7 916 1234567" name the same phone.
Result<std::string> phone_pattern(std::string_view number) {
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.empty()) return fail("в номере телефона нет цифр");
    if (digits.size() > kPhoneDigits) digits.erase(0, digits.size() - kPhoneDigits);
    std::string joined;
    for (char c : digits) {
        if (!joined.empty()) joined += kPhoneSeparator;
        joined.push_back(c);
    }
    return fmt::format(R"((?<!\d)(?:(?:\+?7|8|007){})?{}(?!\d))", kPhoneSeparator, joined);
}

Result<std::string> source(std::string_view alias) {
    if (alias.starts_with(kPhone)) return phone_pattern(alias.substr(kPhone.size()));
    if (alias.starts_with(kRegex)) return "(?i)" + std::string(alias.substr(kRegex.size()));
    return "(?i)" + Regex::escape(alias);
}

}  // namespace

Result<Regex> pattern(std::string_view alias) {
    auto text = source(alias);
    if (!text) return fail("псевдоним справочника не разобран: {}", text.error());
    auto compiled = Regex::compile(*text);
    if (!compiled) return fail("псевдоним справочника не разобран: {}", compiled.error());
    return compiled;
}

std::string squash(std::string_view text) { return text::squash(text); }

std::string replace_all(std::string_view text, const Regex& pattern, std::string_view replacement) {
    return pattern.replace_all(text, replacement);
}

}  // namespace vornelok::registry
