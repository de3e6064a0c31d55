// A realistic generated ledger for benchmarks: ten accounts of six banks over five years, about
// 100,000 operations with card purchases, salaries, interest, own transfers between accounts
// (about a fifth, on about a hundred distinct amounts), transfers to people, currency conversions
// and deposit sweeps, one statement per account and month, 100 parties with 200 aliases and the
// seeded categories. Descriptions read like bank statements: card purchases name the merchant, its
// store number and city; transfers name a person with a phone or card tail and often a payment id;
// bank texts carry document numbers. By default most of them are distinct, as in real statements;
// the `all` variant makes every one distinct, the worst case for anything kept per text.
// The same operations can be written as a ledger-cli journal for comparisons.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::tools::book_data {

// Changes whenever the generated data changes, so that files made by an older generator are
// never taken for current ones.
inline constexpr int kVersion = 2;

enum class Distinct {
    realistic,  // most descriptions distinct, the regular shops and transfers repeating
    all,        // every description distinct
};

inline std::string_view distinct_name(Distinct d) { return d == Distinct::all ? "all" : "realistic"; }

struct Options {
    std::size_t operations = 100000;
    Distinct distinct = Distinct::realistic;
    std::uint32_t seed = 7;
};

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

inline constexpr std::string_view kMerchants[] = {
    "PYATEROCHKA", "MAGNIT MM", "YANDEX*TAXI", "WILDBERRIES", "OZON.RU", "APTEKA RIGLA", "KFC",
    "LUKOIL AZS", "MVIDEO", "STARBUCKS", "VKUSVILL", "ZOLOTOE YABLOKO", "IKEA DOM", "CINEMA PARK",
    "SPORTMASTER", "PEREKRESTOK", "LENTA", "DIXY", "BURGER KING", "DODO PIZZA", "LEROY MERLIN",
    "DETSKIY MIR", "AUCHAN", "SAMOKAT", "SHOKOLADNITSA",
};

inline constexpr std::string_view kCities[] = {
    "MOSCOW", "SANKT-PETERBU", "KAZAN", "EKATERINBURG", "NOVOSIBIRSK", "SAMARA", "N NOVGOROD", "KRASNODAR",
    "SOCHI", "TVER", "KALUGA", "TULA", "VORONEZH", "PERM", "UFA", "ROSTOV-NA-DON", "CHELYABINSK", "OMSK",
    "YAROSLAVL", "PODOLSK",
};

inline constexpr std::string_view kNames[] = {"Иван", "Мария", "Пётр", "Анна", "Сергей", "Ольга", "Алексей",
                                              "Елена", "Дмитрий", "Наталья", "Андрей", "Татьяна"};
inline constexpr std::string_view kPatronymics[] = {"Иванович", "Петровна", "Сергеевич", "Алексеевна",
                                                    "Ильич", "Андреевна", "Олегович", "Павловна",
                                                    "Николаевич", "Викторовна"};
inline constexpr std::string_view kInitials[] = {"А", "Б", "В", "Г", "Д", "Е", "К", "Л", "М", "Н", "П", "С", "Т"};
inline constexpr std::string_view kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

inline constexpr std::size_t kParties = 100;
inline constexpr std::size_t kPeople = 400;     // people the owner sends money to; the first kParties/2 are parties
inline constexpr std::size_t kRegularShops = 60;  // shops visited again and again

struct Generated {
    std::size_t operations = 0;
    std::size_t statements = 0;
    std::size_t distinct = 0;  // distinct descriptions
};

struct Row {
    std::size_t account;
    Date day;
    std::int64_t amount;  // minor units
    std::string kind;
    std::string description;
};

inline Date add_days(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days{days}}; }

inline std::string contract_of(std::size_t account) { return fmt::format("4081781000000000{:04}", account); }

struct Person {
    std::string name;  // "Имя Отчество И."
    std::string phone;  // ten digits after +7
};

// The texts of one generated book, drawn from one random sequence.
class Texts {
public:
    explicit Texts(std::uint32_t seed) : random_(seed) {
        for (std::size_t i = 0; i < kPeople; ++i)
            people_.push_back({fmt::format("{} {} {}.", kNames[pick(std::size(kNames))],
                                           kPatronymics[pick(std::size(kPatronymics))],
                                           kInitials[pick(std::size(kInitials))]),
                               fmt::format("9{:02}{:07}", pick(100), pick(10'000'000))});
        for (std::size_t i = 0; i < kRegularShops; ++i) shops_.push_back(shop());
    }

    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
    const Person& person(std::size_t i) const { return people_[i]; }

    // Card purchases: the regular shops about a third of the time, else any shop of any city;
    // each bank prints them its own way.
    std::string purchase(std::size_t account) {
        std::string where = pick(100) < 30 ? shops_[pick(shops_.size())] : shop();
        unsigned tail = static_cast<unsigned>(1000 + account * 2 + pick(2));
        switch (account % 4) {
            case 0: return fmt::format("{} RUS. Операция по карте ****{}", where, tail);
            case 1: return fmt::format("Оплата в {} RUS", where);
            case 2: return fmt::format("220015++++++{} {} RUS", tail, where);
            default: return fmt::format("Оплата товаров и услуг. {} RUS. Операция по карте 220220******{}", where, tail);
        }
    }

    // A transfer to a person: by phone with the faster-payments id, or to a card.
    std::string to_person() {
        const Person& p = people_[pick(people_.size())];
        switch (pick(3)) {
            case 0:
                return fmt::format("Перевод по СБП. Получатель: {} Телефон +7 {} {}-{}-{}. Идентификатор B{}{:012}{:012}",
                                   p.name, p.phone.substr(0, 3), p.phone.substr(3, 3), p.phone.substr(6, 2),
                                   p.phone.substr(8, 2), pick(10), pick(1'000'000'000'000), pick(1'000'000'000'000));
            case 1:
                return fmt::format("Перевод с карты на карту. Получатель: {} Карта получателя *{:04}", p.name, 1000 + pick(9000));
            default: return fmt::format("Перевод по СБП Получатель: {} Банк", p.name);
        }
    }

    std::string salary(Date day) {
        return fmt::format("Зарплата за {} {}. ООО Ромашка {}. Платежное поручение № {}",
                           kMonths[unsigned(day.month()) - 1], int(day.year()), pick(kParties), 1000 + pick(90000));
    }

    std::string interest(Date day) {
        return fmt::format("Выплата процентов за {} {}", kMonths[unsigned(day.month()) - 1], int(day.year()));
    }

    std::string conversion_sale() { return fmt::format("Продажа валюты. Документ № {}", 100000 + pick(900000)); }
    std::string conversion_purchase() { return fmt::format("Покупка валюты по курсу 90.00. Документ № {}", 100000 + pick(900000)); }

    // An own transfer's leg: plain, with the bank's document number, or naming the other
    // account's contract.
    std::string own(std::size_t other, bool out) {
        switch (pick(3)) {
            case 0: return "Перевод себе";
            case 1: return fmt::format("Перевод себе. Документ № {}", 100000 + pick(900000));
            default: return fmt::format("Перевод себе {} {}", out ? "на счёт" : "со счёта", contract_of(other));
        }
    }

private:
    std::string shop() {
        return fmt::format("{} {} {}", kMerchants[pick(std::size(kMerchants))], 1 + pick(2000), kCities[pick(std::size(kCities))]);
    }

    std::mt19937 random_;
    std::vector<Person> people_;
    std::vector<std::string> shops_;
};

inline std::vector<Row> rows(Texts& texts, std::size_t target) {
    auto pick = [&](std::size_t n) { return texts.pick(n); };
    Date start = std::chrono::year{2020} / 1 / 1;
    const int days = 5 * 365;
    std::vector<std::int64_t> transfer_amounts;
    for (int i = 0; i < 100; ++i) transfer_amounts.push_back(static_cast<std::int64_t>(1 + pick(500)) * 1000);
    std::vector<Row> out;
    out.reserve(target + 16);
    while (out.size() < target) {
        Date day = add_days(start, static_cast<int>(pick(days)));
        int roll = static_cast<int>(pick(100));
        std::size_t account = pick(8);
        if (roll < 10) {  // own transfer: two legs, sometimes a day apart
            std::size_t to = (account + 1 + pick(7)) % 8;
            std::int64_t amount = transfer_amounts[pick(transfer_amounts.size())];
            out.push_back({account, day, -amount, "transfer_out", texts.own(to, true)});
            out.push_back({to, add_days(day, static_cast<int>(pick(2))), amount, "transfer_in", texts.own(account, false)});
        } else if (roll < 12) {  // conversion in one bank
            std::int64_t usd = static_cast<std::int64_t>(10 + pick(500)) * 100;
            out.push_back({8, day, -usd, "conversion", texts.conversion_sale()});
            out.push_back({0, day, usd * 90, "conversion", texts.conversion_purchase()});
        } else if (roll < 14) {  // sweep to and from the deposit
            std::int64_t amount = static_cast<std::int64_t>(1 + pick(100)) * 10000;
            out.push_back({0, day, -amount, "sweep_to_deposit", "Перевод на вклад"});
        } else if (roll < 18) {
            out.push_back({account, day, static_cast<std::int64_t>(50000 + pick(100000)) * 100, "transfer_in",
                           texts.salary(day)});
        } else if (roll < 20) {
            out.push_back({account, day, static_cast<std::int64_t>(1 + pick(50000)), "interest", texts.interest(day)});
        } else if (roll < 28) {
            out.push_back({account, day, -static_cast<std::int64_t>(100 + pick(500000)), "transfer_out", texts.to_person()});
        } else {
            std::size_t acc = roll < 31 ? 8 + pick(2) : account;
            out.push_back({acc, day, -static_cast<std::int64_t>(100 + pick(1000000)), "card_purchase", texts.purchase(acc)});
        }
    }
    return out;
}

// Every description made distinct by a reference of its own: seven digits at most, so masking
// leaves it in place and the texts to show stay distinct too.
inline void make_all_distinct(std::vector<Row>& all) {
    constexpr std::uint64_t kModulus = 1'000'003;  // prime: i -> i * kStep mod kModulus is one to one
    constexpr std::uint64_t kStep = 7919;
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].description += fmt::format(" № {}", (i * kStep + 1) % kModulus);
}

inline std::size_t distinct_count(const std::vector<Row>& all) {
    std::vector<std::string_view> texts;
    texts.reserve(all.size());
    for (const Row& r : all) texts.push_back(r.description);
    std::ranges::sort(texts);
    return static_cast<std::size_t>(std::ranges::unique(texts).begin() - texts.begin());
}

// Writes the database (created and migrated as the program does) and, when `journal` is not
// empty, the same operations as a ledger-cli journal.
inline Result<Generated> generate(const std::filesystem::path& database, const std::filesystem::path& journal,
                                  const Options& options = {}) {
    std::filesystem::remove(database);
    store::sqlite::Connection db = TRY(store::schema::connect(database));
    auto tx = TRY(store::sqlite::Transaction::write(db));
    for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
        const GenAccount& a = kAccounts[i];
        TRY(db.run("INSERT INTO account (folder, bank, name, kind) VALUES (?, ?, ?, ?)", a.folder,
                   std::string(a.folder).substr(0, std::string(a.folder).find('/')), a.name, "текущий"));
        TRY(db.run("INSERT INTO contract (number, account) VALUES (?, ?)", contract_of(i), a.folder));
    }
    Texts texts(options.seed);
    for (std::size_t p = 0; p < kParties; ++p) {
        TRY(db.run("INSERT INTO party (label) VALUES (?)", fmt::format("Партнёр {}", p)));
        std::int64_t id = db.last_insert_rowid();
        std::string name = texts.person(p).name;
        name.pop_back();  // the full stop after the initial
        TRY(db.run("INSERT INTO alias (pattern, party) VALUES (?, ?)", fmt::format("ромашка {}", p), id));
        TRY(db.run("INSERT INTO alias (pattern, party) VALUES (?, ?)", fmt::format("re:{}\\b", name), id));
    }
    std::vector<Row> all = rows(texts, options.operations);
    if (options.distinct == Distinct::all) make_all_distinct(all);
    std::ranges::stable_sort(all, {}, [](const Row& r) { return std::pair(r.account, std::chrono::sys_days{r.day}); });
    Generated done;
    done.distinct = distinct_count(all);
    auto insert = TRY(db.prepare(R"sql(
        INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, kind, description, fp)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql"));
    std::size_t i = 0;
    while (i < all.size()) {
        const Row& first = all[i];
        Date month_start = first.day.year() / first.day.month() / 1;
        Date month_end = first.day.year() / first.day.month() / std::chrono::last;
        const GenAccount& a = kAccounts[first.account];
        std::string contract = contract_of(first.account);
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
