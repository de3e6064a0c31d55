/*
 * Turns each request for broker data into a JSON body, sends it through the Api interface and
 * hands the reply to the readers in model and bond. Curl is the transport: it runs the program,
 * then answer() splits the output into body and status and maps failures to texts. The request
 * functions share no state; where one needs several calls, the first error ends it and nothing
 * gathered so far is returned.
 */
#include "core/invest/api.hpp"

#include <chrono>

#include "core/store.hpp"
#include "core/sys/process.hpp"
#include "core/text.hpp"

namespace vornelok::invest::api {
namespace {

using nlohmann::json;

constexpr int kPageLimit = 1000;
constexpr int kWindowDays = 365;

// Takes the first of the two fields that is a string, so a numeric "message" falls through to
// "description". A null body, left by text that did not parse, ends at the fixed words.
std::string description(const json& body) {
    const json& message = model::read::field(body, "message");
    if (message.is_string()) return message.get<std::string>();
    const json& text = model::read::field(body, "description");
    if (text.is_string()) return text.get<std::string>();
    return "нет описания";
}

json by_uid(const std::string& uid) { return json{{"id", uid}, {"idType", "INSTRUMENT_ID_TYPE_UID"}}; }

json schedule(const std::string& uid) {
    return json{{"from", "2000-01-01T00:00:00Z"}, {"instrumentId", uid}, {"to", "2100-01-01T00:00:00Z"}};
}

Date plus_days(Date day, int days) { return Date{std::chrono::sys_days(day) + std::chrono::days(days)}; }

}  // namespace

// "-w" puts the status on a line of its own after the body, where answer() looks for it. There is
// no "-f", so an HTTP error still ends curl normally and its body can be quoted.
std::vector<std::string> curl_args(std::string_view body, std::string_view address) {
    // "-q" first: no curl configuration file may add options ("verbose" would echo the header).
    return {"-q", "-sS", "--connect-timeout", "5", "--max-time", "60", "-X", "POST", "-H",
            "Content-Type: application/json", "-H", "@-", "-w", "\n%{http_code}", "--data-binary",
            std::string(body), std::string(address)};
}

Result<json> answer(std::string_view method, std::string_view output) {
    std::string decoded = text::lossy(output);
    std::string_view whole = decoded;
    // The last line feed, because the body may hold its own. With none, the whole output is body
    // and the status stays empty, which ends in the general failure below.
    size_t cut = whole.rfind('\n');
    std::string_view body = cut == std::string_view::npos ? whole : whole.substr(0, cut);
    std::string_view status = cut == std::string_view::npos ? std::string_view() : whole.substr(cut + 1);
    json parsed = json::parse(body, nullptr, false);
    // Null stands for text that did not parse, so a 200 with such a body succeeds with null and
    // the readers decide.
    if (parsed.is_discarded()) parsed = nullptr;
    if (status == "200") return parsed;
    if (status == "401" || status == "403")
        return fail("Т-Инвестиции: токен не подходит ({}: {}) — выпустите новый токен «только чтение»", status,
                    description(parsed));
    return fail("Т-Инвестиции: {}: {} {}", method, status, description(parsed));
}

Result<json> Curl::call(std::string_view method, const json& body) {
    std::string address = endpoint_.base + "." + std::string(method);
    // The replace handler substitutes invalid UTF-8 bytes; the default one would throw.
    sys::Command curl{endpoint_.curl, curl_args(body.dump(-1, ' ', false, json::error_handler_t::replace), address)};
    std::string header = "Authorization: Bearer " + token_ + "\n";
    auto done = sys::attempt(curl, header);
    // A program that did not start is told apart from other failures of the run. A nonzero exit
    // comes last and is reported in curl's own words from standard error.
    if (!done && !done.error().started) return fail("Т-Инвестиции: curl не запустился: {}", done.error().text);
    if (!done) return fail("Т-Инвестиции: {}", done.error().text);
    if (!done->exit.success()) return fail("Т-Инвестиции недоступны: {}", text::trim(text::lossy(done->err)));
    return answer(method, done->out);
}

Result<std::vector<model::Account>> accounts(Api& api) {
    json answer = TRY(api.call("UsersService/GetAccounts", json::object()));
    return model::accounts(answer);
}

Result<std::vector<model::Operation>> operations(Api& api, const std::string& account, wire::Instant from,
                                                 wire::Instant to) {
    std::vector<model::Operation> all;
    std::optional<std::string> cursor;
    for (;;) {
        json body{{"accountId", account}, {"from", wire::time_text(from)}, {"limit", kPageLimit},
                  {"to", wire::time_text(to)}, {"withoutTrades", true}};
        if (cursor) body["cursor"] = *cursor;
        json page = TRY(api.call("OperationsService/GetOperationsByCursor", body));
        model::Page read = TRY(model::operations(page));
        std::ranges::move(read.operations, std::back_inserter(all));
        // A cursor equal to the one just sent would fetch the same page for ever, so it ends the
        // paging; that page's operations are already in.
        if (!read.cursor || read.cursor == cursor) return all;
        cursor = std::move(read.cursor);
    }
}

Result<model::Portfolio> portfolio(Api& api, const std::string& account) {
    json answer = TRY(api.call("OperationsService/GetPortfolio", json{{"accountId", account}, {"currency", "RUB"}}));
    return model::portfolio(answer);
}

Result<std::optional<model::Instrument>> instrument(Api& api, const std::string& uid) {
    json body = by_uid(uid);
    json first = TRY(api.call("InstrumentsService/GetInstrumentBy", body));
    auto found = model::instrument(first);
    if (!found || found->kind != "bond") return found;
    json second = TRY(api.call("InstrumentsService/BondBy", body));
    // The second answer wins even where it is empty: a missing maturity there clears the one read
    // first. If it holds no instrument, the first values stay.
    if (auto as_bond = model::instrument(second)) {
        found->nominal = as_bond->nominal;
        found->maturity = as_bond->maturity;
    }
    return found;
}

Result<std::optional<Bond>> bond(Api& api, const std::string& uid) {
    json facts = TRY(api.call("InstrumentsService/BondBy", by_uid(uid)));
    auto info = bond::info(facts);
    // An unknown bond is no error and costs no further requests.
    if (!info) return std::nullopt;
    json coupons = TRY(api.call("InstrumentsService/GetBondCoupons", schedule(uid)));
    json maturity_body = schedule(uid), call_body = schedule(uid);
    maturity_body["type"] = "EVENT_TYPE_MTY";
    call_body["type"] = "EVENT_TYPE_CALL";
    json maturities = TRY(api.call("InstrumentsService/GetBondEvents", maturity_body));
    json calls = TRY(api.call("InstrumentsService/GetBondEvents", call_body));
    auto events = bond::events(maturities, uid);
    std::ranges::move(bond::events(calls, uid), std::back_inserter(events));
    return Bond{std::move(*info), bond::coupons(coupons, uid), std::move(events)};
}

Result<std::vector<Close>> closes(Api& api, const std::string& uid, Date first, Date last) {
    std::vector<Close> all;
    // A window covers its start and the 364 days after it: 2023-01-01 to 2024-12-30 splits into
    // 2023-01-01..2023-12-31 and 2024-01-01..2024-12-30. The body sets `from` to the window's end
    // and the step adds one day, so no day is asked for twice. With `first` after `last` nothing
    // is requested.
    for (Date from = first; from <= last; from = plus_days(from, 1)) {
        Date to = std::min(last, plus_days(from, kWindowDays - 1));
        json body{{"from", store::iso(from) + "T00:00:00Z"}, {"instrumentId", uid},
                  {"interval", "CANDLE_INTERVAL_DAY"}, {"to", store::iso(to) + "T23:59:59Z"}};
        json answer = TRY(api.call("MarketDataService/GetCandles", body));
        const json& candles = model::read::field(answer, "candles");
        if (candles.is_array()) {
            for (const json& candle : candles) {
                const json& time = model::read::field(candle, "time");
                if (!time.is_string()) continue;
                auto instant = wire::parse_time(time.get_ref<const std::string&>());
                auto close = wire::decimal(model::read::field(candle, "close"));
                if (!instant || !close) continue;
                // The date is Moscow's, not UTC's: a candle at 21:30Z belongs to the next day.
                all.emplace_back(wire::moscow_day(*instant), *close);
            }
        }
        from = to;
    }
    return all;
}

}  // namespace vornelok::invest::api
