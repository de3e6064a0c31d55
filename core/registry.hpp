// The registry: the in-memory directory of the user's accounts with their contracts, the owner,
// the counterparties ("parties") with their alias patterns, and the payment cards with their
// holders. It is rebuilt from one JSON value of the legacy registry file's shape by every consumer
// and never changed afterwards; a preview that needs another directory builds a new one from a
// changed value. Building it is also the check that every alias pattern still compiles.
//
// An alias is plain text (matched literally, any letter case), "re:" and a regular expression
// (any letter case), or "phone:" and a phone number (its last ten digits, with or without a
// leading +7, 7, 8 or 007, spaces, hyphens and parentheses allowed between the digits, never
// inside a longer run of digits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/result.hpp"

namespace vornelok::registry {

// The compiled alias; "псевдоним справочника не разобран: {}" with the engine's message.
Result<Regex> pattern(std::string_view alias);
// Each text compiled by `compile`, several at once, and handed to `take` in order: a book compiles
// every pattern of its own and of the person's at load, before any look, and the measured form of
// a long pattern takes its JIT compiler milliseconds. They compile a batch at a time, each batch
// taken before the next compiles, so that what `take` releases (Regex::release) is freed for the
// next. The first failure in order, if any; what came before it is taken.
Status compile_each(std::span<const std::string_view> texts, Result<Regex> (*compile)(std::string_view),
                    const std::function<void(Regex)>& take);
// Every non-overlapping match replaced by `replacement` inserted literally ("$1" stays "$1").
std::string replace_all(std::string_view text, const Regex& pattern, std::string_view replacement);
// The strings of a JSON array, in order and unchanged (empty ones kept); other elements skipped.
std::vector<std::string> strings(const nlohmann::json& array);
// Readers of the registry value: a missing key, a mistyped value or a non-object reads as empty.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
std::string text_of(const nlohmann::json& object, std::string_view key);
bool flag_of(const nlohmann::json& object, std::string_view key);

// One ledger account as the directory knows it: one record per contract, so an account with two
// contracts gives two records with the same folder and name.
struct Account {
    std::string bank;
    std::string number;  // the contract number: the key under which the account is found
    std::string folder;
    std::string name;
    bool archived = false;

    // The class name of the contract number; "счёт" when the number does not classify.
    std::string kind() const;
};

// A text looked for byte for byte, with the character pairs (`char_pair`) of its lower-cased
// form: a text whose lower-cased form lacks one of them cannot hold it, and is not searched.
struct Literal {
    std::string_view text;
    std::vector<std::uint16_t> pairs;

    Literal() = default;
    explicit Literal(std::string_view text);
};

// What a text must contain before a pattern can match it, so that anonymisation skips scans that
// cannot succeed. Judged on texts in any script whose only digits are ASCII ones: a character that
// caseless matching ties to an ASCII or Cyrillic letter is read as that letter (text::kin), any
// other meets no alias's letter (text::inert); texts with other digits are always scanned.
struct Needs {
    std::size_t digits = 0;              // at least this many digits
    std::size_t run = 0;                 // a run of at least this many digits…
    Literal run_or;                      // …unless this text occurs
    std::string_view any_of;             // at least one of these ASCII characters
    std::vector<Literal> one_of;         // at least one of these texts
    bool capital = false;                // a Cyrillic capital letter А-Я or Ё
    std::string folded;                  // a plain alias in lower case, found in the lower-cased text
    std::vector<std::uint16_t> pairs;    // the character pairs of `folded` (char_pair), checked first
    std::string digit_run;               // these ASCII digits one after another in the text's digits
};

// A 12-bit fingerprint of two adjacent characters, each given as its UTF-8 bytes read as one
// number: a text that lacks one pair of a plain alias cannot contain the alias. Pairs of whole
// characters tell Cyrillic texts apart, where byte pairs mostly pair a letter with a lead byte.
constexpr std::uint16_t char_pair(std::uint32_t first, std::uint32_t second) {
    return static_cast<std::uint16_t>(((first * 0x9E3779B1u) ^ (second * 0x85EBCA77u)) >> 20);
}

// Where the character at `at` of a UTF-8 text ends for its pairs: as long as its lead byte says,
// a broken sequence ending at its first byte that does not continue it, so that the character
// after it keeps its own bytes, as the engine reads it.
inline std::size_t pair_char_end(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t end = at + 1;
    while (end < at + size && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// Calls `each` with the `char_pair` of every two adjacent characters of a UTF-8 text.
template <class Each>
void for_each_char_pair(std::string_view text, Each each) {
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = pair_char_end(text, at);
        std::uint32_t current = 0;
        for (std::size_t i = at; i < end; ++i) current = (current << 8) | static_cast<unsigned char>(text[i]);
        if (at > 0) each(char_pair(previous, current));
        previous = current;
        at = end;
    }
}

// One alias pattern with the label of the account, owner or party it names.
struct Alias {
    Regex pattern;
    std::string label;
    Needs needs;
    std::string text;       // the alias as stored
    std::size_t collected;  // its place in the order the directory collects aliases: the later, the newer

    // The bytes the alias holds: its compiled pattern, its texts and what a text must contain.
    std::size_t footprint() const;
    // The alias as the judge sees it.
    judge::Entrant entrant() const { return {.runnable = pattern.runnable(), .age = collected, .footprint = footprint()}; }
};

// The aliases that a text may name, found by one character pair of each alias's folded text
// (its key): a text whose pairs lack an alias's key cannot hold the alias, so only the aliases
// whose key it holds and those without pairs go through their `Needs`. Built once per registry.
struct AliasIndex {
    static constexpr std::size_t kPairs = std::size_t{1} << 12;  // every value of `char_pair`

    std::size_t aliases = 0;              // how many aliases were indexed; 0 when none are
    std::vector<std::uint64_t> always;    // bit i: alias i has no pairs and is always looked at
    std::array<std::uint64_t, kPairs / 64> keyed{};  // the key pairs, as a bit set
    std::vector<std::uint32_t> starts;    // per pair, where the aliases it keys begin in `members`
    std::vector<std::uint32_t> members;   // alias positions grouped by key pair, ascending in each

    static AliasIndex of(const std::vector<Alias>& aliases);
};

// The replacement of one scrub entry: a fixed word in angle brackets, or the class of each
// matched account number.
struct Stub {
    enum class Kind { fixed, account_class };
    Kind kind = Kind::fixed;
    std::string_view text;
};

struct ScrubEntry {
    Regex pattern;
    Stub stub;
    Needs needs;
};

// The twelve masking patterns in the order they are applied, built once per process.
const std::vector<ScrubEntry>& scrub();

// The text shown for an operation and the counterparty recognised in it.
struct Shown {
    std::string text;
    std::optional<std::string> party;

    bool operator==(const Shown&) const = default;
};

// Answers already given by one registry, keyed by own account and text: a book repeats its
// descriptions many times over. A copy of a registry starts with an empty memo, so a copy that is
// built on never sees the answers of the original. Safe to use from several threads.
class AnonymizeMemo {
public:
    AnonymizeMemo() = default;
    AnonymizeMemo(const AnonymizeMemo&) {}
    AnonymizeMemo& operator=(const AnonymizeMemo&);

    std::optional<Shown> find(std::string_view own_account, std::string_view text) const;
    void remember(std::string_view own_account, std::string_view text, const Shown& shown) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Answers = std::unordered_map<std::string, Shown, Hash, std::equal_to<>>;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, Answers, Hash, std::equal_to<>> by_account_;
    mutable std::size_t size_ = 0;
};

// A bit standing for the alias at `index` of `Registry::aliases`, shared by every 64th alias: a
// set of them tells which texts an alias may have named, when an alias is set aside.
constexpr std::uint64_t named_bit(std::size_t index) { return std::uint64_t{1} << (index % 64); }

struct Registry {
    std::map<std::string, Account> accounts;  // by contract number, exactly as stored
    std::string owner;
    std::vector<Alias> aliases;                // longest alias first; equal lengths in collection order
    std::map<std::string, std::string> cards;  // card tail -> holder label
    std::vector<std::string> refund;           // ascending
    std::vector<std::pair<std::string, std::string>> party_categories;  // (label, category), party order
    std::vector<std::pair<std::string, std::string>> untracked;         // (label, bank), ascending
    // Of `aliases`; when it indexes another count of aliases than they have, every alias is
    // looked at, as the answers are the same either way.
    AliasIndex alias_index;

    // Fails only when an alias pattern does not compile; missing or mistyped keys read as empty.
    // The aliases past `room` are released as they compile.
    static Result<Registry> from_json(const nlohmann::json& value, judge::Room room = judge::Room(judge::kNoRoom));

    // "{holder} …{tail}" for a registered card, "…{tail}" otherwise, "" without a card.
    std::string card_label(std::optional<std::string_view> card) const;
    // Service labels (holder stubs, masking stubs) begin with "<".
    static bool is_class_label(std::string_view label);

    // The text to show, with accounts, owner and parties named by their labels and personal data
    // masked, and the counterparty: never the owner's label nor `own_account` itself.
    Shown anonymize(std::string_view text, std::string_view own_account) const;
    // The same answer computed afresh, without the memo: no lock, for callers that keep their
    // own answers (the book masks each distinct text once, on several threads).
    Shown anonymize_fresh(std::string_view text, std::string_view own_account) const;
    // The same, adding to `named` the `named_bit` of every alias that matched the text; every look
    // of an alias, wherever in the chain, goes on `sheet` for its panel to tally, and the aliases
    // the panel sets aside name nothing (see core/judge.hpp).
    Shown anonymize_fresh(std::string_view text, std::string_view own_account, std::uint64_t* named,
                          judge::Sheet* sheet = nullptr) const;

    AnonymizeMemo memo;
};

}  // namespace vornelok::registry
