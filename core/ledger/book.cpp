#include "core/ledger/book.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "core/judge.hpp"
#include "core/ledger/classify.hpp"
#include "core/ledger/fx_pair.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"
#include "core/store/records.hpp"
#include "core/sys/pages.hpp"
#include "core/sys/workers.hpp"
#include "core/text.hpp"

namespace vornelok::ledger::book {

// The texts of a loaded book: every text is copied once into large blocks, and the records that
// point into them live in chunks that never move, so that loading 100,000 operations costs a few
// allocations rather than a million.
class TextStore {
public:
    explicit TextStore(std::size_t block) : block_(std::max<std::size_t>(block, 1)) {}

    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) grow(text.size());
        char* at = next_;
        std::copy(text.begin(), text.end(), at);
        next_ += text.size();
        left_ -= text.size();
        return {at, text.size()};
    }
    std::optional<std::string_view> keep_optional(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        return keep(*text);
    }
    // Room for `records` records in one array, asked for before its first write: a book knows
    // its count and fills the array once.
    void reserve(std::size_t records) {
        first_.reserve(records);
        sys::prefer_huge_pages(first_.data(), records * sizeof(OpText));
    }
    // The reserved array of records, still unwritten past what `add` gave out.
    std::pair<const void*, std::size_t> reserved() const {
        return {first_.data(), first_.capacity() * sizeof(OpText)};
    }
    // Room for about `bytes` of texts in the first block, asked for before the first `keep`;
    // the stretch that the texts are expected to fill.
    std::pair<const void*, std::size_t> reserve_texts(std::size_t bytes) {
        if (bytes == 0) return {};
        grow(bytes);
        return {next_, bytes};
    }
    // The reserved array first, never grown, so records stay in place; then chunks that double
    // from one record up to kChunk, so a single shared text costs one small record.
    OpText& add() {
        if (first_.size() < first_.capacity()) return first_.emplace_back();
        if (used_ == chunk_size_) {
            chunk_size_ = chunks_.empty() ? 1 : std::min(chunk_size_ * 2, kChunk);
            chunks_.push_back(std::make_unique<OpText[]>(chunk_size_));
            used_ = 0;
        }
        return chunks_.back()[used_++];
    }

    // Takes over the texts kept by `other`, which stay where they are.
    void adopt(TextStore& other) {
        for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
        other.blocks_.clear();
        other.left_ = 0;
    }

private:
    static constexpr std::size_t kChunk = 8192;

    void grow(std::size_t at_least) {
        std::size_t size = std::max(block_, at_least);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        next_ = blocks_.back().get();
        sys::prefer_huge_pages(next_, size);
        left_ = size;
    }

    std::size_t block_;
    std::vector<OpText> first_;
    std::vector<std::unique_ptr<OpText[]>> chunks_;
    std::size_t chunk_size_ = 0;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

namespace {

// Read in row order, which needs no sort inside SQLite; the book's order is made afterwards.
constexpr auto kOperations = R"sql(
    SELECT id, account, contract, currency, book_date, date, time, amount, op_amount, op_currency,
           card, kind, doc_id, description, fp
    FROM operation ORDER BY id)sql";

constexpr auto kCount = R"sql(SELECT COUNT(*) FROM operation)sql";

constexpr std::string_view kDefaultOwner = "Личный";
constexpr std::size_t kBlock = 4 << 20;
constexpr std::size_t kWorkerBlock = 1 << 20;
// The bytes a row is expected to keep (its description when distinct, its fingerprint): the
// first block of texts is sized by it and mapped ahead of the reader.
constexpr std::size_t kTextPerRow = 96;
// Workers mask beside the reader when each gets at least this many rows; fewer cost less masked
// by the reader once all are read.
constexpr std::size_t kRowsPerWorker = 1024;
// Three workers mask the distinct texts of a whole book about as fast as one thread reads its
// rows; more only compete with the reader for the processors.
constexpr std::size_t kMostWorkers = 4;
// The reader publishes the pool's pairs in whole batches of this many, so that a worker never reads
// the cache lines the reader is still writing (the pair list, the texts).
constexpr std::size_t kBatch = 64;

// One distinct (own account name, stored text) pair: anonymisation is a pure function of the
// two, so it runs once for each pair.
using TextKey = std::pair<std::string_view, std::string_view>;

// The text to show and the counterparty of one pair.
struct Masked {
    std::string_view text;
    std::string_view party;

    // What `shown` makes of the pair, its texts kept in `store` where they differ from the pair's.
    static Masked of(const TextKey& key, const registry::Shown& shown, TextStore& store) {
        return {shown.text == key.second ? key.second : store.keep(shown.text),
                shown.party ? store.keep(*shown.party) : std::string_view()};
    }
};

std::size_t workers_for(std::size_t rows, std::size_t asked) {
    if (asked > 0) return asked;
    return sys::workers_for(rows, kRowsPerWorker, kMostWorkers);
}

// The distinct pairs in order of first sight, found through an open-addressed table of their
// positions, each slot holding a position with part of its pair's hash: one hash per row, no
// allocation per pair, and no look at a pair whose hash differs. Room for every row is reserved
// at the start, so pairs never move while the masking workers read them.
class Pairs {
public:
    explicit Pairs(std::size_t rows)
        : slots_(sys::filled(std::bit_ceil(std::max<std::size_t>(rows * 2, 16)), kFree)), mask_(slots_.size() - 1) {
        keys_.reserve(rows);
    }

    // The pair's hash, with its slot fetched into the cache ahead of `find_or_add`: the table is
    // too large for the cache, and a lookup would otherwise wait on memory once per row.
    std::size_t prefetch(std::string_view own, std::string_view text) const {
        std::size_t hash = std::hash<std::string_view>{}(text) ^
                           (reinterpret_cast<std::uintptr_t>(own.data()) * 0x9E3779B97F4A7C15ULL);
        __builtin_prefetch(&slots_[hash & mask_]);
        return hash;
    }

    // The position of the pair of `hash` (from `prefetch`) and whether it is new; a new pair's
    // text is `keep(text)`. Own account names are the loader's own views, one per account, so
    // they compare by address.
    template <class Keep>
    std::pair<std::uint32_t, bool> find_or_add(std::size_t hash, std::string_view own, std::string_view text,
                                               Keep keep) {
        std::uint64_t tag = hash & kTag;
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            std::uint64_t slot = slots_[at];
            if (slot == kFree) {
                auto i = static_cast<std::uint32_t>(keys_.size());
                slots_[at] = tag | i;
                keys_.emplace_back(own, keep(text));
                return {i, true};
            }
            if ((slot & kTag) != tag) continue;
            auto i = static_cast<std::uint32_t>(slot);
            const TextKey& key = keys_[i];
            if (key.first.data() == own.data() && key.second == text) return {i, false};
        }
    }

    bool full() const { return keys_.size() == keys_.capacity(); }
    std::size_t size() const { return keys_.size(); }
    const TextKey* data() const { return keys_.data(); }
    // The reserved array of pairs, still unwritten past `size()`.
    std::pair<const void*, std::size_t> reserved() const { return {keys_.data(), keys_.capacity() * sizeof(TextKey)}; }

private:
    static constexpr std::uint64_t kTag = ~std::uint64_t{0} << 32;  // the high half of a hash
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};         // never a tag with a position
    std::vector<std::uint64_t> slots_;
    std::size_t mask_;
    std::vector<TextKey> keys_;
};

// Where the aliases' rounds end (see core/judge.hpp): every `size` pairs, each pair known by the
// row it was first read at, so that the judge's progress is the share of the book's rows behind
// the pairs masked.
struct Rounds {
    std::size_t size = 0;
    std::size_t rows = 0;
    const std::uint32_t* first_rows = nullptr;  // per pair

    // The progress once the first `pairs` pairs are masked: the rows up to the last one's.
    judge::Progress after(std::size_t pairs, bool all) const {
        if (all || pairs == 0) return {all ? rows : 0, rows};
        return {std::uint64_t{first_rows[pairs - 1]} + 1, rows};
    }
};

// Masks the distinct pairs on worker threads while the rows are still being read: the reader
// publishes the new pairs by batches, the workers take them in turn and each writes only its own
// results, keeping the texts in a store of its own; once every row is read the reader helps, then
// the workers' stores join the book's. The aliases are judged in the judge's rounds of pairs
// (sys::Rounds): no pair of a round is masked before every pair of the rounds before it is, nor
// before a pair past the round is read (or every pair is), so that the round's looks are bounded by
// the allowance at its end; the worker that masks the last pair of a round has the panel decide
// before the next round opens. With one worker the reader masks every pair once all are read.
class MaskPool {
public:
    MaskPool(const registry::Registry& registry, judge::Panel& panel, const Rounds& rounds, const TextKey* keys,
             Masked* results, std::uint64_t* named, std::size_t workers)
        : registry_(registry), panel_(panel), keys_(keys), results_(results), named_(named),
          rounds_([size = rounds.size](std::size_t end) { return judge::next_round_end(end, size); },
                  [this, &rounds](std::size_t end, bool last) { panel_.bound_round(rounds.after(end, last)); },
                  [this, &rounds](std::size_t done) { panel_.decide(rounds.after(done, false)); }) {
        for (std::size_t w = 0; w < workers; ++w) stores_.push_back(std::make_unique<TextStore>(kWorkerBlock));
        for (std::size_t w = 1; w < workers; ++w) crew_.start([this, w] { work(*stores_[w]); });
    }
    MaskPool(const MaskPool&) = delete;
    MaskPool& operator=(const MaskPool&) = delete;
    // A load that fails midway still lets the workers end.
    ~MaskPool() { rounds_.stop(); }

    // The pairs below `count` are ready; they are published once a batch is complete, and only
    // when a worker may take them.
    void publish(std::size_t count) {
        if (stores_.size() > 1 && count % kBatch == 0) rounds_.publish(count);
    }

    // All `count` pairs are ready: the calling thread masks beside the workers until all are
    // done, and the book's store takes over the texts.
    void finish(TextStore& into, std::size_t count) {
        rounds_.close(count);
        work(*stores_[0]);
        crew_.join();
        for (auto& store : stores_) into.adopt(*store);
    }

private:
    void work(TextStore& store) {
        judge::Sheet sheet(panel_);
        rounds_.work(
            [&](std::size_t i) {
                const TextKey& key = keys_[i];
                registry::Shown shown = registry_.anonymize_fresh(key.second, key.first, &named_[i], &sheet);
                results_[i] = Masked::of(key, shown, store);
            },
            // The looks are on the panel before their pairs count as masked.
            [&] { sheet.flush(); });
    }

    const registry::Registry& registry_;
    judge::Panel& panel_;
    const TextKey* keys_;
    Masked* results_;
    std::uint64_t* named_;
    sys::Rounds rounds_;
    std::vector<std::unique_ptr<TextStore>> stores_;
    sys::Crew crew_;  // declared last: joined before the stores go
};

// The panel of a registry's aliases over a book of `rows` operations, the alias `left_out` set aside
// from the start.
judge::Panel alias_panel(const registry::Registry& registry, std::size_t rows, std::optional<std::size_t> left_out) {
    std::vector<judge::Entrant> entrants;
    for (const registry::Alias& alias : registry.aliases) entrants.push_back(alias.entrant());
    if (left_out && *left_out < entrants.size()) entrants[*left_out].runnable = false;
    return judge::Panel(entrants, judge::budget(judge::Kind::alias, rows), judge::room(rows));
}

// What a row holds before the book's order is known.
struct Row {
    std::int64_t id = 0;
    Date book_date;
    Date date;
    std::int64_t amount = 0;
    std::optional<std::int64_t> op_amount;
    OpText* text = nullptr;
    std::uint32_t shown = 0;  // index of the row's distinct text pair
};

// A column whose consecutive rows mostly repeat one text (rows of one statement share the
// account, the currency and often the day): the previous kept copy answers without a lookup.
struct Recent {
    std::string_view kept;
    bool set = false;
};

class Loader {
public:
    Loader(const registry::Registry& registry, const std::map<std::string, std::string>& names, std::size_t rows,
           std::size_t workers, std::optional<std::size_t> left_out)
        : registry(registry),
          names(names),
          pairs(rows),
          masked(sys::filled<Masked>(rows)),
          named(sys::filled<std::uint64_t>(rows)),
          panel(alias_panel(registry, rows, left_out)) {
        first_rows.reserve(rows);
        rounds = {.size = judge::round_size(rows), .rows = rows, .first_rows = first_rows.data()};
        store->reserve(rows);
        texts_ahead = store->reserve_texts(rows * kTextPerRow);
        pool.emplace(registry, panel, rounds, pairs.data(), masked.data(), named.data(), workers);
    }

    Result<Row> read(const store::sqlite::Query& row);
    // Masks every distinct pair, the aliases judged round by round; then, with the verdicts fixed,
    // masks again the pairs that an alias set aside after them may have named.
    void mask();
    // For each distinct pair, the row it was first read at; the loader's own list, given up.
    std::vector<std::uint32_t> take_first_rows() { return std::move(first_rows); }
    // The verdicts on the registry's aliases, into the book.
    void judged(Book& book) const;
    std::vector<Op> ordered(std::vector<Row> rows, std::vector<Op> ops) const;
    std::pair<const void*, std::size_t> records() const { return store->reserved(); }
    std::pair<const void*, std::size_t> text_block() const { return texts_ahead; }
    std::pair<const void*, std::size_t> pair_list() const { return pairs.reserved(); }
    // The distinct stored texts in order of first sight.
    std::vector<std::string_view> texts() const {
        std::vector<std::string_view> out;
        out.reserve(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) out.push_back(pairs.data()[i].second);
        return out;
    }
    // The text shown and the party of each distinct pair, in the same order.
    std::vector<std::string_view> shown() const {
        std::vector<std::string_view> out;
        out.reserve(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) out.push_back(masked[i].text);
        return out;
    }
    std::vector<std::string_view> parties() const {
        std::vector<std::string_view> out;
        out.reserve(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) out.push_back(masked[i].party);
        return out;
    }

private:
    // The kept copy of `text`, stored on first sight.
    std::string_view intern(std::string_view text) {
        if (text.empty()) return {};
        if (auto it = kept.find(text); it != kept.end()) return *it;
        return *kept.insert(store->keep(text)).first;
    }
    std::string_view intern(std::string_view text, Recent& recent) {
        if (!recent.set || recent.kept != text) recent = {intern(text), true};
        return recent.kept;
    }
    std::optional<std::string_view> intern_optional(std::optional<std::string_view> text) {
        if (!text) return std::nullopt;
        return intern(*text);
    }
    Result<Date> day(std::string_view text, std::pair<std::string, Date>& recent) {
        if (text != recent.first) recent = {std::string(text), TRY(store::parse_iso(text))};
        return recent.second;
    }

    std::string_view own_name(std::string_view account) {
        auto [it, added] = own.try_emplace(account);
        if (added) {
            auto name = names.find(std::string(account));
            if (name != names.end()) it->second = name->second;
        }
        return it->second;
    }

    std::string_view card_label(std::optional<std::string_view> card) {
        if (!card) return {};
        auto [it, added] = cards.try_emplace(intern(*card));
        if (added) it->second = intern(std::string_view(registry.card_label(*card)));
        return it->second;
    }

    const registry::Registry& registry;
    const std::map<std::string, std::string>& names;
    std::shared_ptr<TextStore> store = std::make_shared<TextStore>(kBlock);
    std::pair<const void*, std::size_t> texts_ahead;  // the first block's stretch to map ahead
    std::unordered_set<std::string_view> kept;
    std::unordered_map<std::string_view, std::string_view> own;  // account folder → own account name
    Pairs pairs;
    std::vector<Masked> masked;        // per pair, once masked
    std::vector<std::uint64_t> named;  // per pair, the `named_bit`s of the aliases that matched it
    std::vector<std::uint32_t> first_rows;  // per pair, the row it was first read at
    Rounds rounds;
    judge::Panel panel;                // of the registry's aliases, over this book's texts
    std::vector<char> aside;           // per alias, once every pair is masked: set aside
    std::unordered_map<std::string_view, std::string_view> cards;
    Recent account, contract, currency, kind;
    std::pair<std::string, Date> book_day, op_day;
    std::size_t rows_read = 0;
    std::optional<MaskPool> pool;  // declared last: its workers end before what they read goes
};

Result<Row> Loader::read(const store::sqlite::Query& query) {
    if (pairs.full()) return std::unexpected("база: операций больше, чем было подсчитано");
    Row row;
    OpText& text = store->add();
    row.text = &text;
    row.id = TRY(query.integer(0));
    text.account = intern(TRY(query.text_view(1)), account);
    std::string_view own = own_name(text.account);
    // The description is looked up in the pair table once the other columns are read; its slot
    // is asked for now. A failed read fails below, in its turn.
    auto early = query.text_view(13);
    std::size_t hash = early ? pairs.prefetch(own, *early) : 0;
    text.contract = intern(TRY(query.text_view(2)), contract);
    text.currency = intern(TRY(query.text_view(3)), currency);
    row.book_date = TRY(day(TRY(query.text_view(4)), book_day));
    row.date = TRY(day(TRY(query.text_view(5)), op_day));
    text.time = intern_optional(TRY(query.optional_text_view(6)));
    row.amount = TRY(query.integer(7));
    row.op_amount = TRY(query.optional_integer(8));
    text.op_currency = intern_optional(TRY(query.optional_text_view(9)));
    text.card = card_label(TRY(query.optional_text_view(10)));
    text.kind = intern(TRY(query.optional_text_view(11)).value_or(""), kind);
    text.doc_id = TRY(query.optional_text_view(12)).transform([&](std::string_view id) { return store->keep(id); });
    std::string_view description = TRY(std::move(early));
    text.fp = store->keep(TRY(query.text_view(14)));
    auto [index, added] = pairs.find_or_add(hash, own, description,
                                            [&](std::string_view kept_text) { return store->keep(kept_text); });
    text.stored_description = pairs.data()[index].second;
    row.shown = index;
    if (added) {
        first_rows.push_back(static_cast<std::uint32_t>(rows_read));
        pool->publish(pairs.size());
    }
    ++rows_read;
    return row;
}

void Loader::mask() {
    pool->finish(*store, pairs.size());
    panel.decide(rounds.after(pairs.size(), true));
    // A pair masked before an alias was set aside may carry its match; masked again with every
    // verdict fixed, it reads as if the alias had been set aside from the start.
    aside = panel.set_aside();
    judge::Panel verdicts(aside);
    judge::Sheet fixed(verdicts);
    std::uint64_t named_aside = 0;
    for (std::size_t i = 0; i < aside.size(); ++i)
        if (aside[i]) named_aside |= registry::named_bit(i);
    for (std::size_t i = 0; named_aside != 0 && i < pairs.size(); ++i) {
        if ((named[i] & named_aside) == 0) continue;
        const TextKey& key = pairs.data()[i];
        registry::Shown shown = registry.anonymize_fresh(key.second, key.first, nullptr, &fixed);
        masked[i] = Masked::of(key, shown, *store);
    }
    // One copy of each party, so that every consumer finds a party's operations by its text's address.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (!masked[i].party.empty()) masked[i].party = intern(masked[i].party);
}

void Loader::judged(Book& book) const {
    for (std::size_t i = 0; i < registry.aliases.size(); ++i) {
        book.alias_keys.emplace_back(registry.aliases[i].text, registry.aliases[i].label);
        book.aliases_aside.push_back(aside[i]);
        book.aliases_refused.push_back(panel.refused(i));
        book.aliases_work.push_back(panel.tally(i).work);
    }
}

// The operations in book order (booking day, then row id) from rows read in row-id order: a
// counting sort by day, stable, so that rows of one day keep their id order.
std::vector<Op> Loader::ordered(std::vector<Row> rows, std::vector<Op> ops) const {
    if (rows.empty()) return ops;
    auto day_of = [](const Row& r) { return std::chrono::sys_days{r.book_date}.time_since_epoch().count(); };
    auto [low, high] = std::ranges::minmax(rows, {}, day_of);
    std::int64_t first = day_of(low);
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(day_of(high) - first) + 2, 0);
    for (const Row& r : rows) ++starts[static_cast<std::size_t>(day_of(r) - first) + 1];
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    std::vector<std::uint32_t> order(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) order[starts[static_cast<std::size_t>(day_of(rows[i]) - first)]++] = i;
    // Each operation is made in its place, in order, so the array is written once.
    for (std::uint32_t i : order) {
        Row& r = rows[i];
        r.text->description = masked[r.shown].text;
        r.text->party = masked[r.shown].party;
        r.text->text_index = r.shown;
        Op& op = ops.emplace_back();
        op.id = r.id;
        op.book_date = r.book_date;
        op.date = r.date;
        op.amount = Decimal::from_minor(r.amount);
        if (r.op_amount) op.op_amount = Decimal::from_minor(*r.op_amount);
        // Shares the store's ownership: no allocation per operation.
        op.text = std::shared_ptr<const OpText>(store, r.text);
    }
    return ops;
}

// Maps the stretches a slice of each at a time, as the reader fills them side by side.
void populate_together(std::initializer_list<std::pair<const void*, std::size_t>> stretches) {
    constexpr std::size_t kSlices = 16;
    for (std::size_t slice = 0; slice < kSlices; ++slice)
        for (auto [data, bytes] : stretches) {
            std::size_t from = bytes * slice / kSlices, to = bytes * (slice + 1) / kSlices;
            sys::populate(static_cast<const char*>(data) + from, to - from);
        }
}

Result<std::size_t> count_ops(const store::sqlite::Connection& db) {
    store::sqlite::Query query = TRY(db.prepare(kCount));
    TRY(query.step());
    return static_cast<std::size_t>(TRY(query.integer(0)));
}

}  // namespace

std::shared_ptr<const OpText> share(OwnedText owned) {
    std::size_t size = owned.account.size() + owned.contract.size() + owned.currency.size() +
                       owned.time.value_or("").size() + owned.op_currency.value_or("").size() + owned.card.size() +
                       owned.party.size() + owned.kind.size() + owned.doc_id.value_or("").size() +
                       owned.description.size() + owned.stored_description.size() + owned.fp.size();
    auto store = std::make_shared<TextStore>(size);
    OpText& text = store->add();
    text.account = store->keep(owned.account);
    text.contract = store->keep(owned.contract);
    text.currency = store->keep(owned.currency);
    text.time = store->keep_optional(owned.time);
    text.op_currency = store->keep_optional(owned.op_currency);
    text.card = store->keep(owned.card);
    text.party = store->keep(owned.party);
    text.kind = store->keep(owned.kind);
    text.doc_id = store->keep_optional(owned.doc_id);
    text.description = store->keep(owned.description);
    text.stored_description = store->keep(owned.stored_description);
    text.fp = store->keep(owned.fp);
    return std::shared_ptr<const OpText>(store, &text);
}

Book::Book() : memo(std::make_shared<classify::RuleMemo>()) {}

Result<Book> Book::load(const store::sqlite::Connection& db, const registry::Registry& registry) {
    return load(db, registry, 0);
}

Result<Book> Book::load(const store::sqlite::Connection& db, const registry::Registry& registry, std::size_t workers,
                        std::optional<std::size_t> left_out) {
    Book book;
    // One read transaction, so that the count, the operations and the rates agree.
    auto snapshot = TRY(store::sqlite::Transaction::read(db));
    book.account_names = TRY(store::records::account_names(db));
    std::size_t count = TRY(count_ops(db));
    std::vector<Row> rows;
    rows.reserve(count);
    sys::prefer_huge_pages(rows.data(), count * sizeof(Row));
    std::vector<Op> ops;
    ops.reserve(count);
    sys::prefer_huge_pages(ops.data(), count * sizeof(Op));
    Loader loader(registry, book.account_names, count, workers_for(count, workers), left_out);
    // The big arrays are mapped on another thread while this one reads, in the order it fills them.
    // It is handed the arrays' places, not the vectors: this thread moves them away while it may run.
    sys::Crew mapping;
    mapping.start([records = loader.records(), texts = loader.text_block(), pairs = loader.pair_list(),
                   row_block = std::pair<const void*, std::size_t>(rows.data(), count * sizeof(Row)),
                   op_block = std::pair<const void*, std::size_t>(ops.data(), count * sizeof(Op))] {
        populate_together({records, texts, pairs, row_block});
        sys::populate(op_block.first, op_block.second);
    });
    store::sqlite::Query query = TRY(db.prepare(kOperations));
    while (TRY(query.step())) rows.push_back(TRY(loader.read(query)));
    loader.mask();
    loader.judged(book);
    book.ops = loader.ordered(std::move(rows), std::move(ops));
    book.texts = loader.texts();
    book.shown = loader.shown();
    book.parties = loader.parties();
    book.first_rows = loader.take_first_rows();
    book.owner = registry.owner.empty() ? std::string(kDefaultOwner) : registry.owner;
    book.refund.insert(registry.refund.begin(), registry.refund.end());
    for (const auto& [label, bank] : registry.untracked) book.untracked.insert_or_assign(label, bank);
    book.categories = TRY(category::Categories::load(db, judge::Room(judge::room(count))));
    for (const auto& [label, category] : registry.party_categories) book.categories.set_party(label, category);
    book.rates = TRY(cbr::CbrRates::load(db));
    mapping.join();
    return book;
}

std::string_view flow_word(Flow flow) {
    switch (flow) {
        case Flow::none: return "";
        case Flow::income: return "поступление";
        case Flow::spending: return "трата";
        case Flow::outside: return "вне итогов";
        case Flow::unpaired: return "без пары";
        case Flow::transfer: return "перевод";
        case Flow::conversion: return "конвертация";
        case Flow::internal: return "внутри";
    }
    return "";
}

Result<std::optional<Decimal>> Book::rub(const Op& op, const Rates& overrides) const {
    if (op.currency() == "RUB") return op.amount;
    if (op.op_currency() == "RUB" && op.op_amount) {
        Decimal value = op.op_amount->abs();
        return op.amount.is_negative() ? -value : value;
    }
    std::optional<Decimal> rate;
    if (auto it = overrides.find(op.currency()); it != overrides.end())
        rate = it->second;
    else
        rate = rates.on(op.currency(), op.date);
    if (!rate) return std::nullopt;
    Decimal value = TRY(in_range(op.amount.checked_mul(*rate))).round_dp(2, Rounding::HalfEven);
    return TRY(bounded(value));
}

Result<Decimal> Book::bounded(const Decimal& value) {
    if (value > Decimal(kMostRoubles) || value < Decimal(-kMostRoubles)) return fail(std::string(kTooLarge));
    return value;
}

std::vector<Op> Book::range(Date from, Date to) const {
    if (from > to) return {};
    auto first = std::ranges::lower_bound(ops, from, {}, &Op::book_date);
    auto last = std::ranges::upper_bound(first, ops.end(), to, {}, &Op::book_date);
    return {first, last};
}

std::vector<std::string> Book::set_aside() const {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;  // thousands may be set aside: no search of `out` for each
    auto add = [&](const std::string& text) {
        if (seen.insert(text).second) out.push_back(text);
    };
    for (std::size_t i = 0; i < alias_keys.size(); ++i)
        if (aliases_aside[i]) add(alias_keys[i].first);
    const classify::RuleMemo& answers = rule_answers();
    for (std::size_t i = 0; i < categories.rules.size(); ++i)
        if (answers.aside[i]) add(categories.rules[i].text);
    return out;
}

bool Book::sets_aside_more_than(const Book& before, std::size_t alias) const {
    bool same_registry = before.alias_keys.size() == alias_keys.size();
    auto kept_before = [&](std::size_t j) {
        if (same_registry) return !before.aliases_aside[j];
        for (std::size_t i = 0; i < before.alias_keys.size(); ++i)
            if (before.alias_keys[i] == alias_keys[j]) return !before.aliases_aside[i];
        return false;
    };
    for (std::size_t j = 0; j < alias_keys.size(); ++j)
        if (j != alias && aliases_aside[j] && kept_before(j)) return true;
    // The aliases decide the texts the rules read, so the rules are judged again.
    return classify::sets_aside_more(rule_verdicts(categories).aside, before.rule_verdicts(before.categories).aside);
}

std::size_t Book::longest_text() const {
    std::size_t longest = 0;
    for (std::string_view text : texts) longest = std::max(longest, text::length(text));
    return longest;
}

bool Book::missing_pair(const Op& op) const {
    return op.flow == Flow::unpaired && !untracked.contains(op.party());
}

bool Book::to_untracked(const Op& op) const {
    return op.flow == Flow::unpaired && untracked.contains(op.party());
}

std::vector<Op> Book::classified() const {
    std::vector<Op> list = sys::copied(ops);
    classify_with(list, categories);
    return list;
}

void Book::classify_with(std::vector<Op>& list, const category::Categories& with,
                         const std::vector<char>* verdicts) const {
    Names own;
    for (const auto& [folder, name] : account_names)
        if (!name.empty()) own.insert(name);
    for (const auto& [label, bank] : untracked)
        if (!label.empty()) own.insert(label);
    classify::RuleSource source{.book_texts = texts};
    std::vector<char> judged;
    if (&with == &categories) {
        source.memo = &rule_answers();
    } else {
        if (!verdicts) verdicts = &(judged = rule_verdicts(with).aside);
        source.aside = verdicts;
    }
    classify::classify(list, owner, own, refund, with, source);
    fx_pair::pair_conversions(list, rates);
}

classify::BookTexts Book::book_texts() const {
    return {.texts = texts, .shown = shown, .parties = parties, .first_rows = first_rows, .ops = ops.size()};
}

classify::RuleMemo& Book::rule_answers() const {
    classify::RuleMemo& answers = *memo;
    std::call_once(answers.once, [&] { classify::fill(answers, book_texts(), categories); });
    return answers;
}

classify::RuleVerdicts Book::rule_verdicts(const category::Categories& with) const {
    if (&with == &categories) {
        const classify::RuleMemo& own = rule_answers();
        return {own.aside, {}};
    }
    return classify::judge_rules(book_texts(), with);
}

}  // namespace vornelok::ledger::book
