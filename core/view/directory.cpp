/*
 * Builds the directory reply from the database and the loaded book, then turns it into JSON. The
 * alias rows are read once into maps keyed by contract number and by party id, and the account and
 * party builders move their share out of them. Operation counts come from two places: per contract
 * from SQL, per party from the book. A failing query ends the whole call with its error, so no
 * partly filled directory is returned.
 */
#include "core/view/directory.hpp"

#include <unordered_map>
#include <utility>

#include "core/accounts.hpp"
#include "core/parsers.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::directory {

namespace {

using store::sqlite::Query;

constexpr auto kContractStats = R"sql(
    SELECT contract, COUNT(*), MAX(book_date) FROM operation GROUP BY contract)sql";

// The inner join drops accounts without a contract. The sort keeps all rows of one folder
// together, which accounts() relies on to fold them into one entry.
constexpr auto kAccounts = R"sql(
    SELECT a.folder, a.bank, a.name, a.archived, c.number
    FROM account a JOIN contract c ON c.account = a.folder
    ORDER BY a.position, a.folder, c.number)sql";

// Columns are read by position in parties(), so a change to this list has to be mirrored there.
// Sorting by owner descending puts the flagged row first.
constexpr auto kParties = R"sql(
    SELECT id, label, owner, incoming, category, distribute, COALESCE(pay_days, ''), untracked,
           COALESCE(bank, '')
    FROM party ORDER BY owner DESC, label)sql";

// The comparison yields 0 or 1, so "default" sorts after the real tails: 0007, 1234, default.
constexpr auto kCards = R"sql(SELECT tail, holder FROM card ORDER BY tail = 'default', tail)sql";

struct Stats {
    std::uint64_t operations = 0;
    std::optional<std::string> last_day;
};

// Moves the aliases out instead of copying them, so a second call with the same key finds an empty
// list. An unknown key also gives an empty list.
std::vector<AliasView> take(auto& map, const auto& key) {
    auto found = map.find(key);
    if (found == map.end()) return {};
    return std::move(found->second);
}

Result<std::map<std::string, Stats>> contract_stats(const store::sqlite::Connection& db) {
    auto rows = TRY(query(db, kContractStats, {}, [](const Query& q) -> Result<std::pair<std::string, Stats>> {
        std::int64_t count = TRY(q.integer(1));
        return std::pair{TRY(q.text(0)), Stats{static_cast<std::uint64_t>(count), TRY(q.optional_text(2))}};
    }));
    // GROUP BY makes each contract number unique, so no row is lost when the pairs are moved into
    // the map.
    return std::map<std::string, Stats>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Folds the joined rows, one per contract, into one entry per account, and adds the statistics and
// aliases by contract number.
Result<std::vector<DirectoryAccount>> accounts(const store::sqlite::Connection& db,
                                               store::registry::AliasRows& aliases) {
    auto stats = TRY(contract_stats(db));
    struct Row {
        std::string folder, bank, name;
        bool archived;
        std::string number;
    };
    auto rows = TRY(query(db, kAccounts, {}, [](const Query& q) -> Result<Row> {
        return Row{TRY(q.text(0)), TRY(q.text(1)), TRY(q.text(2)), TRY(q.integer(3)) != 0, TRY(q.text(4))};
    }));
    std::vector<DirectoryAccount> out;
    for (Row& row : rows) {
        // A new account starts only when the folder differs from the last one: rows a/1, a/2, b/3
        // give "a" with two contracts and "b" with one. Without the query's sort, an account could
        // appear twice.
        if (out.empty() || out.back().folder != row.folder)
            out.push_back({.folder = row.folder, .bank = row.bank, .bank_name = parsers::bank_name(row.bank),
                           .name = row.name, .archived = row.archived, .contracts = {}});
        // These defaults stand for a contract that has no operations: zero, no last day, and the
        // general kind unless the number classifies below.
        ContractView contract{.number = row.number, .kind = "счёт", .operations = 0, .last_day = std::nullopt,
                              .aliases = take(aliases.contracts, row.number)};
        if (auto found = stats.find(row.number); found != stats.end()) {
            contract.operations = found->second.operations;
            contract.last_day = found->second.last_day;
        }
        if (auto cls = ::vornelok::accounts::classify(row.number)) contract.kind = cls->kind;
        out.back().contracts.push_back(std::move(contract));
    }
    return out;
}

Result<std::vector<PartyView>> parties(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                       store::registry::AliasRows& aliases) {
    // Counts are keyed by the party name the book gave each operation, not by an id. The keys are
    // views, so the text behind op.party() has to outlive this map.
    std::unordered_map<std::string_view, std::uint64_t> counts;
    for (const auto& op : book.ops) ++counts[op.party()];
    auto rows = TRY(query(db, kParties, {}, [](const Query& q) -> Result<PartyView> {
        return PartyView{.id = TRY(q.integer(0)),
                         .label = TRY(q.text(1)),
                         .owner = TRY(q.integer(2)) != 0,
                         .incoming = TRY(q.optional_text(3)).value_or("income"),
                         .category = TRY(q.optional_integer(4)),
                         .distribute = TRY(q.integer(5)) != 0,
                         .pay_days = TRY(q.text(6)),
                         .untracked = TRY(q.integer(7)) != 0,
                         .bank = TRY(q.text(8)),
                         .operations = 0,
                         .aliases = {}};
    }));
    for (PartyView& party : rows) {
        // The count is looked up by label, the aliases by id. A party whose label does not occur
        // in the book keeps 0.
        if (!party.owner)
            if (auto found = counts.find(party.label); found != counts.end()) party.operations = found->second;
        party.aliases = take(aliases.parties, party.id);
    }
    return rows;
}

}  // namespace

Result<Directory> directory(const store::sqlite::Connection& db, const ledger::book::Book& book) {
    // Must be a local, modifiable copy, because accounts() and parties() both empty parts of it.
    // They use different maps, so neither takes rows from the other.
    store::registry::AliasRows by_owner = TRY(store::registry::alias_rows(db));
    Directory out;
    out.accounts = TRY(accounts(db, by_owner));
    out.parties = TRY(parties(db, book, by_owner));
    out.cards = TRY(query(db, kCards, {}, [](const Query& q) -> Result<CardView> {
        return CardView{TRY(q.text(0)), TRY(q.text(1))};
    }));
    out.categories = TRY(categories::categories(db, book));
    out.proposals = TRY(proposals::proposals(db, book, true));
    return out;
}

// These converters live in the namespace of their types so that nlohmann finds them by
// argument-dependent lookup, also for elements of nested vectors. The tests compare dumped text,
// so the order of the keys is part of the result.
void to_json(Json& out, const ContractView& v) {
    out = Json{{"number", v.number},
               {"kind", v.kind},
               {"operations", v.operations},
               {"last_day", nullable(v.last_day)},
               {"aliases", v.aliases}};
}

void to_json(Json& out, const DirectoryAccount& v) {
    out = Json{{"folder", v.folder},       {"bank", v.bank},         {"bank_name", v.bank_name},
               {"name", v.name},           {"archived", v.archived}, {"contracts", v.contracts}};
}

void to_json(Json& out, const PartyView& v) {
    out = Json{{"id", v.id},
               {"label", v.label},
               {"owner", v.owner},
               {"incoming", v.incoming},
               {"category", nullable(v.category)},
               {"distribute", v.distribute},
               {"pay_days", v.pay_days},
               {"untracked", v.untracked},
               {"bank", v.bank},
               {"operations", v.operations},
               {"aliases", v.aliases}};
}

void to_json(Json& out, const CardView& v) { out = Json{{"tail", v.tail}, {"holder", v.holder}}; }

void to_json(Json& out, const Directory& v) {
    out = Json{{"accounts", v.accounts},
               {"parties", v.parties},
               {"cards", v.cards},
               {"categories", v.categories},
               {"proposals", v.proposals}};
}

}  // namespace vornelok::view::directory
