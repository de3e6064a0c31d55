#include "app/commands/import.hpp"

#include <system_error>

#include "app/commands/reply.hpp"
#include "core/file_name.hpp"
#include "core/paths.hpp"
#include "core/store/registry.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/schema.hpp"
#include "core/sys/file.hpp"
#include "core/text.hpp"

namespace vornelok::commands::import {

namespace fs = std::filesystem;
namespace pipeline = vornelok::import;

namespace {

constexpr std::string_view kPdf = ".pdf";

ImportReply refused(std::string_view label, std::string message) {
    ImportReply reply;
    reply.file = std::string(label);
    reply.message = std::move(message);
    return reply;
}

}  // namespace

nlohmann::ordered_json to_json(const pipeline::UnknownContract& unknown) {
    return nlohmann::ordered_json{
        {"bank", unknown.bank},       {"bank_name", unknown.bank_name},     {"tail", unknown.tail},
        {"kind", unknown.kind},       {"currency", unknown.currency},       {"period_from", unknown.period_from},
        {"period_to", unknown.period_to},
    };
}

nlohmann::ordered_json to_json(const ImportReply& reply) {
    return nlohmann::ordered_json{
        {"file", reply.file},
        {"ok", reply.ok},
        {"message", reply.message},
        {"account", reply.account},
        {"added", reply.added},
        {"replaced", reply.replaced},
        {"known", reply.known},
        {"snapshot", reply.snapshot},
        {"inbox", reply.inbox},
        {"unknown", reply.unknown ? to_json(*reply.unknown) : nlohmann::ordered_json(nullptr)},
    };
}

fs::path free_inbox_name(const fs::path& inbox, std::string_view name) {
    std::error_code error;
    auto target = inbox / name;
    auto stem = name.substr(0, name.size() - kPdf.size());
    for (std::size_t n = 2; fs::exists(fs::symlink_status(target, error)); ++n) {
        target = inbox / fmt::format("{} ({}).pdf", stem, n);
    }
    return target;
}

ImportReply import_pdf(state::AppState& state, std::string_view name, const args::Bytes& data) {
    if (data.over_limit) return refused(name, "файл слишком большой");
    return import_bytes([&state] { state.invalidate(); }, name, name, data.data);
}

namespace {

// The first free inbox name; a name that another import took a moment ago is passed over.
Result<fs::path> write_inbox(const fs::path& inbox, std::string_view name, std::span<const unsigned char> bytes) {
    for (;;) {
        auto target = free_inbox_name(inbox, name);
        if (TRY(sys::write_new(target, bytes))) return target;
    }
}

// A name the system would take for another one: a NUL ends the name there, "." and ".." are
// folders. A name given with folders keeps only its last component, so "/" never reaches a file.
bool misleading_name(std::string_view argument, std::string_view base) {
    return argument.find('\0') != std::string_view::npos || base == "." || base == "..";
}

}  // namespace

ImportReply import_bytes(const Invalidate& invalidate, std::string_view label, std::string_view name,
                         std::span<const unsigned char> bytes) {
    auto base = file_name(fs::path(std::string(name)));
    if (misleading_name(name, base)) return refused(label, fmt::format("недопустимое имя файла: {}", name));
    std::error_code error;
    auto inbox = paths::inbox();
    fs::create_directories(inbox, error);
    if (error) return refused(label, fmt::format("папка входящих: {}", error.message()));
    if (base.size() <= kPdf.size() || !text::lower(base).ends_with(kPdf)) return refused(label, "нужен PDF-файл");
    auto target = write_inbox(inbox, base, bytes);
    if (!target) return refused(label, fmt::format("не записан во входящие: {}", target.error()));
    return import_inbox(invalidate, label, *target);
}

namespace {

// An answer for the file that stays in the inbox under `base`.
ImportReply waiting(std::string_view base, std::string message) {
    ImportReply reply = refused(base, std::move(message));
    reply.inbox = std::string(base);
    return reply;
}

ImportReply stored(std::string_view label, const pipeline::Outcome& outcome) {
    ImportReply reply;
    reply.file = std::string(label);
    reply.ok = true;
    reply.message = fmt::format(fmt::runtime(outcome.known ? "уже в базе → {}" : "→ {}"), outcome.path);
    reply.account = outcome.account;
    reply.added = outcome.added;
    reply.replaced = outcome.replaced;
    reply.known = outcome.known;
    if (outcome.snapshot) reply.snapshot = date::ymd(*outcome.snapshot);
    return reply;
}

// Files the statement's contract under `folder`, or under a new account called `name`. A
// contract filed before (an earlier adoption, or one at the same moment) stays as it is when it
// went where this call asks it to go, and refuses the call otherwise.
Status file_contract(const store::sqlite::Connection& db, const statement::Statement& statement,
                     const std::optional<std::string>& folder, std::string_view name) {
    auto registry = TRY(store::registry::load(db));
    auto filed = registry.accounts.find(statement.contract);
    if (filed == registry.accounts.end()) {
        TRY(store::registry::apply_within(
            db, store::registry::AddContract{statement.bank, statement.contract, folder, std::string(name)}));
        return {};
    }
    const auto& account = filed->second;
    bool asked = folder ? *folder == account.folder : text::trim(name) == account.name;
    if (!asked) return fail("договор уже в справочнике: счёт {}", account.folder);
    return {};
}

}  // namespace

ImportReply adopt_pdf(state::AppState& state, std::string_view inbox, const std::optional<std::string>& folder,
                      std::string_view name) {
    // Only a name inside the inbox is taken: folders in the argument never lead elsewhere.
    auto base = file_name(fs::path(std::string(inbox)));
    auto file = paths::inbox() / base;
    auto present = [&file] {
        std::error_code error;
        return fs::is_regular_file(file, error);
    };
    auto gone = [&] { return refused(inbox, "файла нет во входящих"); };
    if (base.empty() || misleading_name(inbox, base) || !present()) return gone();

    // Another adoption of the same file may take it away at any step: its loss is answered as such.
    auto statement = pipeline::read_statement(file);
    if (!statement) return present() ? waiting(base, statement.error()) : gone();
    auto db = store::schema::connect(paths::database());
    if (!db) return waiting(base, db.error());
    std::optional<std::string> refusal;
    auto outcome = pipeline::adopt_file(file, *statement, *db, [&](const store::sqlite::Connection& tx) -> Status {
        auto filed = file_contract(tx, *statement, folder, name);
        if (!filed) refusal = filed.error();
        return filed;
    });
    if (refusal) return waiting(base, std::move(*refusal));
    state.invalidate();
    if (outcome) return stored(base, *outcome);
    if (!present()) return gone();
    return waiting(base, fmt::format("оставлен во входящих: {}", outcome.error()));
}

ImportReply import_inbox(const Invalidate& invalidate, std::string_view label, const fs::path& file) {
    auto db = store::schema::connect(paths::database());
    if (!db) {
        invalidate();
        return refused(label, db.error());
    }
    auto registry = store::registry::load(*db);
    if (!registry) {
        invalidate();
        return refused(label, registry.error());
    }
    // An amount past the decimal's range refuses the file; its transaction is rolled back.
    auto outcome = answered([&] { return pipeline::import_file(file, *registry, *db); });
    std::optional<pipeline::UnknownContract> unknown;
    if (!outcome) {
        using Found = Result<std::optional<pipeline::UnknownContract>>;
        unknown = answered([&]() -> Found { return pipeline::unknown_contract(file, *registry); }).value_or(std::nullopt);
    }
    invalidate();

    if (outcome) return stored(label, *outcome);
    auto inbox_name = file_name(file);
    ImportReply reply = refused(label, unknown ? std::string("договора нет в справочнике")
                                               : fmt::format("оставлен во входящих: {}", outcome.error()));
    reply.inbox = inbox_name;
    reply.unknown = std::move(unknown);
    return reply;
}

}  // namespace vornelok::commands::import
