// `vrk call tax_year` end to end over a small year of salary, deposit interest and broker
// operations: the whole reply, and the refusals of a bad year.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/tax_year.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

// The expected reply, compared after parsing, so its layout is free but its key order counts. The
// sums hang together: interest_base is 250000 - 210000 = 40000, taxed at 13 % to 5200;
// self_pay_total is 260 + 5200 = 5460; total is 130000 + 260 + 1200 + 5200 = 136660. The forecast
// adds seven months of 200000 to 1000000 and lands exactly on the threshold, which does not count
// as crossing it, so from_month is null.
constexpr std::string_view kReply = R"({
  "year": 2025, "as_of": "2025-05-31",
  "salary_net": "870000.00", "salary_gross": "1000000.00", "salary_tax": "130000.00", "salary_rate": 13,
  "foreign_interest": "2000.00", "foreign_tax": "260.00", "russian_interest": "250000.00",
  "exempt": "210000.00", "interest_base": "40000.00",
  "coupons": "10000.00", "dividends": "5000.00", "broker_withheld": "1200.00", "interest_tax": "5200.00",
  "invest_rate": 13, "iis_coupons": "3000.00", "iis_contributed": "500000.00", "iis_refund": "52000.00",
  "self_pay": [
    {"what": "проценты иностранных банков", "how": "3-НДФЛ до 30 апреля 2026", "due": "2026-07-15",
     "amount": "260.00"},
    {"what": "проценты банков РФ сверх необлагаемой суммы", "how": "по уведомлению ФНС", "due": "2026-12-01",
     "amount": "5200.00"}
  ],
  "self_pay_total": "5460.00",
  "forecast": {"sample_month": "2025-05-01", "monthly_net": "174000.00", "monthly_gross": "200000.00", "rate": 13,
               "next_rate": 15, "threshold": "2400000.00", "from_month": null, "payout_drop": "4000.00",
               "year_end_gross": "2400000.00"},
  "total": "136660.00",
  "notes": [
    "Факт с 1 января: выписки банков по 31.05.2025, операции брокера по 15.06.2025; начисленная зарплата восстановлена по сумме на счёт по шкале 13–22 %: вычеты, другие работодатели и выплаты не через «Зарплату» не видны.",
    "Результат продажи бумаг считает брокер: его налог — в удержанном брокером, сам результат в порог 2,4 млн ₽ здесь не включён.",
    "Иностранные проценты — 3-НДФЛ до 30 апреля 2026, уплата до 15 июля; налог, удержанный за рубежом, можно зачесть по соглашению.",
    "Необлагаемая сумма предварительная — по ключевой ставке на 1-е число прошедших месяцев: если ставка вырастет, она увеличится.",
    "Налог с процентов РФ — по уведомлению ФНС, уплата до 1 декабря 2026.",
    "Возврат по ИИС — по 3-НДФЛ или упрощённо с 2026 года."
  ]
})";

TEST(VrkCallTax, AnswersTheYearAndRefusesABadYear) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    testing::TempDir dir;
    auto data = dir.path() / "data-dir";
    {
        // The inner scope ends the source database before the program is started on the copy.
        testing::TestDb t;
        testing::tax_year_2025(t);
        // copy_file does not create parent folders, so the place where the program looks for its
        // database is made first.
        fs::create_directories(data / "data");
        fs::copy_file(t.file(), data / "data" / "vornelok.db");
    }
    ::setenv("VORNELOK_DATA", data.c_str(), 1);
    // Every call runs as of 15 June 2025, while the reply's as_of stays at 31 May, where the bank
    // statements end.
    auto vrk = [](const std::string& json) {
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk",
                                         {"call", "--today", "2025-06-15", "tax_year", json}});
        EXPECT_TRUE(out) << out.error();
        return out ? *out : sys::Output{};
    };

    auto answered = vrk(R"({"year": 2025})");
    // Stops here on a failure, since parsing an empty output would throw and hide the message in
    // standard error.
    ASSERT_EQ(answered.exit.code, 0) << answered.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(answered.out), nlohmann::ordered_json::parse(kReply));

    struct Case { std::string_view args, err; };
    // Three kinds of refusal: a value that is missing or not an integer, an integer outside the
    // accepted years (40000, -1 and 9999), and 1e400, which is too large for the JSON parser and
    // so fails before any check of the year.
    for (auto [args, err] : std::initializer_list<Case>{
             {R"({"year": "2025"})", "invalid args `year` for command `tax_year`: "},
             {R"({"year": 2025.5})", "invalid args `year` for command `tax_year`: "},
             {R"({})", "invalid args `year` for command `tax_year`: "},
             {R"({"year": 40000})", "год вне диапазона\n"},
             {R"({"year": -1})", "год вне диапазона\n"},
             {R"({"year": 9999})", "год вне диапазона\n"},
             {R"({"year": 1e400})", "invalid args `year` for command `tax_year`: number out of range: 1e400\n"},
         }) {
        SCOPED_TRACE(args);
        auto refused = vrk(std::string(args));
        EXPECT_EQ(refused.exit.code, 1);
        // Only the start is compared, because the first three cases leave out the detail that
        // follows the colon.
        EXPECT_TRUE(refused.err.starts_with(err)) << refused.err;
    }
}

}  // namespace
}  // namespace vornelok
