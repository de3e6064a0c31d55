// Test support: a small year of 2025 for the tax: a salary by category rule on a card, Russian
// deposit interest, interest of the foreign bank in tenge, broker and IIS operations, and bank
// statements covering up to 31 May.
#pragma once

#include "core/testing/db.hpp"

namespace vornelok::testing {

inline void tax_year_2025(TestDb& t) {
    t.account("sber/karta", "Карта", "sber");
    t.account("sber/vklad", "Вклад", "sber");
    t.account("freedom/deposit", "Депозит", "freedom");
    t.category_rule("salary", "ООО РОМАШКА");
    for (int m = 1; m <= 5; ++m) {
        t.op({.folder = "sber/karta", .date = fmt::format("2025-{:02}-10", m), .amount = "174000.00",
              .description = "Зарплата ООО Ромашка"});
    }
    t.op({.folder = "sber/karta", .date = "2024-12-10", .amount = "174000.00", .description = "Зарплата ООО Ромашка"});
    t.op({.folder = "sber/vklad", .date = "2025-03-31", .amount = "250000.00", .kind = "interest"});
    t.rate("KZT", "2025-04-01", "0.2");
    t.op({.folder = "freedom/deposit", .date = "2025-04-30", .amount = "10000.00", .kind = "interest",
          .currency = "KZT"});
    t.statement("sber/karta", "sber/karta", "2025-05-01", "2025-05-31");

    t.broker_account("iis", "ИИС");
    t.broker_account("broker", "брокерский");
    t.broker_op({"iis", "2025-02-01", "INPUT", "500000"});
    t.broker_op({"iis", "2025-02-01", "INPUT_SECURITIES", "90000"});
    t.broker_op({"broker", "2025-02-01", "INPUT", "70000"});
    t.broker_op({"iis", "2025-03-01", "COUPON", "3000"});
    t.broker_op({"broker", "2025-03-01", "COUPON", "10000"});
    t.broker_op({"iis", "2025-04-01", "DIVIDEND", "5000"});
    t.broker_op({"broker", "2025-04-01", "TAX", "-1300"});
    t.broker_op({"broker", "2025-04-02", "TAX", "100"});  // a refund by the broker
    t.broker_op({"broker", "2025-04-03", "COUPON", "700", "EXECUTED", "USD"});
    t.broker_op({"broker", "2025-04-04", "COUPON", "800", "CANCELED"});
    t.broker_op({"broker", "2025-06-20", "COUPON", "900"});  // after today
}

}  // namespace vornelok::testing
