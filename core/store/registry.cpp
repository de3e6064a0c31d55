/*
 * Moves the registry of owner, parties, accounts, cards and aliases between the database tables
 * and one JSON value, and builds the in-memory Registry from that value. Reading goes through
 * to_json and load; writing goes through replace_tables, which import_json and ensure call inside
 * a write transaction after a trial build of the Registry. The with_* functions edit only the JSON
 * value, so their result reaches the tables only when a caller imports it. The last part turns an
 * account name into a short ASCII slug and touches no database.
 */
#include "core/store/registry.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "core/text.hpp"

namespace vornelok::store::registry {

namespace {

using nlohmann::json;
using sqlite::Connection;
using sqlite::Query;
namespace fs = std::filesystem;

constexpr std::string_view kHasColumn = R"sql(
    SELECT EXISTS(SELECT 1 FROM pragma_table_info('party') WHERE name = ?))sql";

// The party read, one text per layout: with or without the category and untracked columns of
// later schema versions.
constexpr std::string_view kPartiesFull = R"sql(
    SELECT p.id, p.label, p.owner, p.incoming, c.name,
           CASE WHEN p.untracked = 1 THEN COALESCE(p.bank, '') END
    FROM party p LEFT JOIN category c ON c.id = p.category ORDER BY p.id)sql";
// The NULL stands in for the missing column, so each layout yields the same six columns and
// party_rows can read them by fixed index.
constexpr std::string_view kPartiesCategory = R"sql(
    SELECT p.id, p.label, p.owner, p.incoming, c.name, NULL
    FROM party p LEFT JOIN category c ON c.id = p.category ORDER BY p.id)sql";
constexpr std::string_view kPartiesUntracked = R"sql(
    SELECT p.id, p.label, p.owner, p.incoming, NULL,
           CASE WHEN p.untracked = 1 THEN COALESCE(p.bank, '') END
    FROM party p ORDER BY p.id)sql";
constexpr std::string_view kPartiesPlain = R"sql(
    SELECT p.id, p.label, p.owner, p.incoming, NULL, NULL FROM party p ORDER BY p.id)sql";

// The join gives one row per contract: an account with two contracts appears twice under the same
// folder, and one with no contract doesn't appear.
constexpr std::string_view kAccounts = R"sql(
    SELECT a.bank, c.number, a.folder, a.name, a.archived
    FROM contract c JOIN account a ON a.folder = c.account
    ORDER BY a.position, a.folder, c.number)sql";

constexpr std::string_view kCards = "SELECT tail, holder FROM card ORDER BY tail";

constexpr std::string_view kAliases = "SELECT id, pattern, party, contract FROM alias ORDER BY id";

constexpr std::string_view kCountOps = "SELECT count(*) FROM operation";
// Cards count too: a card entered before the legacy file is read must not be wiped by its import.
constexpr std::string_view kIsEmpty = R"sql(
    SELECT (SELECT COUNT(*) FROM contract) + (SELECT COUNT(*) FROM party WHERE owner = 0)
         + (SELECT COUNT(*) FROM alias) + (SELECT COUNT(*) FROM card))sql";

constexpr std::string_view kLabelConflicts = R"sql(
    SELECT DISTINCT p.label FROM party p JOIN account a ON a.name = p.label ORDER BY p.label)sql";

// Aliases go first because their rows refer to parties and contracts. The account table is left
// alone: its rows are upserted later, and snapshots and statements hang on them.
constexpr std::string_view kClearTables = R"sql(
    DELETE FROM alias; DELETE FROM card; DELETE FROM contract; DELETE FROM party;)sql";
// An empty bank is stored as NULL; the party read turns it back into '' for an untracked party.
constexpr std::string_view kInsertParty = R"sql(
    INSERT INTO party(label, owner, incoming, untracked, bank) VALUES (?, ?, ?, ?, NULLIF(?, '')))sql";
// A legacy "salary" party is what the category migrations turned into a salary-category payout
// source paying on the 5th and the 20th; the legacy file comes after them, so it is done here.
constexpr std::string_view kSalaryParty = R"sql(
    UPDATE party SET category = (SELECT id FROM category WHERE code = 'salary'), incoming = NULL
    WHERE id = ?)sql";
// Must run after kSalaryParty, which sets the category tested here. If there is no 'salary'
// category, that update leaves NULL, the comparison isn't true, and the party doesn't become a
// payout source.
constexpr std::string_view kSalarySource = R"sql(
    UPDATE party SET distribute = 1, pay_days = '5,20'
    WHERE id = ? AND category = (SELECT id FROM category WHERE code = 'salary'))sql";
constexpr std::string_view kInsertPartyAlias = "INSERT INTO alias(pattern, party) VALUES (?, ?)";
constexpr std::string_view kInsertContract = "INSERT INTO contract(number, account) VALUES (?, ?)";
constexpr std::string_view kInsertContractAlias = "INSERT INTO alias(pattern, contract) VALUES (?, ?)";
constexpr std::string_view kInsertCard = "INSERT INTO card(tail, holder) VALUES (?, ?)";
// On conflict, kind keeps its stored value; only bank, name and archived follow the new row.
constexpr std::string_view kUpsertAccount = R"sql(
    INSERT INTO account(folder, bank, name, kind, archived) VALUES (?, ?, ?, ?, ?)
    ON CONFLICT(folder) DO UPDATE SET bank = excluded.bank, name = excluded.name, archived = excluded.archived)sql";

constexpr std::string_view kSalaryIncoming = "salary";
constexpr std::string_view kMigratedExtension = ".json.migrated";

using vornelok::registry::flag_of;
using vornelok::registry::member;
using vornelok::registry::text_of;

// A missing or mistyped member reads as an empty list. The fallback is static because the result
// is a reference that must outlive the call.
const json& array_of(const json& object, std::string_view key) {
    static const json empty = json::array();
    const json& v = member(object, key);
    return v.is_array() ? v : empty;
}

// ---- writing the JSON value ----

Result<bool> has_party_column(const Connection& db, std::string_view column) {
    Query q = TRY(db.prepare(kHasColumn));
    TRY(q.bind(1, column));
    TRY(q.step());
    return TRY(q.integer(0)) != 0;
}

// The columns are probed in the live schema because naming a column that isn't there would make
// the statement fail to prepare.
Result<std::string_view> parties_sql(const Connection& db) {
    bool category = TRY(has_party_column(db, "category"));
    bool untracked = TRY(has_party_column(db, "untracked"));
    if (category && untracked) return kPartiesFull;
    if (category) return kPartiesCategory;
    if (untracked) return kPartiesUntracked;
    return kPartiesPlain;
}

// untracked_bank carries two facts: absent means the party isn't marked untracked, while an empty
// string means it is untracked with no bank known.
struct PartyRow {
    std::int64_t id;
    std::string label;
    bool owner;
    std::optional<std::string> incoming, category, untracked_bank;
};

Result<std::vector<PartyRow>> party_rows(const Connection& db) {
    Query q = TRY(db.prepare(TRY(parties_sql(db))));
    std::vector<PartyRow> rows;
    while (TRY(q.step())) {
        rows.push_back({TRY(q.integer(0)), TRY(q.text(1)), TRY(q.integer(2)) != 0, TRY(q.optional_text(3)),
                        TRY(q.optional_text(4)), TRY(q.optional_text(5))});
    }
    return rows;
}

// The patterns of `key`'s rows in `by`, as a JSON array of texts.
template <class Key>
json patterns_of(const std::map<Key, std::vector<AliasRow>>& by, const Key& key) {
    // A key without rows gives an empty array, not null, so the "aliases" member is present as an
    // array, as append_alias requires.
    json out = json::array();
    if (auto found = by.find(key); found != by.end())
        for (const AliasRow& row : found->second) out.push_back(row.pattern);
    return out;
}

// {"label", "aliases"} of the owner; of any other party also "incoming", "category",
// "untracked" and "bank" where the row has them.
json party_json(const PartyRow& row, json aliases) {
    json party = {{"label", row.label}, {"aliases", std::move(aliases)}};
    if (row.owner) return party;
    if (row.incoming) party["incoming"] = *row.incoming;
    if (row.category) party["category"] = *row.category;
    if (row.untracked_bank) {
        party["untracked"] = true;
        party["bank"] = *row.untracked_bank;
    }
    return party;
}

// The indexes follow the column order of kAccounts. The aliases are missing here; to_json adds
// them by contract number.
Result<json> account_row(const Query& q) {
    return json{{"bank", TRY(q.text(0))},
                {"number", TRY(q.text(1))},
                {"folder", TRY(q.text(2))},
                {"name", TRY(q.text(3))},
                {"archived", TRY(q.integer(4)) != 0}};
}

Result<json> cards_json(const Connection& db) {
    Query q = TRY(db.prepare(kCards));
    // Starting from an object makes an empty table come out as {}, which insert_cards accepts,
    // instead of null.
    json cards = json::object();
    while (TRY(q.step())) cards[TRY(q.text(0))] = TRY(q.text(1));
    return cards;
}

// ---- importing a JSON value ----

Status insert_party(const Connection& db, const json& party, bool owner) {
    // Anything but a string here, including a missing member, is stored as NULL.
    const json& incoming = member(party, "incoming");
    std::optional<std::string> incoming_text;
    if (incoming.is_string()) incoming_text = incoming.get<std::string>();
    TRY(db.run(kInsertParty, text_of(party, "label"), owner ? 1 : 0, incoming_text, flag_of(party, "untracked") ? 1 : 0,
               text_of(party, "bank")));
    // Read before the alias inserts below, since each of them would change the last rowid.
    std::int64_t id = db.last_insert_rowid();
    if (incoming_text == kSalaryIncoming) {
        TRY(db.run(kSalaryParty, id));
        TRY(db.run(kSalarySource, id));
    }
    for (const std::string& alias : vornelok::registry::strings(member(party, "aliases"))) {
        if (alias.empty()) continue;  // never a pattern: it would match every text
        TRY(db.run(kInsertPartyAlias, alias, id));
    }
    return {};
}

Status insert_account(const Connection& db, const json& account) {
    std::string folder = text_of(account, "folder"), number = text_of(account, "number");
    // The account row comes first because the contract inserted below refers to its folder. Two
    // entries with the same folder but different numbers update one account and add two contracts.
    TRY(upsert_account(db, folder, text_of(account, "bank"), text_of(account, "name"), number,
                       flag_of(account, "archived")));
    // An empty contract number would be an alias of every text; such a contract is not stored.
    if (number.empty()) return {};
    TRY(db.run(kInsertContract, number, folder));
    for (const std::string& alias : vornelok::registry::strings(member(account, "aliases"))) {
        if (alias.empty()) continue;
        TRY(db.run(kInsertContractAlias, alias, number));
    }
    return {};
}

// A value that isn't an object, such as a missing "cards", adds nothing, and a holder that isn't a
// string is stored as empty text.
Status insert_cards(const Connection& db, const json& cards) {
    if (!cards.is_object()) return {};
    // the object keeps its members ordered by key: ascending tails
    for (const auto& [tail, holder] : cards.items())
        TRY(db.run(kInsertCard, tail, holder.is_string() ? holder.get<std::string>() : std::string()));
    return {};
}

// Runs inside the caller's write transaction.
Status replace_tables(const Connection& db, const json& value) {
    // A failure after this point leaves the tables cleared or half filled within the transaction,
    // so the caller must not commit then.
    TRY(db.exec(kClearTables));
    const json& owner = member(value, "owner");
    if (owner.is_object()) TRY(insert_party(db, owner, true));
    // Parties are inserted in array order and read back by id, so a round trip through to_json
    // keeps their order.
    for (const json& party : array_of(value, "parties")) TRY(insert_party(db, party, false));
    for (const json& account : array_of(value, "accounts")) TRY(insert_account(db, account));
    TRY(insert_cards(db, member(value, "cards")));
    return {};
}

// ---- the legacy file ----

Result<std::string> read_file(const fs::path& file) {
    // The deleter closes the file on each return path, including the read error below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f) return fail("справочник не прочитан: {}", std::strerror(errno));
    std::string content;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) content.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and without it a partly read file would pass as whole.
    if (std::ferror(f.get())) return fail("справочник не прочитан: {}", std::strerror(errno));
    return content;
}

Result<json> parse_file(const std::string& content) {
    // The parser reports bad input by throwing; the exception is turned into a Result here so that
    // callers handle one kind of failure.
    try {
        return json::parse(content);
    } catch (const json::exception& e) {
        return fail("справочник не разобран: {}", e.what());
    }
}

}  // namespace

Result<json> to_json(const Connection& db) {
    // All aliases are read once and grouped by party id and contract number, so the loops below
    // look them up in memory instead of running a query per row.
    AliasRows owned = TRY(alias_rows(db));
    // Stays null when no row is marked as owner; replace_tables then skips the owner on the way
    // back.
    json owner = nullptr;
    json parties = json::array();
    for (const PartyRow& row : TRY(party_rows(db))) {
        json party = party_json(row, patterns_of(owned.parties, row.id));
        if (row.owner)
            owner = std::move(party);
        else
            parties.push_back(std::move(party));
    }
    json accounts = json::array();
    for (json& account : TRY(query_json(db, kAccounts, {}, account_row))) {
        account["aliases"] = patterns_of(owned.contracts, account["number"].get<std::string>());
        accounts.push_back(std::move(account));
    }
    return json{{"owner", std::move(owner)},
                {"accounts", std::move(accounts)},
                {"parties", std::move(parties)},
                {"cards", TRY(cards_json(db))}};
}

namespace {

// Appends `pattern` to the "aliases" array of `holder`.
Status append_alias(json& holder, const std::string& pattern) {
    // Fails rather than creating the array, so an entry without "aliases" is reported and left
    // unchanged.
    auto aliases = holder.find("aliases");
    if (aliases == holder.end() || !aliases->is_array()) return fail("сторона без псевдонимов");
    aliases->push_back(pattern);
    return {};
}

bool labelled(const json& party, const std::string& label) {
    // The type is tested before get_ref, which throws on a value that isn't a string.
    auto name = party.find("label");
    return name != party.end() && name->is_string() && name->get_ref<const std::string&>() == label;
}

}  // namespace

// The owner is tried first, then the parties in order, and the first matching label takes the
// pattern. An unknown label adds a new party holding just the label and this one alias. Repeats
// aren't filtered: adding the same pattern twice lists it twice. A value without a "parties" array
// is refused even if the owner would match.
Status with_party_alias(json& value, const std::string& label, const std::string& pattern) {
    auto parties = value.find("parties");
    if (parties == value.end() || !parties->is_array()) return fail("справочник без сторон");
    if (auto owner = value.find("owner"); owner != value.end() && owner->is_object() && labelled(*owner, label))
        return append_alias(*owner, pattern);
    for (json& party : *parties)
        if (labelled(party, label)) return append_alias(party, pattern);
    parties->push_back(json{{"label", label}, {"aliases", json::array({pattern})}});
    return {};
}

// Unlike a party label, an unknown number is an error: a contract belongs to an account folder,
// which can't be made up from the number alone.
Status with_contract_alias(json& value, const std::string& number, const std::string& pattern) {
    auto accounts = value.find("accounts");
    if (accounts != value.end() && accounts->is_array())
        for (json& account : *accounts) {
            auto found = account.find("number");
            if (found != account.end() && found->is_string() && found->get_ref<const std::string&>() == number)
                return append_alias(account, pattern);
        }
    return fail("договора нет в справочнике");
}

Result<vornelok::registry::Registry> load(const Connection& db) {
    json value = TRY(to_json(db));
    // The aliases are compiled for the book they will read: those it has no room for hold nothing.
    // A count that fails gives a room for them all: the book's own load meets the failure.
    auto ops = [&db]() -> std::size_t {
        // The division keeps this fallback count times kRoomPerOp within size_t; SIZE_MAX itself
        // would wrap when multiplied by anything above 1.
        constexpr std::size_t kUncounted = SIZE_MAX / judge::kRoomPerOp;
        auto count = db.prepare(kCountOps);
        if (!count || !count->step()) return kUncounted;
        auto ops = count->integer(0);
        return ops ? static_cast<std::size_t>(*ops) : kUncounted;
    };
    return vornelok::registry::Registry::from_json(value, judge::Room(ops));
}

// Without a legacy file this is just load, with no write lock taken. With one, the file is
// imported only into empty tables, and the registry is then loaded from the database, not from the
// file's JSON.
Result<vornelok::registry::Registry> ensure(const Connection& db, const fs::path& legacy) {
    std::error_code ec;
    if (fs::exists(legacy, ec) && !ec) {
        // Emptiness is judged under the write lock: a start that waited for another one's import
        // finds the tables filled and leaves the file to it.
        auto tx = TRY(sqlite::Transaction::write(db));
        if (TRY(is_empty(db)) && fs::exists(legacy, ec) && !ec) {
            std::string content = TRY(read_file(legacy));
            json value = TRY(parse_file(content));
            // The result is dropped; the build only proves that the value makes a registry before
            // the tables are cleared.
            TRY(vornelok::registry::Registry::from_json(value));
            TRY(replace_tables(db, value));
            // The commit comes before the rename. In the opposite order a failed commit would
            // leave the file renamed away and its data in no table.
            TRY(tx.commit());
            fs::path moved = legacy;
            // Only the last extension is replaced: "registry.json" loses ".json" and gains
            // ".json.migrated", which gives "registry.json.migrated".
            moved.replace_extension(kMigratedExtension);
            fs::rename(legacy, moved, ec);
            if (ec) return fail("registry.json перенесён в базу, но не переименован: {}", ec.message());
        }
    }
    return load(db);
}

// The owner isn't counted, so a database holding nothing but an owner party still reads as empty,
// and an import replaces that owner.
Result<bool> is_empty(const Connection& db) {
    Query q = TRY(db.prepare(kIsEmpty));
    TRY(q.step());
    return TRY(q.integer(0)) == 0;
}

// This is a full replacement, not a merge: parties, contracts, cards and aliases missing from the
// value are gone afterwards. Accounts missing from it keep their rows, but without contracts they
// no longer show up in to_json.
Status import_json(const Connection& db, const json& value) {
    // a value that does not build a registry is refused before anything is written
    TRY(vornelok::registry::Registry::from_json(value));
    auto tx = TRY(sqlite::Transaction::write(db));
    TRY(replace_tables(db, value));
    return tx.commit();
}

Status upsert_account(const Connection& db, std::string_view folder, std::string_view bank, std::string_view name,
                      std::string_view number, bool archived) {
    // Built only to derive the kind from the account's fields. The number serves that purpose
    // alone here; storing the contract is left to the caller.
    vornelok::registry::Account account{std::string(bank), std::string(number), std::string(folder), std::string(name),
                                        archived};
    return db.run(kUpsertAccount, folder, bank, name, account.kind(), archived ? 1 : 0);
}

void to_json(nlohmann::ordered_json& out, const AliasRow& row) {
    // ordered_json keeps members as inserted, so "id" is written before "pattern"; plain json
    // would sort them by key.
    out = nlohmann::ordered_json{{"id", row.id}, {"pattern", row.pattern}};
}

// Each group keeps its rows in id order. A row with a party goes under that party even if it also
// names a contract, and a row with neither is left out.
Result<AliasRows> alias_rows(const Connection& db) {
    Query q = TRY(db.prepare(kAliases));
    AliasRows out;
    while (TRY(q.step())) {
        AliasRow row{TRY(q.integer(0)), TRY(q.text(1))};
        if (auto party = TRY(q.optional_integer(2)))
            out.parties[*party].push_back(std::move(row));
        else if (auto contract = TRY(q.optional_text(3)))
            out.contracts[*contract].push_back(std::move(row));
    }
    return out;
}

// The key must hold the type that fits the column: an integer id for a party, a text number for a
// contract. A mismatch gives an empty array, not an error.
Result<json> aliases(const Connection& db, AliasOf column, const AliasKey& key) {
    AliasRows rows = TRY(alias_rows(db));
    if (column == AliasOf::party) {
        const auto* id = std::get_if<std::int64_t>(&key);
        return id ? patterns_of(rows.parties, *id) : json::array();
    }
    const auto* number = std::get_if<std::string>(&key);
    return number ? patterns_of(rows.contracts, *number) : json::array();
}

Result<std::vector<std::string>> label_conflicts(const Connection& db) {
    Query q = TRY(db.prepare(kLabelConflicts));
    std::vector<std::string> labels;
    while (TRY(q.step())) labels.push_back(TRY(q.text(0)));
    return labels;
}

// The reader is called once per row while the query stands on it, so it should read columns and
// not step. The first failing row ends the call, and the rows gathered so far are dropped.
Result<std::vector<json>> query_json(const Connection& db, std::string_view sql, const std::vector<Param>& params,
                                     const RowReader& reader) {
    Query q = TRY(rows::bound(db, sql, params));
    std::vector<json> found;
    while (TRY(q.step())) found.push_back(TRY(reader(q)));
    return found;
}

namespace {

constexpr std::string_view kEmptySlug = "account";
// Far below the 255 bytes every file system takes for a name, with room for a clash suffix ("-2").
constexpr std::size_t kMaxSlug = 100;

// Latin spelling of а…я in code-point order; ъ and ь vanish.
constexpr std::array<std::string_view, 32> kCyrillic = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya"};

// а…я are 32 consecutive code points, which lets c - kCyrA index the table above. ё lies outside
// that run and needs its own case.
constexpr char32_t kCyrA = U'а', kCyrYa = U'я', kCyrCapA = U'А', kCyrCapYa = U'Я';
constexpr char32_t kCyrYo = U'ё', kCyrCapYo = U'Ё';
constexpr char32_t kKelvin = 0x212A;           // lower-cases to the Latin k
constexpr char32_t kDottedCapitalI = 0x0130;   // lower-cases to i and a combining dot

// The transliteration of one lower-cased character, or "-" for a separator.
std::string_view spell(char32_t c, char& ascii) {
    // The returned view points at the caller's ascii, so that variable must stay alive and
    // unchanged while the view is read. Other spellings point at string literals.
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
        ascii = static_cast<char>(c);
        return {&ascii, 1};
    }
    if (c >= kCyrA && c <= kCyrYa) return kCyrillic[c - kCyrA];
    if (c == kCyrYo) return "e";
    return "-";
}

// Unicode lower-casing as far as it can change the slug: only letters that lower-case into
// a-z or а-я, ё can survive as more than a separator.
std::string_view lower_spelling(char32_t c, char& ascii) {
    if (c >= U'A' && c <= U'Z') return spell(c + (U'a' - U'A'), ascii);
    // Capitals and small letters lie a constant distance apart: А is U+0410 and а is U+0430, so
    // adding 0x20 lower-cases the whole run.
    if (c >= kCyrCapA && c <= kCyrCapYa) return spell(c + (kCyrA - kCyrCapA), ascii);
    if (c == kCyrCapYo) return spell(kCyrYo, ascii);
    if (c == kKelvin) return spell(U'k', ascii);
    if (c == kDottedCapitalI) return "i-";
    return spell(c, ascii);
}

}  // namespace

// Separators become single dashes between words. "Счёт №1" gives "schet-1": the space and № both
// ask for a dash, and one is written before the 1.
std::string slug(std::string_view name) {
    std::string out;
    bool pending_dash = false;
    for (size_t at = 0; at < name.size();) {
        text::CodePoint c = text::decode(name, at);
        at += c.size;
        char ascii = 0;
        std::string added;
        for (char ch : lower_spelling(c.value, ascii)) {
            if (ch == '-') {
                // A dash is only noted here and written when a letter or digit follows, so runs
                // collapse and trailing ones vanish; leading ones aren't noted at all. Testing
                // added as well matters for "i-", where the dash follows a letter not yet in out:
                // "İx" becomes "i-x".
                pending_dash = pending_dash || !(out.empty() && added.empty());
                continue;
            }
            if (pending_dash) added += '-';
            pending_dash = false;
            added += ch;
        }
        // The cut falls between two characters' spellings, never inside one.
        if (out.size() + added.size() > kMaxSlug) break;
        // With 99 bytes in out, щ ("sch") would make 102, so the slug ends at 99 and no shorter
        // character after it is tried. A pending dash counts as part of added, so a cut there
        // doesn't leave a dash at the end.
        out += added;
    }
    // A name made only of separators, ъ or ь leaves nothing, and the fixed word takes its place so
    // that the slug isn't empty.
    return out.empty() ? std::string(kEmptySlug) : out;
}

}  // namespace vornelok::store::registry
