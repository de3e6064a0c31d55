/*
 * Turns a computed tax year into the texts and numbers the interface shows, then into JSON.
 * `tax_year` gets the figures from the tax module and formats them, adding up the self-paid items
 * on the way; the `to_json` functions then write the finished views without further arithmetic. An
 * absent value stays absent through both steps and ends as a JSON null.
 */
#include "core/view/tax.hpp"

#include "core/store.hpp"
#include "core/tax/year.hpp"
#include "core/view.hpp"

namespace vornelok::view::tax {

namespace {

namespace year = ::vornelok::tax::year;
namespace forecast = ::vornelok::tax::forecast;

// Keeps "unknown" apart from zero: an empty value stays empty instead of becoming a zero amount.
std::optional<std::string> money_or_null(const std::optional<Decimal>& value) {
    return value.transform([](const Decimal& amount) { return money(amount); });
}

// Serves texts, whole numbers and the nested forecast alike; for the forecast the conversion goes
// through its own `to_json`.
template <class T>
nlohmann::ordered_json nullable(const std::optional<T>& value) {
    // A null keeps the key in the object, so readers find the same fields whether or not there is
    // a value.
    if (!value) return nullptr;
    return nlohmann::ordered_json(*value);
}

// Rates pass through as numbers, while amounts and dates become texts. The signature fits
// `transform` in `tax_year`, which calls this when a forecast exists.
RateForecastView forecast_view(const forecast::RateForecast& f) {
    return RateForecastView{
        .sample_month = store::iso(f.sample_month),
        .monthly_net = money(f.monthly_net),
        .monthly_gross = money(f.monthly_gross),
        .rate = f.rate,
        .next_rate = f.next_rate,
        .threshold = money_or_null(f.threshold),
        .from_month = f.from_month.transform([](Date day) { return store::iso(day); }),
        .payout_drop = money_or_null(f.payout_drop),
        .year_end_gross = money(f.year_end_gross),
    };
}

}  // namespace

// The caller passes `today`, so a test can fix the date.
Result<TaxYearView> tax_year(const store::sqlite::Connection& db, const ledger::book::Book& book, int year,
                             Date today) {
    auto t = TRY(year::year_tax(db, book, year, today));
    std::vector<SelfPayView> self_pay;
    Decimal self_pay_total;
    for (const auto& item : t.self_pay) {
        // The four fields are filled by position and are all strings, so a swapped pair would
        // still compile.
        self_pay.push_back({item.what, item.how, store::iso(item.due), money(item.amount)});
        // Adds the decimals, not the formatted texts, so that formatting cannot shift the total.
        self_pay_total += item.amount;
    }
    // Designated initialisers must follow the order of declaration in the struct. Moving the notes
    // out is fine because `t` is local and not read again.
    return TaxYearView{
        .year = t.year,
        .as_of = store::iso(t.as_of),
        .salary_net = money(t.salary_net),
        .salary_gross = money(t.salary_gross),
        .salary_tax = money(t.salary_tax),
        .salary_rate = t.salary_rate,
        .foreign_interest = money(t.foreign_interest),
        .foreign_tax = money(t.foreign_tax),
        .russian_interest = money(t.russian_interest),
        .exempt = money_or_null(t.exempt),
        .interest_base = money_or_null(t.interest_base),
        .coupons = money(t.coupons),
        .dividends = money(t.dividends),
        .broker_withheld = money(t.broker_withheld),
        .interest_tax = money_or_null(t.interest_tax),
        .invest_rate = t.invest_rate,
        .iis_coupons = money(t.iis_coupons),
        .iis_contributed = money(t.iis_contributed),
        .iis_refund = money(t.iis_refund),
        .self_pay = std::move(self_pay),
        .self_pay_total = money(self_pay_total),
        .forecast = t.forecast.transform(forecast_view),
        .total = money(t.total),
        .notes = std::move(t.notes),
    };
}

void to_json(nlohmann::ordered_json& out, const SelfPayView& v) {
    out = {{"what", v.what}, {"how", v.how}, {"due", v.due}, {"amount", v.amount}};
}

void to_json(nlohmann::ordered_json& out, const RateForecastView& v) {
    out = {
        {"sample_month", v.sample_month}, {"monthly_net", v.monthly_net},
        {"monthly_gross", v.monthly_gross}, {"rate", v.rate},
        {"next_rate", nullable(v.next_rate)}, {"threshold", nullable(v.threshold)},
        {"from_month", nullable(v.from_month)}, {"payout_drop", nullable(v.payout_drop)},
        {"year_end_gross", v.year_end_gross},
    };
}

// The library reads a list of pairs that start with a string as an object, and `ordered_json`
// keeps the order written here. A new field has to be added here as well as in `tax_year`, or it
// will not reach the output.
void to_json(nlohmann::ordered_json& out, const TaxYearView& v) {
    out = {
        {"year", v.year},
        {"as_of", v.as_of},
        {"salary_net", v.salary_net},
        {"salary_gross", v.salary_gross},
        {"salary_tax", v.salary_tax},
        {"salary_rate", v.salary_rate},
        {"foreign_interest", v.foreign_interest},
        {"foreign_tax", v.foreign_tax},
        {"russian_interest", v.russian_interest},
        {"exempt", nullable(v.exempt)},
        {"interest_base", nullable(v.interest_base)},
        {"coupons", v.coupons},
        {"dividends", v.dividends},
        {"broker_withheld", v.broker_withheld},
        {"interest_tax", nullable(v.interest_tax)},
        {"invest_rate", v.invest_rate},
        {"iis_coupons", v.iis_coupons},
        {"iis_contributed", v.iis_contributed},
        {"iis_refund", v.iis_refund},
        {"self_pay", v.self_pay},
        {"self_pay_total", v.self_pay_total},
        {"forecast", nullable(v.forecast)},
        {"total", v.total},
        {"notes", v.notes},
    };
}

}  // namespace vornelok::view::tax
