/*
 * Checks classification, the helper functions and the free-text pattern against small tables of
 * literal inputs. The number helper pads a short start to full length, so a row spells out just
 * the digits that matter. The table loops name the current input with SCOPED_TRACE, so a failure
 * shows its row. The last test uses the pattern from several threads at once.
 */
#include "core/accounts.hpp"

#include <initializer_list>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vornelok {
namespace {

// Pads with ones to 20 characters: 40817810 gets twelve of them. A start of 20 or more characters
// comes back as it is.
std::string number(std::string_view start) {
    std::string n(start);
    while (n.size() < 20) n.push_back('1');
    return n;
}

TEST(Accounts, ClassifiesByLongestPrefixAndCurrency) {
    struct Case {
        std::string number;
        std::string_view kind;
        std::optional<std::string> currency, holder;
    };
    for (const auto& [num, kind, cur, holder] : std::vector<Case>{
             {number("40817810"), "счёт физлица", "RUB", std::nullopt},
             {number("40702840"), "счёт организации", "USD", "<организация>"},
             {number("40807978"), "счёт организации-нерезидента", "EUR", "<организация>"},
             {number("30232810"), "транзитный счёт банка", "RUB", std::nullopt},
             {number("50000999"), "счёт", std::nullopt, std::nullopt},
             {number("40802643"), "счёт ИП", "RUB", "<ИП>"},
             {number("42301156"), "вклад физлица", "CNY", std::nullopt},
             {number("03100643"), "казначейский счёт", "RUB", "<казначейство>"},
             {number("40101810"), "счёт казначейства", "RUB", "<казначейство>"},
             {number("47422051"), "расчётный счёт банка", "AMD", std::nullopt},
             {number("70601981"), "счёт доходов и расходов банка", "GEL", std::nullopt},
             {"40817RUR1234567", "счёт физлица", "RUB", std::nullopt},
         }) {
        SCOPED_TRACE(num);
        auto got = accounts::classify(num);
        // ASSERT leaves the test here when there is no value, so the dereferences below never
        // touch an empty optional.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->prefix, num.substr(0, 5));
        EXPECT_EQ(got->kind, kind);
        EXPECT_EQ(got->currency, cur);
        EXPECT_EQ(got->holder, holder);
    }
}

TEST(Accounts, RefusesOtherForms) {
    // 4081RUR12345678 and 40817USD1234567 both have 15 characters and pass the length check; the
    // first fails because its fifth character is R, the second because its currency letters are
    // not RUR.
    for (std::string_view text : {"4081781000000000000", "408178100000000000000", "40817 810 0000 0000 0000",
                                  "", "40817rur1234567", "40817RUR123456", "4081RUR12345678",
                                  "40817USD1234567", "４０８１７810000000000000000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(accounts::classify(text));
    }
}

TEST(Accounts, CurrencyAndDigitHelpers) {
    EXPECT_EQ(accounts::currency("643"), "RUB");
    EXPECT_EQ(accounts::currency("933"), "BYN");
    EXPECT_EQ(accounts::currency("999"), std::nullopt);
    EXPECT_EQ(accounts::currency("8100"), std::nullopt);
    EXPECT_TRUE(accounts::is_number(""));
    EXPECT_TRUE(accounts::is_number("0123"));
    EXPECT_FALSE(accounts::is_number("12a"));
    EXPECT_FALSE(accounts::is_number("١٢"));
}

TEST(Accounts, PatternFindsNumbersOnlyAtTheirEdges) {
    std::string n = number("40817810");
    struct Case { std::string text; std::vector<std::string> want; };
    // An adjoining digit or Latin capital hides the number altogether, while lowercase x and a do
    // not. With 1 in front there are 21 digits, and no 20 of them may match.
    for (const auto& [text, want] : std::vector<Case>{
             {"на счёт " + n + ".", {n}},
             {"X" + n, {}},
             {"1" + n, {}},
             {n + "Z", {}},
             {"x" + n + "a", {n}},
             {"счета 40817RUR1234567 и " + n, {"40817RUR1234567", n}},
             {"40817rur1234567", {}},
         }) {
        SCOPED_TRACE(text);
        std::vector<std::string> got;
        for (const Match& m : accounts::account_pattern().find_all(text)) got.emplace_back(m.text);
        EXPECT_EQ(got, want);
    }
}

TEST(Accounts, PatternIsSharedAcrossThreads) {
    constexpr int kThreads = 8;
    std::vector<const Regex*> seen(kThreads);
    std::vector<int> found(kThreads);
    std::vector<std::thread> threads;
    std::string text = "перевод со счёта " + number("40817810") + " на 40702RUR1234567";
    // Both vectors have their full size beforehand and each thread writes its own element, so no
    // lock is needed. t is captured by copy because the loop goes on changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            seen[t] = &accounts::account_pattern();
            found[t] = int(accounts::account_pattern().find_all(text).size());
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(found[t], 2);
    }
}

}  // namespace
}  // namespace vornelok
