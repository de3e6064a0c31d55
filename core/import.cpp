#include "core/import.hpp"

#include <system_error>

#include "core/accounts.hpp"
#include "core/file_name.hpp"
#include "core/parsers.hpp"
#include "core/parsers/common.hpp"
#include "core/paths.hpp"
#include "core/store/import.hpp"
#include "core/store/registry.hpp"
#include "core/sys/file.hpp"

namespace vornelok::import {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTail = 4;
constexpr std::size_t kConflictDays = 10;  // the message lists at most this many days
constexpr std::size_t kHashPrefix = 8;     // hex digits of the file hash in a clashing name

// Filed names are built from statement content: keep only ASCII letters and digits.
std::string safe_name_part(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (plain) {
            out += static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            out += '_';
        }
    }
    return out;
}

// An account folder is exactly "bank/slug", neither part empty, "." or "..".
bool is_account_folder(std::string_view folder) {
    auto slash = folder.find('/');
    if (slash == std::string_view::npos) return false;
    auto bank = folder.substr(0, slash);
    auto slug = folder.substr(slash + 1);
    auto plain = [](std::string_view part) {
        return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
               part.find('\\') == std::string_view::npos && part.find('\0') == std::string_view::npos;
    };
    return plain(bank) && plain(slug);
}

std::string joined(const std::vector<std::string>& problems) {
    std::string out;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i > 0) out += "; ";
        out += problems[i];
    }
    return out;
}

Result<statement::Statement> parsed(const fs::path& file) {
    return context(parsers::parse_pdf(file), "не разобран ({})");
}

std::string error_text(const std::error_code& error) { return error.message(); }

// Where the PDF is filed. A target that holds other bytes gives way to a name carrying the
// file's own hash, and further numbered names, so that filing never deletes a different file.
// The name is claimed by placing the file there, never over an existing file, so two imports
// at once can never pick the same name; a name that already holds these bytes is taken as it is.
struct Filed {
    fs::path path;
    Placement placement;
};

Result<Filed> claim_target(const fs::path& file, fs::path target, const std::string& sha) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return fail("папка счёта: {}", error_text(error));
    std::string stem = target.stem().string();
    for (std::size_t attempt = 0;; ++attempt) {
        if (same_file(file, target)) return Filed{target, Placement::in_place};
        if (TRY(context(sys::place_new(file, target), "файл не подшит в папку счёта: {}")))
            return Filed{target, Placement::moved};
        if (TRY(context(store::import::sha256_file(target), "подшитый файл не прочитан: {}")) == sha)
            return Filed{target, Placement::inbox_removed};
        std::string name = stem + "_" + sha.substr(0, kHashPrefix);
        if (attempt > 0) name += fmt::format("_{}", attempt + 1);
        target = target.parent_path() / (name + ".pdf");
    }
}

// The statement is stored: the inbox copy goes, the filed one stays. A copy already gone was
// taken by an import of the same file at the same time.
Status finish_filing(const fs::path& file, const Filed& filed) {
    std::error_code error;
    if (filed.placement == Placement::in_place) return {};
    fs::remove(file, error);
    if (error) return fail("не убран из входящих: {}", error_text(error));
    return {};
}

constexpr auto kNamed = R"sql(SELECT 1 FROM statement WHERE file_path = ?1)sql";

Result<bool> named_by_a_statement(const store::sqlite::Connection& db, const fs::path& file) {
    auto named = TRY(db.prepare(kNamed));
    TRY(named.bind_all(rel(file, paths::data_dir())));
    return named.step();
}

// The statement was not stored: only a file this import placed is taken back, and only while no
// stored statement names it (an import of the same bytes may have found it there and stored its
// row). The question and the removal share the write lock, so no such row is stored in between;
// without the lock the file stays, an extra copy rather than a row naming a missing file.
void undo_filing(const store::sqlite::Connection& db, const Filed& filed) {
    if (filed.placement != Placement::moved) return;
    auto transaction = store::sqlite::Transaction::write(db);
    if (!transaction) return;
    auto named = named_by_a_statement(db, filed.path);
    if (!named || *named) return;
    std::error_code ignored;
    fs::remove(filed.path, ignored);
}

// A statement that disagrees with its own totals is refused.
Status reconciled(const statement::Statement& statement) {
    if (auto problems = statement.reconcile(); !problems.empty())
        return fail("не сходится с итогами — {}", joined(problems));
    return {};
}

// Where the statement is filed under its account, once its contract and currency check out.
Result<fs::path> filing_target(const statement::Statement& statement, const registry::Registry& registry) {
    auto filed = target(statement, registry);
    if (!filed) return fail("счёт {} …{} не найден в справочнике", statement.bank, tail(statement.contract));
    const auto& folder = registry.accounts.at(statement.contract).folder;
    if (!is_account_folder(folder) || filed->parent_path() != paths::data_dir() / "statement" / folder)
        return fail("папка счёта не в форме банк/имя: {}", folder);
    if (auto number = accounts::classify(statement.contract); number && number->currency &&
                                                              *number->currency != statement.currency)
        return fail("валюта выписки {}, по номеру счёта {}", statement.currency, *number->currency);
    return *filed;
}

// Stores the statement inside the caller's write transaction and checks that the filed copy is
// still in place: an import that failed takes its copy back only under the write lock (above),
// so a row is never stored naming a file that is gone while this import removes its inbox copy.
Result<store::import::Stored> store_within(const statement::Statement& statement,
                                           const registry::Registry& registry, const store::sqlite::Connection& db,
                                           const std::string& sha, const Filed& filed) {
    auto stored = TRY(store::import::import_within(db, statement, registry, sha, rel(filed.path, paths::data_dir())));
    if (stored.status == store::import::Stored::Status::conflict)
        return fail(conflict_message(stored.conflicts));
    if (!fs::is_regular_file(filed.path))
        return fail("подшитый файл {} убран другим импортом, повторите импорт", rel(filed.path, paths::statements()));
    return stored;
}

Result<store::import::Stored> store_filed(const statement::Statement& statement,
                                          const registry::Registry& registry, const store::sqlite::Connection& db,
                                          const std::string& sha, const Filed& filed) {
    auto transaction = TRY(store::sqlite::Transaction::write(db));
    auto stored = TRY(store_within(statement, registry, db, sha, filed));
    TRY(transaction.commit());
    return stored;
}

Outcome outcome_of(const fs::path& file, const statement::Statement& statement, const registry::Registry& registry,
                   const Filed& filed, const store::import::Stored& stored) {
    Outcome outcome;
    outcome.file = file_name(file);
    outcome.placement = filed.placement;
    outcome.account = account_name(statement, registry);
    outcome.path = rel(filed.path, paths::statements());
    outcome.added = stored.added;
    outcome.replaced = stored.replaced;
    outcome.kept = stored.kept;
    outcome.snapshot = stored.snapshot;
    outcome.known = stored.status == store::import::Stored::Status::known;
    return outcome;
}

}  // namespace

std::string conflict_message(const std::vector<Date>& days) {
    std::string listed;
    for (std::size_t i = 0; i < days.size() && i < kConflictDays; ++i) {
        if (i > 0) listed += ", ";
        listed += date::dmy(days[i]);
    }
    return fmt::format("расходится с загруженными выписками в полных днях: {}", listed);
}

std::string tail(std::string_view text) { return parsers::common::tail(text, kTail); }

std::optional<fs::path> target(const statement::Statement& statement, const registry::Registry& registry) {
    auto found = registry.accounts.find(statement.contract);
    if (found == registry.accounts.end()) return std::nullopt;
    const auto& account = found->second;
    std::string name = fmt::format("{}_{}", date::ymd(statement.period_from),
                                   date::ymd(store::import::covered_to(statement)));
    std::size_t contracts = 0;
    for (const auto& [_, other] : registry.accounts) {
        if (other.folder == account.folder) ++contracts;
    }
    if (contracts >= 2) name += "_" + safe_name_part(tail(statement.contract));
    return paths::data_dir() / "statement" / account.folder / (name + ".pdf");
}

std::string account_name(const statement::Statement& statement, const registry::Registry& registry) {
    auto found = registry.accounts.find(statement.contract);
    if (found != registry.accounts.end()) return found->second.name;
    return fmt::format("{} …{} (нет в справочнике)", statement.bank, tail(statement.contract));
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    auto left = fs::canonical(a, error);
    if (error) return false;
    auto right = fs::canonical(b, error);
    if (error) return false;
    return left == right;
}

std::string rel(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
        if (p == path.end() || *p != *b) return lossy(path.native());
    }
    fs::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    return lossy(rest.native());
}

Result<Outcome> import_file(const fs::path& file, const registry::Registry& registry,
                            const store::sqlite::Connection& db) {
    auto statement = TRY(read_statement(file));
    TRY(reconciled(statement));
    auto destination = TRY(filing_target(statement, registry));
    auto sha = TRY(context(store::import::sha256_file(file), "выписка не прочитана: {}"));
    auto claimed = TRY(claim_target(file, destination, sha));
    auto stored = store_filed(statement, registry, db, sha, claimed);
    if (!stored) {
        undo_filing(db, claimed);
        return std::unexpected(stored.error());
    }
    TRY(finish_filing(file, claimed));
    return outcome_of(file, statement, registry, claimed, *stored);
}

// The registry is read after `file_contract` has run, inside the transaction, so the statement
// is filed under the account its contract has just joined.
Result<Outcome> adopt_file(const fs::path& file, const statement::Statement& statement,
                           const store::sqlite::Connection& db, const FileContract& file_contract) {
    TRY(reconciled(statement));
    auto sha = TRY(context(store::import::sha256_file(file), "выписка не прочитана: {}"));
    std::optional<registry::Registry> registry;
    std::optional<Filed> claimed;
    auto stored = [&]() -> Result<store::import::Stored> {
        auto transaction = TRY(store::sqlite::Transaction::write(db));
        TRY(file_contract(db));
        registry = TRY(store::registry::load(db));
        auto destination = TRY(filing_target(statement, *registry));
        claimed = TRY(claim_target(file, destination, sha));
        auto within = TRY(store_within(statement, *registry, db, sha, *claimed));
        TRY(transaction.commit());
        return within;
    }();
    if (!stored) {
        if (claimed) undo_filing(db, *claimed);
        return std::unexpected(stored.error());
    }
    TRY(finish_filing(file, *claimed));
    return outcome_of(file, statement, *registry, *claimed, *stored);
}

std::optional<UnknownContract> unknown_contract(const fs::path& file, const registry::Registry& registry) {
    auto statement = parsers::parse_pdf(file);
    if (!statement || registry.accounts.contains(statement->contract)) return std::nullopt;
    auto number = accounts::classify(statement->contract);
    return UnknownContract{
        .bank = statement->bank,
        .bank_name = parsers::bank_name(statement->bank),
        .tail = tail(statement->contract),
        .kind = number ? number->kind : "счёт",
        .currency = statement->currency,
        .period_from = date::ymd(statement->period_from),
        .period_to = date::ymd(store::import::covered_to(*statement)),
    };
}

Result<statement::Statement> read_statement(const fs::path& file) { return parsed(file); }

Result<std::pair<std::string, std::string>> contract_of(const fs::path& file) {
    auto statement = TRY(parsed(file));
    return std::pair{statement.bank, statement.contract};
}

}  // namespace vornelok::import
