// The balances entered for one account, newest first, each beside what the statements say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::snapshots {

struct SnapshotView {
    std::string day = {};
    std::string amount = {};
    std::string note = {};
    bool from_statement = false;
    std::optional<std::string> statements = {};  // the statements' balance of the day
    std::optional<std::string> mismatch = {};    // amount − statements; null when equal or unknown
};

Result<std::vector<SnapshotView>> snapshots(const store::sqlite::Connection& db, std::string_view account);

void to_json(Json& out, const SnapshotView& v);

}  // namespace vornelok::view::snapshots
