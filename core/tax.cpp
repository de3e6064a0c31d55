/*
 * Keeps the bracket tables as constants and hands them out as spans, so a scale stays valid for
 * the whole run. The tax walk, the bracket lookup and the rate all work on whichever scale the
 * caller passes, usually one chosen by year. Deposit interest is summed separately: the year's
 * operations are classified, filtered by category, split by the bank of their account and joined
 * by the year's allowance.
 */
#include "core/tax.hpp"

#include <array>
#include <map>
#include <string>

#include "core/ledger/book.hpp"
#include "core/store.hpp"
#include "core/tax/exempt.hpp"

namespace vornelok::tax {

namespace {

constexpr std::array<Bracket, 5> kIncome{{
    {2'400'000, 13},
    {5'000'000, 15},
    {20'000'000, 18},
    {50'000'000, 20},
    {std::nullopt, 22},
}};
constexpr std::array<Bracket, 2> kInterest{{{2'400'000, 13}, {std::nullopt, 15}}};
constexpr std::array<Bracket, 2> kTwoRates{{{5'000'000, 13}, {std::nullopt, 15}}};  // 2021–2024
constexpr std::array<Bracket, 1> kFlat{{{std::nullopt, 13}}};                        // up to 2020

constexpr std::string_view kForeignBank = "freedom";
constexpr std::string_view kInterestCode = "interest";

constexpr auto kAccountBanks = R"sql(SELECT folder, bank FROM account)sql";

// Bank by account folder, the key `interest_tax` looks an operation's account up with. `emplace`
// does not overwrite, so a repeated folder keeps its first bank.
Result<std::map<std::string, std::string, std::less<>>> account_banks(const store::sqlite::Connection& db) {
    std::map<std::string, std::string, std::less<>> banks;
    auto query = TRY(db.prepare(kAccountBanks));
    while (TRY(query.step())) banks.emplace(TRY(query.text(0)), TRY(query.text(1)));
    return banks;
}

}  // namespace

Scale income_scale() { return kIncome; }
Scale interest_scale() { return kInterest; }

Scales scales(int year) {
    if (year >= 2025) return {kIncome, kInterest};
    if (year >= 2021) return {kTwoRates, kTwoRates};
    return {kFlat, kFlat};
}

Decimal progressive(const Decimal& base, Scale scale) {
    Decimal tax;
    Decimal previous;
    // Each pass taxes only the slice between the previous bound and the smaller of `base` and this
    // bound. On `kInterest` 3,000,000 gives 2,400,000 at 13 % (312,000) plus 600,000 at 15 %
    // (90,000), so 402,000. Rounding waits for the sum, so slices add no rounding errors of their
    // own.
    for (const auto& row : scale) {
        Decimal capped = row.bound && Decimal(*row.bound) < base ? Decimal(*row.bound) : base;
        if (capped > previous) tax += (capped - previous) * Decimal(row.percent) / Decimal(100);
        if (!row.bound || base <= Decimal(*row.bound)) break;
        previous = Decimal(*row.bound);
    }
    return tax.round_dp(0, Rounding::HalfAwayFromZero);
}

std::size_t row_of(const Decimal& amount, Scale scale) {
    for (std::size_t i = 0; i < scale.size(); ++i) {
        if (!scale[i].bound || amount < Decimal(*scale[i].bound)) return i;
    }
    return scale.size() - 1;
}

std::int64_t rate(const Decimal& amount, Scale scale) { return scale[row_of(amount, scale)].percent; }

Result<std::chrono::year> calendar_year(int year) {
    // Checked before the conversion, because `std::chrono::year` holds a far narrower range than
    // `int`.
    if (year < kFirstTaxYear || year > kLastTaxYear) return fail("год вне диапазона");
    return std::chrono::year{year};
}

Result<InterestTax> interest_tax(const store::sqlite::Connection& db, const ledger::book::Book& book, int year,
                                 Date today) {
    auto calendar = TRY(calendar_year(year));
    auto ops = book.range(calendar / std::chrono::January / 1, calendar / std::chrono::December / 31);
    // The loop below selects by category code, so classification has to come first.
    book.classify_with(ops, book.categories);
    auto banks = TRY(account_banks(db));
    InterestTax tax;
    for (const auto& op : ops) {
        if (op.category_code != kInterestCode) continue;
        std::optional<Decimal> rub = TRY(book.rub(op, {}));
        if (!rub) continue;
        // An account without a bank row counts as Russian.
        auto bank = banks.find(op.account());
        (bank != banks.end() && bank->second == kForeignBank ? tax.foreign : tax.russian) += *rub;
    }
    // Without an allowance `exempt` stays empty rather than 0, so a caller can tell "not known"
    // from "nothing is exempt".
    if (auto allowance = TRY(exempt::exempt(db, year, today))) {
        tax.exempt = allowance->amount;
        tax.exempt_final = allowance->is_final;
    }
    return tax;
}

}  // namespace vornelok::tax
