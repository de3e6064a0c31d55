// Downloads from the Bank of Russia site through /usr/bin/curl, and the readers of its two
// exchange-rate answers: the currency list (ISO code → the service's own id) and the daily
// series of one currency. Only ASCII tags and digits of the answers are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store.hpp"

namespace vornelok::cbr::fetch {

// Where the site is and which program reaches it. The host (with a port when it has one) also
// begins every download error text. Tests point both at fakes.
struct Site {
    std::string scheme = "https";
    std::string host = "www.cbr.ru";
    std::string curl = "/usr/bin/curl";

    std::string origin() const { return scheme + "://" + host; }
};

struct Code {
    std::string iso;  // "USD"
    std::string id;   // the service's id, "R01235"

    bool operator==(const Code&) const = default;
};

// The domain of a rate: roubles for one unit are more than zero; a quotient of the Bank's value
// by its nominal may take every place the decimal holds; past 10¹⁸ no rouble value of a book lies.
inline constexpr store::Domain kRates{Decimal::kMaxScale, *Decimal::from_parts(1, Decimal::kMaxScale),
                                      Decimal(1'000'000'000'000'000'000), "курс не больше нуля"};

struct DayRate {
    Date day;
    Decimal rate;  // roubles for one unit: the value divided by its nominal

    bool operator==(const DayRate&) const = default;
};

// The body of the answer at `address`. `agent` is sent as the User-Agent when given.
Result<std::string> get(const Site& site, std::string_view address,
                        std::optional<std::string_view> agent = std::nullopt);

Result<std::vector<Code>> codes(const Site& site);
Result<std::vector<DayRate>> dynamic(const Site& site, std::string_view id, Date from, Date to);

std::vector<Code> parse_codes(std::string_view answer);
Result<std::vector<DayRate>> parse_dynamic(std::string_view answer);

// A service id may go into an address only when it is ASCII letters and digits: curl would
// read brackets and braces in an address as patterns.
bool valid_id(std::string_view id);

}  // namespace vornelok::cbr::fetch
