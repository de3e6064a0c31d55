// The client of the broker's public REST API: one abstract transport operation, its production
// form that runs curl once per request, and the six requests that build the JSON bodies, page or
// window through the broker's data and hand each answer to the model and bond readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"
#include "core/result.hpp"

namespace vornelok::invest::api {

// Scheme, host and path of every method's address; the method follows after a full stop.
inline constexpr std::string_view kBase = "https://invest-public-api.tbank.ru/rest/tinkoff.public.invest.api.contract.v1";

class Api {
public:
    virtual ~Api() = default;
    // (method "Service/Method", JSON object body) → the broker's answer or an error text.
    virtual Result<nlohmann::json> call(std::string_view method, const nlohmann::json& body) = 0;
};

// Where the broker is and which program reaches it; tests point both at fakes.
struct Endpoint {
    std::string base{kBase};
    std::string curl = "/usr/bin/curl";
};

// Runs curl once per call. The token reaches curl only on its standard input, as a header line.
class Curl final : public Api {
public:
    explicit Curl(std::string token, Endpoint endpoint = {})
        : token_(std::move(token)), endpoint_(std::move(endpoint)) {}
    Result<nlohmann::json> call(std::string_view method, const nlohmann::json& body) override;

private:
    std::string token_;
    Endpoint endpoint_;
};

// The argument vector of one call, after the program name: no secret is in it.
std::vector<std::string> curl_args(std::string_view body, std::string_view address);
// Curl's output: the body and the status code that "-w" appended after the last line feed.
Result<nlohmann::json> answer(std::string_view method, std::string_view output);

using Close = std::pair<Date, Decimal>;
using Bond = std::tuple<bond::BondInfo, std::vector<bond::Coupon>, std::vector<bond::Event>>;

Result<std::vector<model::Account>> accounts(Api& api);
Result<std::vector<model::Operation>> operations(Api& api, const std::string& account, wire::Instant from,
                                                 wire::Instant to);
Result<model::Portfolio> portfolio(Api& api, const std::string& account);
Result<std::optional<model::Instrument>> instrument(Api& api, const std::string& uid);
Result<std::optional<Bond>> bond(Api& api, const std::string& uid);
// Daily closes of `first`..`last`, in windows of at most 365 days.
Result<std::vector<Close>> closes(Api& api, const std::string& uid, Date first, Date last);

}  // namespace vornelok::invest::api
