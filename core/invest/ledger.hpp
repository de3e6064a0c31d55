// Posting broker operations into the ledger: each broker account's executed rouble operations
// become one statement of bank "t-invest" whose contract number is the broker account id, and
// replace whatever earlier postings stored for that contract. The removal and the import commit
// together, so a refused posting leaves the previous one in place. A contract numbered like the
// broker account that belongs to another bank is never touched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/date.hpp"
#include "core/invest/model.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"
#include "core/store/import.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::invest::ledger {

// Instrument names by uid, as the instrument table holds them.
using Names = std::unordered_map<std::string, std::string>;

// The statement of one broker account and the source text that identifies it.
struct Posting {
    statement::Statement statement;
    std::string source;  // "t-invest:" and the SHA-256 of the posted rows
};

// Posts every broker account that has stored operations; answers how many were imported.
Result<std::size_t> post(const store::sqlite::Connection& db, Date today);

// The ledger folder of a broker account, creating its account and contract when missing.
Result<std::string> ensure_account(const store::sqlite::Connection& db, const std::string& id,
                                   const std::string& name);

// "{prefix} {name}", or the prefix alone for an empty name.
std::string describe(std::string_view name, std::string_view prefix);

// The statement of the account's operations; none when no executed rouble operation with a
// payment is left. A row the ledger cannot hold in 64-bit kopecks, alone or in the balance after
// it, is left out.
std::optional<Posting> posting(const std::string& account, const std::vector<model::Operation>& operations,
                               const Names& names, Date today);

// Only a statement stored anew is a posting; a known source or a conflict is refused.
Status accepted(const store::import::Stored& stored, std::string_view account);

}  // namespace vornelok::invest::ledger
