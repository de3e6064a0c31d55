/*
 * Checks conversion pairing end to end on small hand-built books, then the orientation of the
 * pairs that rates::fx_pairs reports. Short specs become operations, rates come from a test
 * database, and the resulting links are flattened to text that each case compares.
 */
#include "core/ledger/fx_pair.hpp"

#include <gtest/gtest.h>

#include "core/ledger/rates.hpp"
#include "core/testing/db.hpp"

namespace vornelok::ledger::fx_pair {
namespace {

using book::Flow;
using book::Op;

struct Leg {
    std::string amount;
    std::string currency;
    std::string account;
    std::string description = "";
    std::string date = "2024-03-10";
};

// Ids are position + 1, so "1-3 " in a case means its first and third specs. Both kind and flow
// must say conversion: the stated-rate pass selects by kind, the rouble-value pass by flow.
std::vector<Op> legs(const std::vector<Leg>& specs) {
    std::vector<Op> ops;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        book::OwnedText text;
        text.account = specs[i].account;
        text.contract = specs[i].account;
        text.currency = specs[i].currency;
        text.kind = "conversion";
        text.description = specs[i].description;
        Op op;
        op.id = static_cast<std::int64_t>(i + 1);
        op.amount = *Decimal::parse(specs[i].amount);
        op.date = op.book_date = *date::parse_ymd(specs[i].date);
        op.flow = Flow::conversion;
        op.text = book::share(std::move(text));
        ops.push_back(std::move(op));
    }
    return ops;
}

// Writes a link once, from its leg with the lower id, and puts a space after it; a book without
// links gives an empty string.
std::string linked(const std::vector<Op>& ops) {
    std::string out;
    for (const Op& op : ops)
        if (op.pair && op.id < *op.pair) out += std::to_string(op.id) + "-" + std::to_string(*op.pair) + " ";
    return out;
}

// The rates are dated 1 March and the legs 10 or 11 March, so the rouble-value cases rely on an
// earlier rate still applying. GBP must stay without a rate for the "no rate takes no part" case.
cbr::CbrRates rates() {
    testing::TestDb t;
    t.rate("USD", "2024-03-01", "90");
    t.rate("EUR", "2024-03-01", "100");
    return *cbr::CbrRates::load(t.db());
}

TEST(Conversions, LinkByStatedRateThenByRoubleValue) {
    struct Case {
        const char* name;
        std::vector<Leg> legs;
        const char* want;
    };
    // A comma ends the number, so "92,50" reads as 92, and 100 × 92 = 9200 is still within one per
    // cent of 9250. The inverse rate gives 9250 × 0.0108 = 99.90 against 100. Cases with legs at
    // sber and tbank exercise the stated rate alone, since the rouble-value pass never crosses
    // banks.
    for (const Case& c : std::vector<Case>{
             {"stated rate", {{"-100.00", "USD", "sber/usd"}, {"9250.00", "RUB", "tbank/rub", "Покупка по курсу 92.50"}}, "1-2 "},
             {"stated the other way", {{"-9250.00", "RUB", "sber/rub"}, {"100.00", "USD", "tbank/usd", "по курсу 0.0108"}}, "1-2 "},
             {"comma rate reads as whole", {{"-100.00", "USD", "sber/usd"}, {"9250.00", "RUB", "tbank/rub", "по курсу 92,50"}}, "1-2 "},
             {"stated rate too far", {{"-100.00", "USD", "sber/usd"}, {"9000.00", "RUB", "tbank/rub", "по курсу 92.50"}}, ""},
             {"rouble values within ten per cent", {{"-100.00", "USD", "sber/usd"}, {"8200.00", "RUB", "sber/rub"}}, "1-2 "},
             {"rouble values too far", {{"-100.00", "USD", "sber/usd"}, {"8000.00", "RUB", "sber/rub"}}, ""},
             {"other banks only by stated rate", {{"-100.00", "USD", "sber/usd"}, {"9000.00", "RUB", "tbank/rub"}}, ""},
             {"other days never", {{"-100.00", "USD", "sber/usd"}, {"9000.00", "RUB", "sber/rub", "", "2024-03-11"}}, ""},
             {"one currency never", {{"-100.00", "RUB", "sber/a"}, {"100.00", "RUB", "sber/b"}}, ""},
             {"closer of two", {{"-100.00", "USD", "sber/usd"}, {"8500.00", "RUB", "sber/r1"}, {"8990.00", "RUB", "sber/r2"}}, "1-3 "},
             {"no rate takes no part", {{"-100.00", "GBP", "sber/gbp"}, {"9000.00", "RUB", "sber/rub"}}, ""},
             {"within a rouble", {{"-0.01", "USD", "sber/usd"}, {"1.50", "RUB", "sber/rub"}}, "1-2 "},
             {"outgoing text alone is no stated rate", {{"-100.00", "USD", "sber/usd", "по курсу 92.50"}, {"9250.00", "RUB", "tbank/rub"}}, ""},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Op> ops = legs(c.legs);
        pair_conversions(ops, rates());
        EXPECT_EQ(linked(ops), c.want);
        for (const Op& op : ops) EXPECT_EQ(op.flow, Flow::conversion);
    }
}

TEST(Conversions, StatedRatePairsAreReportedOutgoingFirst) {
    std::vector<Op> ops = legs({{"9250.00", "RUB", "tbank/rub", "по курсу 92.50"}, {"-100.00", "USD", "sber/usd"}});
    auto found = rates::fx_pairs(ops);
    ASSERT_EQ(found.size(), 1u);
    // The incoming leg stands first in the book here, so (1, 0) can only come from outgoing-first
    // order.
    EXPECT_EQ(found[0], std::make_pair(std::size_t{1}, std::size_t{0}));
}

}  // namespace
}  // namespace vornelok::ledger::fx_pair
