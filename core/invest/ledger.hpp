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

// Why a broker operation that would make a ledger row is left out of the ledger.
enum class Reason {
    unread,     // the broker's payment does not read (it counts as zero)
    too_large,  // the row's kopecks leave the ledger's 64 bits
    balance,    // the account's balance after the row would
};

// A row the posting leaves out: the broker tables keep the operation as it came.
struct LeftOut {
    std::string id;
    Date day;
    std::string description;  // as its row would read
    Decimal payment;
    Reason reason;

    bool operator==(const LeftOut&) const = default;
};

// The statement of one broker account, the source text that identifies it and the rows left out.
struct Posting {
    statement::Statement statement;
    std::string source;  // "t-invest:" and the SHA-256 of the posted rows
    std::vector<LeftOut> left_out;
};

// What the posting of one broker account puts into the ledger and what it leaves out.
struct AccountRows {
    std::string id = {};
    std::string name = {};
    std::optional<std::string> folder = {};  // the linked ledger account
    std::size_t posted = 0;
    std::vector<LeftOut> left_out = {};

    bool operator==(const AccountRows&) const = default;
};

struct Posted {
    std::size_t accounts = 0;  // whose statement was imported
    std::vector<AccountRows> rows = {};

    bool operator==(const Posted&) const = default;
};

// Posts every broker account that has stored operations; the rows whose payment did not read are
// named among the rows left out.
Result<Posted> post(const store::sqlite::Connection& db, Date today);

// What the last posting left out, from the broker tables alone (read-only): the accounts with
// rows past the ledger's range or whose payment did not read.
Result<std::vector<AccountRows>> unposted(const store::sqlite::Connection& db);

// "11.01.2026 Покупка Облигация × 10 на -9223372046078147844.854775808 ₽ (сумма больше, чем вмещает учёт)".
std::string left_out_text(const LeftOut& row);
// "{account}: операции брокера не вошли в учёт — {n} из {m}: " and the first rows, then how many
// more; the account by its name, or by its id when it has none.
std::string left_out_summary(const AccountRows& account);

// The ledger folder of a broker account, creating its account and contract when missing.
Result<std::string> ensure_account(const store::sqlite::Connection& db, const std::string& id,
                                   const std::string& name);

// "{prefix} {name}", or the prefix alone for an empty name.
std::string describe(std::string_view name, std::string_view prefix);

// The statement of the account's operations; none when no executed rouble operation with a
// payment is left. A row the ledger cannot hold in 64-bit kopecks, alone or in the balance after
// it, is left out and named in `left_out`.
std::optional<Posting> posting(const std::string& account, const std::vector<model::Operation>& operations,
                               const Names& names, Date today);

// Only a statement stored anew is a posting; a known source or a conflict is refused.
Status accepted(const store::import::Stored& stored, std::string_view account);

}  // namespace vornelok::invest::ledger
