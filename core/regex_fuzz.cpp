// User patterns ("re:" aliases and rules) are arbitrary text: compiling any of them, in the plain
// form and in the measured form a user pattern runs in, and running it on any subject, as a
// program pattern and through the judge's looks, must end, never crash, keep every match inside
// the subject, and keep a look's work within its bound. What the quick checks read from its syntax
// never passes over a text it matches: as an alias it names in a text what it names with nothing
// asked of the text first, and as a rule the plain text it must hold is in every text it matches.
// The save check's probes, read from its syntax too, stay within their length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/category/prefilter.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/regex_probes.hpp"
#include "core/registry.hpp"
#include "core/text.hpp"

using namespace vornelok;

namespace {

void check_matches(const Regex& re, std::string_view subject) {
    std::size_t last = 0;
    for (const Match& m : re.find_all(subject)) {
        if (m.begin < last || m.end < m.begin || m.end > subject.size()) std::abort();
        last = m.end;
    }
    for (const Captures& caps : re.captures_all(subject))
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (auto g = caps.group(i); g && g->end > subject.size()) std::abort();
    (void)re.replace_all(subject, "$1");
}

// A look stops once past its bound; the last item it took may pass it by its call back and its
// groups, the bytes passed and unseen at the dearest cost a byte has (a class of the largest size),
// the walk back of a look-behind, the text a script run reads again, the verbs a skip looks back
// through (no more than the attempt's call backs, each compared with a name of the pattern's
// length at most), and the entry of the match call.
bool within_bound(std::uint64_t work, std::string_view pattern, std::string_view subject) {
    std::uint64_t dearest_byte = 1 + Regex::kLargestClass / Regex::kClassBytesPerUnit;
    std::uint64_t verbs = Regex::kWorkPerAttempt / Regex::kItemWork + 1;
    std::uint64_t last_step =
        Regex::kItemWork + Regex::kCaptureWork * Regex::kMostGroups + 4 * dearest_byte + Regex::kEntryWork +
        verbs * pattern.size() * Regex::kMarkWork +
        (2 * dearest_byte + Regex::kWalkBackWork + Regex::kScriptRunByteWork + 1) * subject.size();
    return work <= Regex::kWorkPerLook + last_step;
}

void check_quick_checks(std::string_view pattern, std::string_view subject) {
    nlohmann::json value = {{"parties", {{{"label", "Метка"}, {"aliases", {"re:" + std::string(pattern)}}}}}};
    auto checked = registry::Registry::from_json(value);
    if (!checked) return;
    registry::Registry unchecked = *checked;
    for (registry::Alias& alias : unchecked.aliases) alias.needs = {};
    unchecked.alias_index = registry::AliasIndex::of(unchecked.aliases);
    if (checked->anonymize_fresh(subject, "") != unchecked.anonymize_fresh(subject, "")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the pattern, the rest the subject.
    auto cut = input.find('\n');
    std::string_view pattern = input.substr(0, cut);
    std::string_view subject = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    bool caseless = size % 2 == 0;
    if (auto re = Regex::compile(pattern, {.caseless = caseless})) check_matches(*re, subject);
    auto user = Regex::compile(pattern, {.caseless = caseless, .user = true});
    if (!user) return 0;
    check_matches(*user, subject);
    judge::Seen rule = judge::rule_look(*user, subject);
    if (!within_bound(rule.work, pattern, subject)) std::abort();
    if (!user->runnable() && rule.outcome != Outcome::limit) std::abort();
    Scan scan;
    judge::Seen alias = judge::alias_look(*user, "Метка", subject, subject.size(), &scan);
    if (alias.outcome == Outcome::yes && scan.found.empty()) std::abort();
    for (const Match& m : scan.found)
        if (m.end > subject.size()) std::abort();
    check_quick_checks(pattern, subject);
    const std::string_view texts[] = {subject};
    if (rule.outcome == Outcome::yes &&
        !category::prefilter::Texts(texts).may_match(category::prefilter::literals_of(user->pattern()), 0))
        std::abort();
    for (const std::string& probe : regex_probes::probes(user->pattern(), 120))
        if (text::length(probe) > 120) std::abort();
    return 0;
}
