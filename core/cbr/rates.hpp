// Bank of Russia daily rates: the `cbr_rate` table in memory (roubles for one unit of a currency
// on the days the Bank published a rate) and the synchronisation that downloads the missing days
// for every currency met in stored statements. Only `sync` touches the network.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cbr/fetch.hpp"
#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::cbr {

// A rate together with the day it was published for; `day` is absent for the rouble itself.
struct DatedRate {
    Decimal rate;
    std::optional<Date> day;
};

// A snapshot of `cbr_rate`, read-only after `load` and safe to share between readers.
class CbrRates {
public:
    using Series = std::map<Date, Decimal>;

    // An empty map when the table does not exist.
    static Result<CbrRates> load(const store::sqlite::Connection& db);

    // Roubles for one unit on `day`: "RUB" is always 1; another currency takes the rate of its
    // latest stored day on or before `day` (weekends take Friday's), exactly as stored.
    std::optional<Decimal> on(std::string_view currency, Date day) const;
    // The same lookup, also telling which day's rate it used.
    std::optional<DatedRate> dated_on(std::string_view currency, Date day) const;
    std::optional<Date> last_day(std::string_view currency) const;

private:
    std::map<std::string, Series, std::less<>> rates_;
};

// The outcome of synchronising one currency.
struct Synced {
    std::string currency;
    std::uint64_t changed = 0;  // rows inserted or whose rate changed
    // The last day of the answer's series, or, for an empty answer, the last day stored before.
    std::optional<Date> last;

    bool operator==(const Synced&) const = default;
};

// Downloads and stores the rates of every non-rouble statement currency up to `today` + 1, one
// transaction per currency so that finished currencies stay stored after a later failure.
// A download or storage failure stops at once. A currency the Bank does not list (or lists under
// an id unfit for an address) is skipped and the others go on; its error is answered at the end.
Result<std::vector<Synced>> sync(const store::sqlite::Connection& db, Date today, const fetch::Site& site = {});

// The same synchronisation, telling both what it stored before stopping and why it stopped, so
// that a caller can still act on the currencies that changed.
struct SyncReport {
    std::vector<Synced> synced;         // the currencies stored, in order
    std::optional<std::string> error;   // the error `sync` answers, when there is one
};
SyncReport sync_all(const store::sqlite::Connection& db, Date today, const fetch::Site& site = {});

}  // namespace vornelok::cbr
