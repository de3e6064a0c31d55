// A realistic generated ledger for benchmarks: ten accounts of six banks over five years, about
// 100,000 operations with card purchases, salaries, interest, own transfers between accounts
// (about a fifth, on about a hundred distinct amounts), currency conversions and deposit sweeps,
// one statement per account and month, 100 parties with 200 aliases and the seeded categories.
// The same operations can be written as a ledger-cli journal for comparisons.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::tools::book_data {

struct GenAccount {
    const char* folder;
    const char* name;
    const char* currency;
};

inline constexpr GenAccount kAccounts[] = {
    {"sber/card", "Сбер карта", "RUB"},       {"sber/deposit", "Сбер вклад", "RUB"},
    {"t-bank/card", "Т-Банк карта", "RUB"},   {"alfa/card", "Альфа карта", "RUB"},
    {"yandex/card", "Яндекс карта", "RUB"},   {"ozon/card", "Озон карта", "RUB"},
    {"dom-rf/deposit", "Дом вклад", "RUB"},   {"rshb/card", "РСХБ карта", "RUB"},
    {"sber/usd", "Сбер доллары", "USD"},      {"t-bank/eur", "Т-Банк евро", "EUR"},
};

inline constexpr const char* kMerchants[] = {
    "PYATEROCHKA 1234 MOSCOW RUS", "MAGNIT MM KOLOS", "YANDEX*4121*TAXI", "WILDBERRIES", "OZON.RU",
    "APTEKA RIGLA", "KFC 77", "LUKOIL AZS 117", "MVIDEO ONLINE", "STARBUCKS", "Оплата услуг МТС",
    "ZOLOTOE YABLOKO", "IKEA DOM", "CINEMA PARK", "SPORTMASTER",
};

struct Generated {
    std::size_t operations = 0;
    std::size_t statements = 0;
};

struct Row {
    std::size_t account;
    Date day;
    std::int64_t amount;  // minor units
    std::string kind;
    std::string description;
};

inline Date add_days(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days{days}}; }

inline std::vector<Row> rows(std::size_t target, std::uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    Date start = std::chrono::year{2020} / 1 / 1;
    const int days = 5 * 365;
    std::vector<std::int64_t> transfer_amounts;
    for (int i = 0; i < 100; ++i) transfer_amounts.push_back((1 + pick(500)) * 1000);
    std::vector<Row> out;
    out.reserve(target + 16);
    while (out.size() < target) {
        Date day = add_days(start, static_cast<int>(pick(days)));
        int roll = static_cast<int>(pick(100));
        std::size_t account = pick(8);
        if (roll < 10) {  // own transfer: two legs, sometimes a day apart
            std::size_t to = (account + 1 + pick(7)) % 8;
            std::int64_t amount = transfer_amounts[pick(transfer_amounts.size())];
            out.push_back({account, day, -amount, "transfer_out", "Перевод себе"});
            out.push_back({to, add_days(day, static_cast<int>(pick(2))), amount, "transfer_in", "Перевод себе"});
        } else if (roll < 12) {  // conversion in one bank
            std::int64_t usd = static_cast<std::int64_t>(10 + pick(500)) * 100;
            out.push_back({8, day, -usd, "conversion", "Продажа валюты"});
            out.push_back({0, day, usd * 90, "conversion", fmt::format("Покупка валюты по курсу 90.00")});
        } else if (roll < 14) {  // sweep to and from the deposit
            std::int64_t amount = static_cast<std::int64_t>(1 + pick(100)) * 10000;
            out.push_back({0, day, -amount, "sweep_to_deposit", "Перевод на вклад"});
        } else if (roll < 18) {
            out.push_back({account, day, static_cast<std::int64_t>(50000 + pick(100000)) * 100, "transfer_in",
                           fmt::format("Зарплата ООО Ромашка {}", pick(100))});
        } else if (roll < 20) {
            out.push_back({account, day, static_cast<std::int64_t>(1 + pick(50000)), "interest", "Выплата процентов"});
        } else if (roll < 28) {
            out.push_back({account, day, -static_cast<std::int64_t>(100 + pick(500000)), "transfer_out",
                           fmt::format("Перевод по СБП Получатель: Иван И{}. Банк", pick(50))});
        } else {
            std::size_t acc = roll < 31 ? 8 + pick(2) : account;
            out.push_back({acc, day, -static_cast<std::int64_t>(100 + pick(1000000)), "card_purchase",
                           fmt::format("Оплата {} карта *{:04}", kMerchants[pick(std::size(kMerchants))], 1000 + pick(20))});
        }
    }
    return out;
}

// Writes the database (created and migrated as the program does) and, when `journal` is not
// empty, the same operations as a ledger-cli journal.
inline Result<Generated> generate(const std::filesystem::path& database, const std::filesystem::path& journal,
                                  std::size_t target = 100000, std::uint32_t seed = 7) {
    std::filesystem::remove(database);
    store::sqlite::Connection db = TRY(store::schema::connect(database));
    auto tx = TRY(store::sqlite::Transaction::write(db));
    for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
        const GenAccount& a = kAccounts[i];
        TRY(db.run("INSERT INTO account (folder, bank, name, kind) VALUES (?, ?, ?, ?)", a.folder,
                   std::string(a.folder).substr(0, std::string(a.folder).find('/')), a.name, "текущий"));
        TRY(db.run("INSERT INTO contract (number, account) VALUES (?, ?)", fmt::format("4081781000000000{:04}", i), a.folder));
    }
    for (int p = 0; p < 100; ++p) {
        TRY(db.run("INSERT INTO party (label) VALUES (?)", fmt::format("Партнёр {}", p)));
        std::int64_t id = db.last_insert_rowid();
        TRY(db.run("INSERT INTO alias (pattern, party) VALUES (?, ?)", fmt::format("ромашка {}", p), id));
        TRY(db.run("INSERT INTO alias (pattern, party) VALUES (?, ?)", fmt::format("re:Иван И{}\\b", p), id));
    }
    std::vector<Row> all = rows(target, seed);
    std::ranges::stable_sort(all, {}, [](const Row& r) { return std::pair(r.account, std::chrono::sys_days{r.day}); });
    Generated done;
    auto insert = TRY(db.prepare(R"sql(
        INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, kind, description, fp)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql"));
    std::size_t i = 0;
    while (i < all.size()) {
        const Row& first = all[i];
        Date month_start = first.day.year() / first.day.month() / 1;
        Date month_end = first.day.year() / first.day.month() / std::chrono::last;
        const GenAccount& a = kAccounts[first.account];
        std::string contract = fmt::format("4081781000000000{:04}", first.account);
        TRY(db.run(R"sql(INSERT INTO statement (account, contract, currency, period_from, covered_to, opening, closing,
                file_sha256, imported_at) VALUES (?, ?, ?, ?, ?, 0, 0, ?, '2025-01-01T00:00:00'))sql",
                   a.folder, contract, a.currency, store::iso(month_start), store::iso(month_end),
                   fmt::format("{:064}", ++done.statements)));
        std::int64_t statement = db.last_insert_rowid();
        for (; i < all.size() && all[i].account == first.account && all[i].day <= month_end; ++i) {
            const Row& r = all[i];
            TRY(insert.reset());
            TRY(insert.bind_all(statement, a.folder, contract, a.currency, store::iso(r.day), store::iso(r.day), r.amount,
                                r.kind, r.description, fmt::format("{:016x}", i)));
            TRY(insert.run());
            ++done.operations;
        }
    }
    for (int d = 0; d < 5 * 365; d += 1) {
        Date day = add_days(std::chrono::year{2020} / 1 / 1, d);
        TRY(db.run("INSERT INTO cbr_rate (currency, day, rate) VALUES ('USD', ?, ?)", store::iso(day), fmt::format("{}.{:02}", 70 + d % 30, d % 100)));
        TRY(db.run("INSERT INTO cbr_rate (currency, day, rate) VALUES ('EUR', ?, ?)", store::iso(day), fmt::format("{}.{:02}", 80 + d % 30, d % 100)));
    }
    TRY(tx.commit());
    if (!journal.empty()) {
        std::ofstream out(journal);
        for (const Row& r : all) {
            const GenAccount& a = kAccounts[r.account];
            std::string amount = Decimal::from_minor(r.amount).to_string();
            out << fmt::format("{} {}\n    Assets:{}  {} {}\n    Other:{}\n\n", date::ymd(r.day), r.description, a.folder,
                               amount, a.currency, r.kind);
        }
    }
    return done;
}

}  // namespace vornelok::tools::book_data
