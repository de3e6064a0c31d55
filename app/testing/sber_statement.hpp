// Test support: Sberbank statement fixtures, as the JSON that tools/pdf_fixture renders, with
// header totals that agree with their operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vornelok::testing {

// "1 234,56" for 123456 kopecks.
inline std::string sber_amount(std::int64_t kopecks) {
    // The amount must not be negative: a minus would count as a digit in the grouping and show
    // again in the remainder. Callers negate money going out first.
    std::string units = std::to_string(kopecks / 100);
    std::string grouped;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A space goes where the digits still to come make whole groups of three: for "1234" at i
        // = 1 three remain, giving "1 234".
        if (i > 0 && (units.size() - i) % 3 == 0) grouped += ' ';
        grouped += units[i];
    }
    return fmt::format("{},{:02}", grouped, kopecks % 100);
}

// One operation: its date and time, the processing date of its second row, the signed amount.
struct SberRow {
    std::string date;       // "31.01.2024"
    std::string time;       // "23:50"
    std::string processed;  // "01.02.2024"
    std::int64_t kopecks;   // negative: money out
    std::string text;       // the description of the second row
};

// A statement of the account 40817 810 9 3816 0004417; dates as printed ("01.01.2024").
struct SberMonth {
    std::string from, to, created;
    std::int64_t opening = 0;
    // Rendered in this order; nothing here sorts them by date.
    std::vector<SberRow> rows = {};
};

// Lays the operations out first, summing them on the way, then puts the header above them on the
// first page, so the printed totals follow from the rows.
inline std::string sber_statement_json(const SberMonth& month) {
    constexpr double kRowStep = 12, kOperationStep = 24;
    // The header leaves the first page room for 20 operations: from 570 the last one starts at 570
    // - 19 * 24 = 114. Later pages start at 800 and hold 30, the last at 104. New pages therefore
    // open at i = 20, 50, 80.
    constexpr std::size_t kFirstPage = 20, kPerPage = 30;
    auto run = [](double x, double baseline, const std::string& text) {
        return nlohmann::json{{"x", x}, {"baseline", baseline}, {"size", 8}, {"text", text}};
    };
    std::int64_t debit = 0, credit = 0;
    nlohmann::json pages = nlohmann::json::array();
    nlohmann::json runs = nlohmann::json::array();
    double baseline = 570;
    for (std::size_t i = 0; i < month.rows.size(); ++i) {
        const auto& row = month.rows[i];
        if (i == kFirstPage || (i > kFirstPage && (i - kFirstPage) % kPerPage == 0)) {
            pages.push_back({{"runs", runs}});
            runs = nlohmann::json::array();
            baseline = 800;
        }
        // A zero amount counts as money out and prints without a sign.
        bool in = row.kopecks > 0;
        (in ? credit : debit) += in ? row.kopecks : -row.kopecks;
        runs.push_back(run(45, baseline, row.date));
        runs.push_back(run(102, baseline, row.time));
        runs.push_back(run(152, baseline, in ? "Перевод на карту" : "Прочие расходы"));
        runs.push_back(run(400, baseline, in ? "+" + sber_amount(row.kopecks) : sber_amount(-row.kopecks)));
        runs.push_back(run(45, baseline - kRowStep, row.processed));
        runs.push_back(run(102, baseline - kRowStep, std::to_string(100000 + i)));
        runs.push_back(run(152, baseline - kRowStep, row.text));
        baseline -= kOperationStep;
    }
    // Closes the last page, and with no operations makes the only one, so pages[0] exists for the
    // header.
    pages.push_back({{"runs", runs}});
    auto& first = pages[0]["runs"];
    // Each run is inserted at the front, so the header stands in the array bottom line first; the
    // baselines alone give its printed order.
    for (auto header : {
             run(40, 805, "ПАО СберБанк"),
             run(40, 790, "Выписка по счёту дебетовой карты"),
             run(40, 770, fmt::format("За период {} — {}", month.from, month.to)),
             run(40, 740, "Номер счёта"),
             run(200, 740, "40817 810 9 3816 0004417"),
             run(40, 725, "Валюта"),
             run(200, 725, "Российский рубль"),
             run(40, 710, "Дата формирования документа"),
             run(200, 710, month.created),
             run(40, 680, "Остаток на " + month.from),
             run(500, 680, sber_amount(month.opening)),
             run(40, 665, "Пополнение"),
             run(500, 665, sber_amount(credit)),
             run(40, 650, "Списание"),
             run(500, 650, sber_amount(debit)),
             run(40, 635, "Остаток на " + month.to),
             run(500, 635, sber_amount(month.opening + credit - debit)),
         })
        first.insert(first.begin(), header);
    return nlohmann::json{{"pages", pages}}.dump();
}

// `operations` purchases spread over January 2024.
inline std::string sber_statement_json(std::size_t operations) {
    // The opening million roubles keeps the closing balance from going negative: at 500,99 at most
    // per purchase it covers 1996 of them whatever their amounts.
    SberMonth month{.from = "01.01.2024", .to = "31.01.2024", .created = "02.02.2024", .opening = 100'000'000};
    for (std::size_t i = 0; i < operations; ++i) {
        // Days wrap after 31 operations, so a longer list is not in date order, though each date
        // stays within the period.
        auto day = fmt::format("{:02}.01.2024", 1 + i % 31);
        // Amounts run from 1,00 to 500,99 and are the same on every run: i = 7 gives 55433 % 50000
        // + 100 = 5533 kopecks, money out.
        month.rows.push_back(SberRow{
            .date = day,
            .time = fmt::format("{:02}:{:02}", i % 24, i % 60),
            .processed = day,
            .kopecks = -(100 + static_cast<std::int64_t>(i * 7919 % 50000)),
            .text = fmt::format("SHOP {} Moscow RUS. Операция по карте ****4417", i),
        });
    }
    return sber_statement_json(month);
}

}  // namespace vornelok::testing
