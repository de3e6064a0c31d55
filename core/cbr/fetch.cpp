/*
 * Builds the addresses of the currency service, downloads them with curl as a child process, and
 * picks values out of the answers with regular expressions instead of an XML parser. codes() and
 * dynamic() each pair a download through get() with a parser that needs no network. Failures
 * travel back as error texts; only an answer without records is also reported on standard error.
 */
#include "core/cbr/fetch.hpp"

#include <algorithm>
#include <cstdio>

#include "core/regex.hpp"
#include "core/sys/console.hpp"
#include "core/sys/process.hpp"
#include "core/text.hpp"

namespace vornelok::cbr::fetch {
namespace {

// The trailing space matters: an <Item> without attributes has no id and is passed over.
constexpr std::string_view kItemStart = "<Item ";

const Regex& item_id() {
    // The anchor works because parse_codes() cuts each piece right behind "<Item ", so ID has to
    // be the first attribute.
    static const Regex re = Regex::constant(R"re(^ID="([^"]+)")re");
    return re;
}

const Regex& item_iso() {
    static const Regex re = Regex::constant(R"re(<ISO_Char_Code>([A-Z]{3})</ISO_Char_Code>)re");
    return re;
}

const Regex& record() {
    static const Regex re = Regex::constant(
        R"re(<Record Date="(\d\d\.\d\d\.\d{4})"[^>]*><Nominal>(\d+)</Nominal><Value>([\d,]+)</Value>)re");
    return re;
}

std::string base(const Site& site) { return site.origin() + "/scripts"; }

// The service's own date form: 05/03/2024.
std::string slashed(Date day) {
    return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(day.day()), static_cast<unsigned>(day.month()),
                       static_cast<int>(day.year()));
}

std::string group(const Captures& captures, size_t index) {
    auto match = captures.group(index);
    return match ? std::string(match->text) : std::string();
}

// Turns a record into roubles for one unit: value "12,3450" with nominal "10" becomes 12.3450,
// then 1.2345 after division and normalising.
Result<DayRate> read_record(const Captures& captures) {
    std::string day_text = group(captures, 1);
    auto day = date::parse_dmy(day_text);
    if (!day) return fail("курс ЦБ: дата {}: {}", day_text, day.error());
    auto nominal = Decimal::parse(group(captures, 2));
    if (!nominal) return fail("курс ЦБ: номинал: {}", nominal.error());
    std::string value_text = group(captures, 3);
    std::replace(value_text.begin(), value_text.end(), ',', '.');
    auto value = Decimal::parse(value_text);
    if (!value) return fail("курс ЦБ: значение: {}", value.error());
    // Checked before the division so that a zero nominal gets an error text of its own.
    if (nominal->is_zero()) return fail("курс ЦБ: нулевой номинал");
    auto rate = value->checked_div(*nominal);
    if (!rate) return fail("курс ЦБ: значение: {}", value_text);
    // Stored, a rate outside its domain would refuse every book read until the next answer.
    if (auto usable = store::within(*rate, kRates); !usable) return fail("курс ЦБ {}: {}", day_text, usable.error());
    return DayRate{*day, rate->normalize()};
}

}  // namespace

bool valid_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

Result<std::string> get(const Site& site, std::string_view address, std::optional<std::string_view> agent) {
    // With --fail an HTTP error status becomes a failed exit, so an error page is not returned as
    // data. The time limits keep a silent server from blocking the caller beyond 30 seconds.
    sys::Command curl{site.curl, {"-sS", "--fail", "--connect-timeout", "5", "--max-time", "30"}};
    if (agent) {
        curl.args.emplace_back("-A");
        curl.args.emplace_back(*agent);
    }
    curl.args.emplace_back(address);
    auto done = sys::run(curl);
    if (!done) return fail("{}: curl не запустился: {}", site.host, done.error());
    if (!done->exit.success()) return fail("{} недоступен: {}", site.host, text::trim(text::lossy(done->err)));
    return text::lossy(done->out);
}

std::vector<Code> parse_codes(std::string_view answer) {
    std::vector<Code> codes;
    size_t at = answer.find(kItemStart);
    while (at != std::string_view::npos) {
        size_t start = at + kItemStart.size();
        at = answer.find(kItemStart, start);
        // A piece ends where the next item starts, so an item lacking its code cannot borrow the
        // one of its neighbour. The last piece runs to the end of the answer.
        std::string_view piece = answer.substr(start, at == std::string_view::npos ? at : at - start);
        auto id = item_id().captures(piece);
        auto iso = item_iso().captures(piece);
        if (!id || !iso) continue;
        // Repeated codes are kept, and the id is not checked here; dynamic() refuses an unfit one.
        codes.push_back(Code{group(*iso, 1), std::string(text::trim(group(*id, 1)))});
    }
    return codes;
}

Result<std::vector<Code>> codes(const Site& site) {
    std::string answer = TRY(get(site, base(site) + "/XML_valFull.asp"));
    auto list = parse_codes(answer);
    // A page of another kind parses to an empty list, so emptiness is the sign of a wrong answer.
    if (list.empty()) return fail("{}: справочник валют пуст или в другом формате", site.host);
    return list;
}

Result<std::vector<DayRate>> parse_dynamic(std::string_view answer) {
    std::vector<DayRate> series;
    // The first bad record ends the parse with its error and drops those already read. The order
    // of the answer is kept, without sorting.
    for (const auto& captures : record().captures_all(answer)) series.push_back(TRY(read_record(captures)));
    return series;
}

Result<std::vector<DayRate>> dynamic(const Site& site, std::string_view id, Date from, Date to) {
    // Has to come before the address is built, since the id goes into it unescaped.
    if (!valid_id(id)) return fail("курс ЦБ: недопустимый код валюты {}", text::quote(id));
    std::string address = fmt::format("{}/XML_dynamic.asp?date_req1={}&date_req2={}&VAL_NM_RQ={}", base(site),
                                      slashed(from), slashed(to), id);
    std::string answer = TRY(get(site, address));
    auto series = TRY(parse_dynamic(answer));
    // An empty series is a valid answer, but from a non-empty page it may mean the format changed.
    if (series.empty() && !text::trim(answer).empty())
        sys::to_stderr(fmt::format("курс ЦБ: в ответе {} для {} нет ни одной записи курса\n", site.host, id));
    return series;
}

}  // namespace vornelok::cbr::fetch
