/*
 * Puts together one year's tax from the book, the bank statements and the broker's operations.
 * `year_tax` takes facts up to the year's end or today, restores the gross salary from the net,
 * and taxes foreign interest on top of salary and Russian interest on top of coupons and
 * dividends. The notes, the total and the list of payments due are derived from the filled
 * `YearTax`, so they must come after the figures they read.
 */
#include "core/tax/year.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/invest/analytics/iis.hpp"
#include "core/invest/analytics/result.hpp"
#include "core/ledger/book.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/tax.hpp"

namespace vornelok::tax::year {

namespace {

using std::chrono::December;
using std::chrono::January;

constexpr std::string_view kSalaryCode = "salary";
constexpr std::string_view kIisKind = "ИИС";
constexpr std::int64_t kIisDeductionCap = 400'000;

constexpr auto kLastCovered = R"sql(SELECT MAX(covered_to) FROM statement)sql";

// The day every bank statement reaches: `upto`, or the last covered day when that is earlier.
Result<Date> facts_to(const store::sqlite::Connection& db, Date upto) {
    // `MAX` over an empty table still returns one row, holding NULL; with no statements the answer
    // is therefore `upto`.
    auto query = TRY(db.prepare(kLastCovered));
    TRY(query.step());
    auto covered = TRY(query.optional_text(0));
    if (!covered) return upto;
    // A statement reaching past `upto` must not move the date beyond the period being taxed.
    return std::min(upto, TRY(store::parse_iso(*covered)));
}

// Salary operations as dated rouble payouts. The dates are kept because the forecast needs them,
// while `year_tax` only sums the amounts. Operations of 0 or less and those without a rouble value
// are left out.
Result<std::vector<forecast::Payout>> salary_payouts(const ledger::book::Book& book, Date from, Date upto) {
    auto ops = book.range(from, upto);
    book.classify_with(ops, book.categories);
    std::vector<forecast::Payout> payouts;
    for (const auto& op : ops) {
        if (op.category_code != kSalaryCode || op.amount <= Decimal(0)) continue;
        if (auto rub = TRY(book.rub(op, {}))) payouts.push_back({op.date, *rub});
    }
    return payouts;
}

// Sums over all accounts. Coupons are split by whether the account is an IIS, because `year_tax`
// puts only the others into the investment base.
struct Broker {
    Decimal coupons, dividends, withheld, iis_coupons, iis_contributed;
};

// Executed rouble operations of every broker account from `from` to `upto`.
Result<Broker> broker_figures(const store::sqlite::Connection& db, Date from, Date upto) {
    std::map<std::string, bool> iis;
    for (const auto& account : TRY(store::invest::accounts(db))) iis[account.id] = account.kind == kIisKind;
    Broker broker;
    for (const auto& op : TRY(store::invest::operations(db, std::nullopt))) {
        // Both ends of the period are included. Operations in other currencies are skipped, not
        // converted.
        if (op.state != "EXECUTED" || op.currency != "RUB" || op.day < from || upto < op.day) continue;
        auto kind = invest::analytics::result::class_of(op.kind);
        // An account missing from the list gets a new `false` entry here, so its operations count
        // as those of an ordinary account.
        bool on_iis = iis[op.account];
        // Only an `INPUT` to an IIS counts as a contribution; other kinds of the same class add
        // nothing.
        if (kind == "in" && on_iis && op.kind == "INPUT") {
            broker.iis_contributed += op.payment;
        } else if (kind == "tax") {
            // Subtracting turns a negative payment into a positive withheld sum, and a positive
            // one, such as tax given back, lowers it.
            broker.withheld -= op.payment;
        } else if (kind == "coupon") {
            (on_iis ? broker.iis_coupons : broker.coupons) += op.payment;
        } else if (kind == "dividend") {
            broker.dividends += op.payment;
        }
    }
    return broker;
}

// `exempt_final` has three states: absent when the allowance is unknown and the interest tax was
// not worked out, false while the allowance may still grow, true once it is settled. One date is
// enough when bank and broker facts end on the same day; otherwise the first note names both.
std::vector<std::string> notes_of(const YearTax& tax, Date upto, std::optional<bool> exempt_final) {
    std::string facts = tax.as_of == upto ? fmt::format("Факт с 1 января по {}", date::dmy(upto))
                                          : fmt::format("Факт с 1 января: выписки банков по {}, операции брокера по {}",
                                                        date::dmy(tax.as_of), date::dmy(upto));
    std::vector<std::string> notes{
        fmt::format("{}; начисленная зарплата восстановлена по сумме на счёт по шкале 13–22 %: вычеты, другие "
                    "работодатели и выплаты не через «Зарплату» не видны.",
                    facts),
        "Результат продажи бумаг считает брокер: его налог — в удержанном брокером, сам результат в порог 2,4 млн ₽ "
        "здесь не включён.",
    };
    if (!tax.foreign_interest.is_zero()) {
        notes.push_back(fmt::format("Иностранные проценты — 3-НДФЛ до 30 апреля {}, уплата до 15 июля; налог, "
                                    "удержанный за рубежом, можно зачесть по соглашению.",
                                    tax.year + 1));
    }
    if (!exempt_final) {
        notes.push_back(fmt::format("Необлагаемая сумма процентов за {} не задана — налог с процентов РФ не посчитан.",
                                    tax.year));
    } else {
        if (!*exempt_final) {
            notes.push_back("Необлагаемая сумма предварительная — по ключевой ставке на 1-е число прошедших месяцев: "
                            "если ставка вырастет, она увеличится.");
        }
        notes.push_back(fmt::format("Налог с процентов РФ — по уведомлению ФНС, уплата до 1 декабря {}.", tax.year + 1));
    }
    if (!tax.iis_contributed.is_zero()) {
        notes.push_back(fmt::format("Возврат по ИИС — по 3-НДФЛ или упрощённо с {} года.", tax.year + 1));
    }
    return notes;
}

// Taxes the person pays themselves, in order of due date: for 2025 these are 15 July 2026 and 1
// December 2026. A tax of 0 or one that was not worked out gives no item.
std::vector<SelfPay> self_pay_of(const YearTax& tax) {
    std::chrono::year next{tax.year + 1};
    std::vector<SelfPay> items;
    if (tax.foreign_tax > Decimal(0)) {
        items.push_back({"проценты иностранных банков", fmt::format("3-НДФЛ до 30 апреля {}", tax.year + 1),
                         tax.foreign_tax, next / std::chrono::July / 15});
    }
    if (tax.interest_tax && *tax.interest_tax > Decimal(0)) {
        items.push_back({"проценты банков РФ сверх необлагаемой суммы", "по уведомлению ФНС", *tax.interest_tax,
                         next / December / 1});
    }
    return items;
}

}  // namespace

Result<YearTax> year_tax(const store::sqlite::Connection& db, const ledger::book::Book& book, int year, Date today) {
    auto calendar = TRY(calendar_year(year));
    Date from = calendar / January / 1;
    // A past year is taken whole; the current one ends today.
    Date upto = std::min(Date(calendar / December / 31), today);
    auto [income, interest] = scales(year);

    YearTax tax;
    tax.year = year;
    tax.as_of = TRY(facts_to(db, upto));
    auto payouts = TRY(salary_payouts(book, from, upto));
    for (const auto& payout : payouts) tax.salary_net += payout.amount;
    // With no salary the gross keeps its initial value and the conversion is not called.
    if (!tax.salary_net.is_zero()) tax.salary_gross = invest::analytics::iis::gross_from_net(tax.salary_net, income);
    tax.salary_tax = progressive(tax.salary_gross, income);

    auto deposits = TRY(interest_tax(db, book, year, today));
    tax.foreign_interest = deposits.foreign;
    tax.russian_interest = deposits.russian;
    tax.exempt = deposits.exempt;
    // Foreign interest fills the brackets above the salary, so its tax is the difference of two
    // totals. With 2,300,000 of salary and 200,000 of interest in 2025 that is 327,000 - 299,000 =
    // 28,000. Both totals are whole roubles, so the two parts add up exactly to the tax of the
    // joint base.
    tax.foreign_tax = progressive(tax.salary_gross + tax.foreign_interest, income) - tax.salary_tax;

    auto broker = TRY(broker_figures(db, from, upto));
    tax.coupons = broker.coupons;
    tax.dividends = broker.dividends;
    tax.broker_withheld = broker.withheld;
    tax.iis_coupons = broker.iis_coupons;
    tax.iis_contributed = broker.iis_contributed;
    Decimal investment = tax.coupons + tax.dividends;
    if (tax.exempt) {
        // Interest below the allowance gives a base of 0. With 150,000 against 210,000 a base of
        // -60,000 would make the tax negative whenever coupons and dividends are taxed.
        tax.interest_base = std::max(tax.russian_interest - *tax.exempt, Decimal(0));
        // The same difference method, here with coupons and dividends filling the lower brackets
        // first.
        tax.interest_tax = progressive(investment + *tax.interest_base, interest) - progressive(investment, interest);
    }
    // Contributions of 550,000 enter the refund as 400,000.
    tax.iis_refund = invest::analytics::iis::refund(
        tax.salary_gross, std::min(tax.iis_contributed, Decimal(kIisDeductionCap)), income);

    // Kept empty without an allowance, because the plain flag is false both for "unknown" and for
    // "preliminary".
    std::optional<bool> exempt_final;
    if (tax.exempt) exempt_final = deposits.exempt_final;
    tax.notes = notes_of(tax, upto, exempt_final);
    // Interest tax that was not worked out adds 0. The IIS refund is reported separately and does
    // not lower the total.
    tax.total = tax.salary_tax + tax.foreign_tax + tax.broker_withheld + tax.interest_tax.value_or(Decimal(0));
    // Early in a year the last statement may still end in the year before. On 5 January 2026 with
    // statements to 20 December 2025 the forecast would be made for 2025, so it is skipped.
    if (tax.as_of.year() == calendar) tax.forecast = forecast::rate_forecast(payouts, tax.as_of);
    // The rates count a bound as the next bracket: exactly 2,400,000 in 2025 shows 15 %, although
    // all of it was taxed at 13 %.
    tax.salary_rate = rate(tax.salary_gross + tax.foreign_interest, income);
    tax.invest_rate = rate(investment + tax.interest_base.value_or(Decimal(0)), interest);
    tax.self_pay = self_pay_of(tax);
    return tax;
}

}  // namespace vornelok::tax::year
