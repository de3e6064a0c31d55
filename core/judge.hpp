// One judge for the patterns a person types (aliases, category rules, marks): what the patterns
// cost a book, and which of them may run there. The book runs every stored pattern over its
// distinct texts and judges them as it goes; the save check of every edit that stores a pattern,
// both previews and the proposals run the same book with the pattern in, and read its verdict.
//
// A look costs the work the engine measured (see `Regex::look`); an alias's look also costs the
// bytes its replacement adds to the text, which every later step keeps, reads and shows. A look
// is a limit when the pattern hits its limit on the text, or when an alias would make the text
// longer than `kGrowth` times the text as first read and `kLongestShown` bytes.
//
// The patterns of one kind share one budget over a book, of the order of what the book costs
// without them: the aliases together, the rules together. The looks go in rounds over the texts,
// in the book's order, and between two rounds the panel of that kind decides: a pattern that hits
// its limit on more than a handful of distinct texts is set aside, as is one whose work alone is
// past what the texts seen so far allow; and while the patterns kept spend more together, the
// costliest of them is set aside (a person's before the program's own, the newest first among
// equals). What the patterns set aside that way had spent stays spent: past half the allowance the
// person's patterns kept pay for it (never the program's own), so that patterns costly only
// together are not set aside one by one, each after spending its share. A pattern set aside is
// looked at no more, nor, on a thread that saw it hit its limit on more than a handful of texts,
// one sure to be; and no look spends more than what is left to its pattern of the allowance at the
// decision that ends its round: so no pattern spends past its allowance before a decision. What
// the patterns hold in memory, compiled, counts too: the patterns of a kind stay within their
// room, the costliest set aside from the start in the same order. So a pattern's fate follows from
// the book and its stored patterns, never from the threads, the period asked or the order of calls,
// and the work of a set of patterns stays within about one and a half budgets of each kind wherever
// the patterns kept can pay for those set aside.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.hpp"
#include "core/result.hpp"

namespace vornelok::judge {

// A stored pattern that hits its limit on more than this many distinct texts of a book is set
// aside there; the save check refuses a pattern that hits it on any.
inline constexpr std::size_t kHandful = 8;
// A byte an alias's replacement adds to a text is kept, masked, shown and searched by every later
// step, and read by every pattern after it.
inline constexpr std::uint64_t kWorkPerAddedByte = 32;
// A rule read for a subject whose texts hold a key of its plain text (category::prefilter::Screen)
// costs this much, found on the subject or not, and as much again per character pair of that text
// tested; a text searched for the plain text costs the search's set-up and a unit per
// kPlainSearchBytesPerUnit bytes (glibc's memmem for a short text: some 30 ns, and up to 0.8 ns a
// byte). Ten thousand rules a person stored cost the book whether they match or not.
inline constexpr std::uint64_t kScreenWork = 8;
inline constexpr std::uint64_t kScreenPairWork = 2;
inline constexpr std::uint64_t kPlainSearchWork = 20;
inline constexpr std::uint64_t kPlainSearchBytesPerUnit = 2;  // not the engine's Regex::kSearchBytesPerUnit
// Through all its aliases, a text may grow to this many times itself as first read, and past that
// no longer than this.
inline constexpr std::size_t kGrowth = 4;
inline constexpr std::size_t kLongestShown = 4096;

// The two kinds of pattern, each with its own budget.
enum class Kind { alias, rule };
// The work the patterns of a kind may spend together per operation of a book: about a third of
// what the book costs per operation without them, each.
inline constexpr std::uint64_t kAliasWorkPerOp = 2'000;
inline constexpr std::uint64_t kRuleWorkPerOp = 4'000;
// The least budget of a kind, so that a small book does not refuse what a large one accepts.
inline constexpr std::uint64_t kLeastBudget = 8'000'000;

// The work the patterns of `kind` may spend together over a book of `ops` operations.
std::uint64_t budget(Kind kind, std::size_t ops);

// The bytes the compiled patterns of a kind may hold together (Entrant::footprint), per operation of a
// book: a plain book peaks at about 1.3 KB an operation (the operations, their texts, the views'
// copies: the all-time overview of 100,000 operations at 130 MiB), and all stored patterns
// together stay within half of that, each kind within a quarter.
inline constexpr std::size_t kRoomPerOp = 320;
// The least room of a kind: every built-in rule together holds about 1.3 MB, and a small book keeps
// what a large one does.
inline constexpr std::size_t kLeastRoom = std::size_t{16} << 20;
std::size_t room(std::size_t ops);
// A room that holds every pattern: for patterns compiled for no book.
inline constexpr std::size_t kNoRoom = SIZE_MAX;

// One look of a pattern at one text.
struct Seen {
    Outcome outcome = Outcome::no;
    std::uint64_t work = 0;
};

// What a pattern's looks so far came to.
struct Tally {
    std::uint64_t work = 0;
    std::size_t limit_texts = 0;  // distinct texts whose look was a limit (a handful and one at most)
};

// A rule's look at a text, a limit past `most` units.
Seen rule_look(const Regex& pattern, std::string_view text, std::uint64_t most = Regex::kWorkPerLook);
// An alias's look at `text`, each match to become `label`, the text having been `first_read`
// bytes long as the aliases first read it; `scan` receives what it found. A limit past `most` units.
Seen alias_look(const Regex& pattern, std::string_view label, std::string_view text, std::size_t first_read,
                Scan* scan = nullptr, std::uint64_t most = Regex::kWorkPerLook);

// How far the looks have come: the book's operations before the first one whose text is still to
// be looked at, of all of them.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// What the patterns of a kind may have spent together by `progress`: a share of the budget that
// runs ahead of the texts seen, so that a pattern whose texts come early is not taken for a costly
// one, and all of the budget once every text is seen.
std::uint64_t allowance(std::uint64_t budget, Progress progress);

// The texts of one round: a round holds at least kRoundLeast texts, and a book has about kRounds.
inline constexpr std::size_t kRoundLeast = 512;
inline constexpr std::size_t kRounds = 32;
std::size_t round_size(std::size_t ops);
// Rounds of `size` texts for the threaded checks, which need a small book to take several rounds
// on several threads; 0 gives `round_size` back.
void set_round_size(std::size_t size);
// The first round holds this many texts and each next one twice the last, up to the round's size:
// a pattern that costs a hundred times its share is caught after a few texts, not after a
// thirty-second of the book.
inline constexpr std::size_t kFirstRound = 64;
// Where the round after the one that ends at `end` ends, with rounds of at most `size` texts.
std::size_t next_round_end(std::size_t end, std::size_t size);

// The patterns of one kind judged together over a body of texts. Looks are added from any thread,
// each through its own `Sheet`; `decide` runs between two rounds, once every sheet is flushed.
// One pattern before a panel.
struct Entrant {
    bool runnable = true;       // see Regex::runnable: one that cannot run is set aside from the start
    std::size_t age = 0;        // larger: newer
    bool builtin = false;       // a rule of the program's own: a person's patterns go before it
    std::size_t footprint = 0;  // what it holds (Regex::footprint, with its owner's texts)
};

// A kind's room, filled as its patterns compile, so that they never hold much more than it: each
// pattern the panel would set aside for its room (in its order: a person's before the program's
// own, the largest, the newest among equals) is turned away as soon as that is known, its compiled
// forms to be dropped before more compile. What is kept fits, and the panel of a book of the same
// room sets aside nothing more.
class Room {
public:
    explicit Room(std::size_t bytes) : bytes_(bytes) {}
    // A room of `ops` operations (judge::room) counted only once the patterns pass the least room,
    // which every book has: a person's few patterns never make a loader count the book.
    explicit Room(std::function<std::size_t()> ops) : bytes_(kLeastRoom), ops_(std::move(ops)) {}

    // Admits pattern `index`: the patterns turned away for it, perhaps itself, each once.
    std::vector<std::size_t> admit(std::size_t index, const Entrant& entrant);

private:
    struct Held {
        Entrant entrant;
        std::size_t index = 0;
        // The first to go sorts last.
        bool operator<(const Held& other) const;
    };

    // The room's size, once the patterns pass the least room.
    std::size_t bytes(std::uint64_t needed);

    std::size_t bytes_;
    std::function<std::size_t()> ops_;  // counts the book's operations, when not yet counted
    std::uint64_t held_ = 0;
    std::priority_queue<Held> kept_;
    std::optional<Held> last_away_;  // the last turned away for the room: the panel's last
};

class Panel {
public:
    // Patterns in their fixed order (for rules, the newest first; for aliases, in the order the
    // directory collects them, the later one counting as the newer), with the work they may spend
    // together and the memory they may hold: past the room, the costliest are set aside from the
    // start (the decisions' order, by footprint), one past it alone refused.
    Panel(const std::vector<Entrant>& entrants, std::uint64_t budget, std::size_t room);
    // Verdicts already known: the patterns they name are set aside, and nothing is recorded.
    explicit Panel(const std::vector<char>& fixed);

    bool counting() const { return counting_; }
    // What is left to a pattern in the open round (see `bound_round`; the whole bound of a look
    // for given verdicts).
    std::uint64_t left(std::size_t pattern) const { return left_[pattern].load(std::memory_order_relaxed); }
    // The decisions made so far.
    std::size_t decisions() const { return decisions_.load(std::memory_order_acquire); }
    bool aside(std::size_t pattern) const { return aside_[pattern].load(std::memory_order_acquire); }
    void decide(Progress progress);
    // The next decision comes at `next`: what is left to each pattern in the round is at most what
    // is left of the allowance there, since a pattern past it alone is set aside then all the same.
    // Called before the round's first look, once its end is known.
    void bound_round(Progress next);
    Tally tally(std::size_t pattern) const;
    // Set aside, one flag for each pattern.
    std::vector<char> set_aside() const;
    // Refused on its own account: it hit its limit on a text (set aside past a handful), its work
    // alone was past the allowance, or it cannot run. The others set aside were shed for what the
    // patterns cost together, and what they had spent is owed.
    bool refused(std::size_t pattern) const { return refused_[pattern] != 0 || tally(pattern).limit_texts > 0; }

private:
    friend class Sheet;
    void put_aside(std::size_t pattern) { aside_[pattern].store(true, std::memory_order_release); }
    void note_limit(std::size_t pattern, std::size_t hash);

    // Sets aside the costliest of `kept`, in the decisions' order by `cost`, while `total` of them
    // and `owed` (the work of patterns set aside before, past what is forgiven) pass `bound`.
    template <class Cost>
    void shed(std::vector<std::size_t> kept, std::uint64_t total, std::uint64_t bound, Cost cost,
              std::uint64_t owed = 0);
    void open_round();
    // What is left to each pattern in the round: `upto` less its work, nothing to one set aside.
    void leave(std::uint64_t upto);

    bool counting_ = true;
    std::uint64_t budget_ = 0;
    std::vector<Entrant> entrants_;
    std::vector<std::atomic<std::uint64_t>> work_;
    std::vector<std::atomic<std::uint64_t>> left_;
    std::atomic<std::size_t> decisions_ = 0;
    std::vector<std::atomic<bool>> aside_;
    std::vector<char> refused_;
    mutable std::mutex lock_;
    std::vector<std::vector<std::size_t>> limit_texts_;  // the hashes of the distinct texts, a handful and one at most
};

// One thread's looks for a panel, added to it at once by `flush`: a panel's counters are shared by
// every thread that looks, and a look is too short a piece of work to take one of them each. A
// thread flushes before the panel decides.
class Sheet {
public:
    explicit Sheet(Panel& panel)
        : panel_(panel),
          round_(panel.decisions()),
          spent_(panel.work_.size(), 0),
          work_(panel.work_.size(), 0),
          limit_texts_(panel.work_.size()) {}
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
    ~Sheet() { flush(); }

    // Set aside by the panel, or sure to be at its next decision: this sheet has seen it hit its
    // limit on more than a handful of distinct texts, so its looks until then would be lost work.
    bool aside(std::size_t pattern) const { return panel_.aside(pattern) || limit_texts_[pattern].size() > kHandful; }
    // The bound of the next look of `pattern` from this sheet: what is left to it in the round, less
    // what this sheet added since the last decision. A look that reaches it puts its pattern past
    // its allowance, whichever thread looked first, so the verdict is the same on every schedule.
    std::uint64_t most(std::size_t pattern);
    void add(std::size_t pattern, std::string_view text, const Seen& seen);
    void flush();

private:
    // A decision since the last look starts the sheet's spending afresh.
    void sync();

    Panel& panel_;
    std::size_t round_ = 0;                // the panel's decisions when `spent_` began
    std::vector<std::uint64_t> spent_;     // per pattern, added since then
    std::vector<std::uint64_t> work_;
    std::vector<std::size_t> touched_;  // the patterns with work on the sheet
    std::vector<std::pair<std::size_t, std::size_t>> limits_;  // (pattern, hash of the text)
    // Per pattern, the distinct texts whose look from this sheet was a limit, a handful and one at
    // most: the panel keeps them all, so past a handful its verdict is sure.
    std::vector<std::vector<std::size_t>> limit_texts_;
};

// Looks of one pattern at one text, for the save check's probes.
using Looker = std::function<Seen(std::string_view)>;

// The save check's answer on a pattern that the book, with the pattern stored, refuses
// (Panel::refused) or sets aside with the others, or neither (`kept_by_book`): "шаблон слишком
// сложный: {stored}" when the book does not keep it, so that what the save accepts the book keeps;
// when it cannot run; or when it hits its limit on one of the probe texts cut to `longest`
// characters (core/regex_probes.hpp), which show how it meets texts the book may yet hold.
Status save_check(std::string_view stored, const Regex& compiled, const Looker& look, bool kept_by_book,
                  std::size_t longest);

// The warning of a pattern the book sets aside, as the overview and the previews word it.
std::string set_aside_text(std::string_view pattern);

}  // namespace vornelok::judge
