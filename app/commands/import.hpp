// The inbox import: every statement file that enters the application is written into the inbox
// under a free name and imported from there, so a failed file waits in the inbox and the user's
// own copy is never moved. One `ImportReply` answers for one file; nothing here fails as a whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/args.hpp"
#include "app/state.hpp"
#include "core/import.hpp"

namespace vornelok::commands::import {

struct ImportReply {
    std::string file;  // the label shown to the user, as the caller gave it
    bool ok = false;
    std::string message;
    std::optional<std::string> account;
    std::uint64_t added = 0;
    std::uint64_t replaced = 0;
    bool known = false;
    std::optional<std::string> snapshot;  // "%Y-%m-%d"
    std::optional<std::string> inbox;     // the inbox name of a file left waiting
    std::optional<vornelok::import::UnknownContract> unknown;
};

nlohmann::ordered_json to_json(const ImportReply& reply);
nlohmann::ordered_json to_json(const vornelok::import::UnknownContract& unknown);

// Empties whatever the caller caches from the database; run after every import attempt.
using Invalidate = std::function<void()>;

// The command "import_pdf": the file as the interface read it, labelled with its name. A file
// beyond the bytes limit is refused with nothing written.
ImportReply import_pdf(state::AppState& state, std::string_view name, const args::Bytes& data);

// Writes the bytes into the inbox under a free name derived from `name` and imports them. A name
// holding a NUL, or whose last component is "." or "..", is refused with nothing written.
ImportReply import_bytes(const Invalidate& invalidate, std::string_view label, std::string_view name,
                         std::span<const unsigned char> bytes);

// The command "adopt_pdf": files the contract of a statement waiting in the inbox, under the
// account `folder` or, without one, a new account called `name`, and imports the file, both in
// one write transaction: a failure leaves the registry as it was and the file in the inbox. A
// contract already filed where the call asks is left as it is, so the call can be repeated; one
// filed elsewhere refuses it. A name holding a NUL, or "." or "..", is no file of the inbox.
ImportReply adopt_pdf(state::AppState& state, std::string_view inbox, const std::optional<std::string>& folder,
                      std::string_view name);

// Imports one file that lies in the inbox.
ImportReply import_inbox(const Invalidate& invalidate, std::string_view label, const std::filesystem::path& file);

// The inbox path for `name` that nothing occupies yet: "name.pdf", then "name (2).pdf", …
std::filesystem::path free_inbox_name(const std::filesystem::path& inbox, std::string_view name);

}  // namespace vornelok::commands::import
