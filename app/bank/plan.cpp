/*
 * Turns the stored statements of one bank into download jobs. Each contract's newest statement row
 * is matched with the registry, its stored PDF is parsed again for the bank's own number, and its
 * covered date sets where the new period starts. A contract whose number cannot be had becomes a
 * text in `skipped`, while a database or date error ends the whole plan. The same rows and PDFs
 * also yield the set of numbers already known.
 */
#include "app/bank/plan.hpp"

#include <algorithm>

#include "core/parsers.hpp"
#include "core/paths.hpp"
#include "core/store.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"

namespace vornelok::bank::plan {
namespace {

// The newest statement of each contract: the latest last covered day, then the highest id.
constexpr auto kLatest = R"sql(SELECT s.contract, s.account, s.covered_to, s.file_path FROM statement s JOIN account a ON a.folder = s.account WHERE a.bank = ?1 AND s.id = (SELECT id FROM statement WHERE contract = s.contract ORDER BY covered_to DESC, id DESC LIMIT 1) ORDER BY s.account)sql";

// Failures of the plan query answer SQLite's own text, unwrapped.
constexpr std::string_view kOwnText = "{}";

// The pointer leads into the registry's own map, so it must not outlive that registry; null means
// the contract is not registered.
const registry::Account* account_of(const registry::Registry& registry, const std::string& contract) {
    auto found = registry.accounts.find(contract);
    return found == registry.accounts.end() ? nullptr : &found->second;
}

}  // namespace

nlohmann::ordered_json to_json(const Job& job) {
    return nlohmann::ordered_json{{"account", job.account}, {"name", job.name}, {"from", job.from}, {"to", job.to}};
}

Result<std::vector<Latest>> latest(const store::sqlite::Connection& db, std::string_view bank) {
    auto query = TRY(db.prepare(kLatest, kOwnText));
    TRY(query.bind_all(bank));
    std::vector<Latest> rows;
    while (TRY(query.step())) {
        // The column numbers follow the SELECT order in `kLatest`, so the two must change
        // together.
        rows.push_back(Latest{TRY(query.text(0)), TRY(query.text(1)), TRY(query.text(2)), TRY(query.optional_text(3))});
    }
    return rows;
}

Result<std::optional<std::string>> bank_id(const std::filesystem::path& stored) {
    auto statement = TRY(parsers::parse_pdf(paths::data_dir() / stored));
    // An empty number counts as absent, which leaves callers three outcomes: a number, nothing, or
    // the parser's error.
    if (!statement.bank_id || statement.bank_id->empty()) return std::nullopt;
    return statement.bank_id;
}

Result<Plan> plan(const store::sqlite::Connection& db, const registry::Registry& registry, std::string_view bank,
                  Date today) {
    Plan found;
    for (const auto& row : TRY(latest(db, bank))) {
        const auto* account = account_of(registry, row.contract);
        // Unregistered and archived contracts drop out without a text in `skipped`.
        if (account == nullptr || account->archived) continue;
        const auto& name = account->name;
        if (!row.file_path) {
            found.skipped.push_back(fmt::format("{}: нет файла последней выписки", name));
            continue;
        }
        auto id = bank_id(*row.file_path);
        if (!id) {
            found.skipped.push_back(fmt::format("{}: последняя выписка не прочитана ({})", name, id.error()));
            continue;
        }
        if (!*id) {
            found.skipped.push_back(fmt::format("{}: в выписке нет номера договора", name));
            continue;
        }
        Date covered = TRY(store::parse_iso(row.covered_to));
        // A covered day after today is pulled back so that `from` never passes `to`: covered
        // 2024-05-10 with today 2024-05-08 gives 2024-05-08 for both.
        auto from = std::min(std::chrono::sys_days(today), std::chrono::sys_days(covered));
        found.jobs.push_back(Job{row.account, name, **id, store::iso(Date(from)), store::iso(today)});
    }
    return found;
}

Result<std::set<std::string>> known_ids(const store::sqlite::Connection& db, std::string_view bank) {
    std::set<std::string> ids;
    for (const auto& row : TRY(latest(db, bank))) {
        if (!row.file_path) continue;
        // Unreadable PDFs and absent numbers are passed over here, so the set may hold fewer
        // entries than there are contracts.
        if (auto id = bank_id(*row.file_path); id && *id) ids.insert(**id);
    }
    return ids;
}

}  // namespace vornelok::bank::plan

namespace vornelok::bank {

Result<plan::Plan> load_plan(const Bank& bank, Date today) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    auto registry = TRY(store::registry::load(db));
    return plan::plan(db, registry, bank.id, today);
}

}  // namespace vornelok::bank
