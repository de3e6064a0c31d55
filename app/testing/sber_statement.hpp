// Test support: a Sberbank statement fixture of any size, as the JSON that tools/pdf_fixture
// renders, with header totals that agree with its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vornelok::testing {

// "1 234,56" for 123456 kopecks.
inline std::string sber_amount(std::int64_t kopecks) {
    std::string units = std::to_string(kopecks / 100);
    std::string grouped;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i > 0 && (units.size() - i) % 3 == 0) grouped += ' ';
        grouped += units[i];
    }
    return fmt::format("{},{:02}", grouped, kopecks % 100);
}

// `operations` purchases spread over January 2024 for the account 40817 810 9 3816 0004417.
inline std::string sber_statement_json(std::size_t operations) {
    constexpr std::int64_t kOpening = 100'000'000;
    constexpr double kRowStep = 12, kOperationStep = 24;
    constexpr std::size_t kFirstPage = 20, kPerPage = 30;
    auto run = [](double x, double baseline, const std::string& text) {
        return nlohmann::json{{"x", x}, {"baseline", baseline}, {"size", 8}, {"text", text}};
    };
    std::int64_t debit = 0;
    nlohmann::json pages = nlohmann::json::array();
    nlohmann::json runs = nlohmann::json::array();
    double baseline = 570;
    for (std::size_t i = 0; i < operations; ++i) {
        if (i == kFirstPage || (i > kFirstPage && (i - kFirstPage) % kPerPage == 0)) {
            pages.push_back({{"runs", runs}});
            runs = nlohmann::json::array();
            baseline = 800;
        }
        std::int64_t kopecks = 100 + static_cast<std::int64_t>(i * 7919 % 50000);
        debit += kopecks;
        auto day = fmt::format("{:02}.01.2024", 1 + i % 31);
        runs.push_back(run(45, baseline, day));
        runs.push_back(run(102, baseline, fmt::format("{:02}:{:02}", i % 24, i % 60)));
        runs.push_back(run(152, baseline, "Прочие расходы"));
        runs.push_back(run(400, baseline, sber_amount(kopecks)));
        runs.push_back(run(45, baseline - kRowStep, day));
        runs.push_back(run(102, baseline - kRowStep, std::to_string(100000 + i)));
        runs.push_back(run(152, baseline - kRowStep, fmt::format("SHOP {} Moscow RUS. Операция по карте ****4417", i)));
        baseline -= kOperationStep;
    }
    pages.push_back({{"runs", runs}});
    auto& first = pages[0]["runs"];
    for (auto header : {
             run(40, 805, "ПАО СберБанк"),
             run(40, 790, "Выписка по счёту дебетовой карты"),
             run(40, 770, "За период 01.01.2024 — 31.01.2024"),
             run(40, 740, "Номер счёта"),
             run(200, 740, "40817 810 9 3816 0004417"),
             run(40, 725, "Валюта"),
             run(200, 725, "Российский рубль"),
             run(40, 710, "Дата формирования документа"),
             run(200, 710, "02.02.2024"),
             run(40, 680, "Остаток на 01.01.2024"),
             run(500, 680, sber_amount(kOpening)),
             run(40, 665, "Пополнение"),
             run(500, 665, sber_amount(0)),
             run(40, 650, "Списание"),
             run(500, 650, sber_amount(debit)),
             run(40, 635, "Остаток на 31.01.2024"),
             run(500, 635, sber_amount(kOpening - debit)),
         })
        first.insert(first.begin(), header);
    return nlohmann::json{{"pages", pages}}.dump();
}

}  // namespace vornelok::testing
