/*
 * Checks the loaded book from three sides: what loading reads from the database and registry, what
 * classification gives to copies of its operations, and the small queries for rouble values, date
 * ranges and unpaired transfers. The small tests fill a TestDb row by row or start from an empty
 * Book, so each expected value can be worked out by hand. The larger ones share a generated ledger
 * and compare two ways to the same answer: one thread against several, loading against a per-row
 * computation, remembered rule answers against fresh ones. Several of them first assert that the
 * data reaches the case under test, so that they cannot pass on nothing.
 */
#include "core/ledger/book.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/judge.hpp"
#include "core/registry.hpp"
#include "core/store/registry.hpp"
#include "core/testing/db.hpp"
#include "tools/book_data.hpp"

namespace vornelok::ledger::book {
namespace {

using testing::TestDb;

// The check is EXPECT because gtest's ASSERT returns without a value and so cannot stand in a
// function that returns one.
registry::Registry make_registry(const char* json) {
    auto r = registry::Registry::from_json(nlohmann::json::parse(json));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return std::move(*r);
}

// The two entries for "Брат" stand with tbank before alfa on purpose: taking the last entry in
// this order would give alfa, while the load test expects tbank, the last once the pairs are
// sorted. The alias is in lower case and the operation's text in capitals, so the match must also
// ignore case.
const char* kRegistry = R"({
    "owner": {"label": "", "aliases": []},
    "parties": [
        {"label": "Магазин", "incoming": "refund", "aliases": ["магазин"]},
        {"label": "Брат", "untracked": true, "bank": "tbank", "aliases": []},
        {"label": "Брат", "untracked": true, "bank": "alfa", "aliases": []}
    ],
    "accounts": [{"bank": "sber", "number": "40817810000000000001", "folder": "sber/card", "name": "Сбер карта"}],
    "cards": {"1234": "Иван"}
})";

TEST(BookLoad, ReadsEveryOperationInBookingOrderWithRegistryTexts) {
    TestDb t;
    t.account("sber/card", "Сбер карта");
    // The first row inserted is booked last, on 5 March against 1 March, so book order and row
    // order disagree and a load in id order fails the checks below.
    t.op({.folder = "sber/card", .date = "2024-03-02", .amount = "-10.00", .book_date = "2024-03-05",
          .description = "Оплата МАГАЗИН у дома"});
    t.op({.folder = "sber/card", .date = "2024-03-01", .amount = "5.00", .kind = "refund"});
    // The stored amount counts hundredths: -1000 here reads back as "-10.00".
    t.exec("UPDATE operation SET card = '1234', op_amount = -1000, op_currency = 'USD' WHERE id = 1");
    auto book = Book::load(t.db(), make_registry(kRegistry));
    ASSERT_TRUE(book) << book.error();
    ASSERT_EQ(book->ops.size(), 2u);
    const Op& first = book->ops[0];
    const Op& second = book->ops[1];
    EXPECT_EQ(first.id, 2);  // booked 1 March
    EXPECT_EQ(first.kind(), "refund");
    EXPECT_EQ(first.card(), "");
    EXPECT_EQ(second.card(), "Иван …1234");
    EXPECT_EQ(second.party(), "Магазин");
    EXPECT_EQ(second.stored_description(), "Оплата МАГАЗИН у дома");
    EXPECT_EQ(second.kind(), "");
    EXPECT_EQ(second.amount.to_string(), "-10.00");
    EXPECT_EQ(second.op_amount->to_string(), "-10.00");
    // Loading leaves the flow unset; classification fills it in later, on copies.
    EXPECT_EQ(second.flow, Flow::none);
    EXPECT_EQ(book->owner, "Личный");
    EXPECT_TRUE(book->refund.contains("Магазин"));
    EXPECT_EQ(book->untracked.at("Брат"), "tbank");  // the later of two sorted pairs
    EXPECT_EQ(book->account_names.at("sber/card"), "Сбер карта");
}

TEST(BookLoad, ABadStoredDateFailsTheWholeLoad) {
    TestDb t;
    t.account("a");
    t.op({.folder = "a", .date = "2024-03-01", .amount = "1.00"});
    // The month is spoiled after a valid insert, so the error can come only from reading the row
    // back. One such row is enough for the load to return an error instead of a shorter book.
    t.exec("UPDATE operation SET book_date = '2024-13-01'");
    auto book = Book::load(t.db(), make_registry("{}"));
    ASSERT_FALSE(book);
    EXPECT_TRUE(book.error().starts_with("не дата \"2024-13-01\": ")) << book.error();
}

// A generated ledger of 3,000 operations, opened for reading, with its registry.
class GeneratedBook : public ::testing::Test {
protected:
    // Each step needs the one before: the file is generated, opened, and only then is the registry
    // read through that connection. A failed ASSERT here is fatal to the setup, and gtest then
    // does not run the test body.
    void SetUp() override {
        auto made = tools::book_data::generate(dir.path() / "book.db", "", {.operations = 3000});
        ASSERT_TRUE(made) << made.error();
        operations = made->operations;
        auto opened = store::schema::open_readonly(dir.path() / "book.db");
        ASSERT_TRUE(opened) << opened.error();
        db.emplace(std::move(*opened));
        auto loaded = store::registry::load(*db);
        ASSERT_TRUE(loaded) << loaded.error();
        directory = std::move(*loaded);
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // connection to the file inside it.
    testing::TempDir dir;
    std::optional<store::sqlite::Connection> db;
    registry::Registry directory;
    // Taken from the generator's own report; the tests compare with this and not with the number
    // asked for.
    std::size_t operations = 0;
};

// The generated ledger stores its rows account by account, so that row order and book order
// differ; masking on several threads must give the book of one thread and of the plain per-row
// computation, operation by operation.
TEST_F(GeneratedBook, ManyWorkersLoadTheBookOfOneAndOfThePlainComputation) {
    // Each load gets its own copy of the registry, so nothing that one might leave behind in it
    // can help or disturb the other.
    registry::Registry for_one = directory, for_many = directory;
    auto one = Book::load(*db, for_one, 1);
    auto many = Book::load(*db, for_many, 4);
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(many) << many.error();
    ASSERT_EQ(one->ops.size(), operations);
    ASSERT_EQ(many->ops.size(), operations);

    // The expected order comes from the database itself: booking day first, then id to settle
    // operations of the same day. The statement advances one row per operation in the loop below.
    auto ids = db->prepare("SELECT id FROM operation ORDER BY book_date, id");
    ASSERT_TRUE(ids) << ids.error();
    for (std::size_t i = 0; i < one->ops.size(); ++i) {
        const Op& a = one->ops[i];
        const Op& b = many->ops[i];
        SCOPED_TRACE(a.id);
        ASSERT_TRUE(*ids->step());
        EXPECT_EQ(a.id, *ids->integer(0));
        EXPECT_EQ(std::tie(a.id, a.book_date, a.date, a.amount, a.op_amount), std::tie(b.id, b.book_date, b.date, b.amount, b.op_amount));
        // These accessors all return a plain string_view, so their member pointers share one type
        // and fit one list. The three that return an optional are compared separately below.
        for (auto field : {&Op::account, &Op::contract, &Op::currency, &Op::card, &Op::party, &Op::kind,
                           &Op::description, &Op::stored_description, &Op::fp})
            EXPECT_EQ((a.*field)(), (b.*field)());
        EXPECT_EQ(a.time(), b.time());
        EXPECT_EQ(a.op_currency(), b.op_currency());
        EXPECT_EQ(a.doc_id(), b.doc_id());
        // The plain computation works on one row at a time, from the stored description and the
        // account's display name. Only the book of one thread is compared with it, since the other
        // has just been compared with that one.
        registry::Shown plain = directory.anonymize_fresh(a.stored_description(), one->account_names.at(std::string(a.account())));
        EXPECT_EQ(a.description(), plain.text);
        EXPECT_EQ(a.party(), plain.party.value_or(""));
    }
}

// An alias costly on every text of the book spends, before the aliases' first decision, what is
// left to it of the allowance at that round's end, not the budget: on each thread, the looks are
// bounded by it, past it a look stops within an item, and each later one pays its entry. Unbounded,
// the first round's texts alone would cost it more than twice that on every thread together. It is
// set aside there on one thread and on four alike.
TEST_F(GeneratedBook, NoAliasSpendsPastTheAllowanceOfItsRoundBeforeADecision) {
    // A text without the final letters can be divided between the two repeated groups in many
    // ways, and none of them leads to a match, which is what makes the alias costly on ordinary
    // texts.
    const std::string costly = R"(re:(?:\w|\s)*(?:\w|\s)*ЯЯЯ)";
    auto stored = store::registry::to_json(*db);
    ASSERT_TRUE(stored) << stored.error();
    (*stored)["parties"].push_back({{"label", "Сторона с тяжёлым шаблоном"}, {"aliases", {costly}}});
    auto with_costly = registry::Registry::from_json(*stored);
    ASSERT_TRUE(with_costly) << with_costly.error();
    auto found = std::ranges::find(with_costly->aliases, costly, &registry::Alias::text);
    ASSERT_NE(found, with_costly->aliases.end());
    // The book keeps its alias vectors in the registry's order, so this place serves as the index
    // into each of them.
    const auto index = static_cast<std::size_t>(found - with_costly->aliases.begin());
    for (std::size_t workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        registry::Registry fresh = *with_costly;
        auto book = Book::load(*db, fresh, workers);
        ASSERT_TRUE(book) << book.error();
        // The round's last text is read by index below, and there must be texts beyond it for the
        // round to end before the book does.
        ASSERT_GT(book->texts.size(), judge::kFirstRound);
        EXPECT_TRUE(book->aliases_aside[index]);
        EXPECT_TRUE(book->aliases_refused[index]);
        // Progress at the first round's end: the row where the round's last distinct text was
        // first met, plus one so that this row is counted too, out of all operations. Repeated
        // texts make this row count larger than the number of texts.
        const judge::Progress first{book->first_rows[judge::kFirstRound - 1] + 1, operations};
        const std::uint64_t allowed = judge::allowance(judge::budget(judge::Kind::alias, operations), first);
        std::uint64_t unbounded = 0;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < judge::kFirstRound; ++i) {
            std::string_view text = book->texts[i];
            // Adds up what the same looks cost when the alias's allowance does not cut them short.
            // The longest text is measured in bytes, because the entry cost below is reckoned by
            // bytes.
            unbounded += judge::alias_look(found->pattern, found->label, text, text.size()).work;
            longest = std::max(longest, text.size());
        }
        const std::uint64_t entry = Regex::kEntryWork + longest / Regex::kSearchBytesPerUnit;
        // Each thread may spend the allowance, and each look of the round may add a small overrun
        // and its entry cost, taken for the longest text so that it covers the shorter ones. Four
        // workers thus get four times the bound of one.
        const std::uint64_t bound = workers * (allowed + judge::kFirstRound * (8 * Regex::kItemWork + entry));
        // Without this margin the upper limit below would hold even if nothing stopped the alias.
        // The lower limit then shows that the alias did use up its allowance.
        ASSERT_GT(unbounded, 2 * bound);
        EXPECT_GT(book->aliases_work[index], allowed);
        EXPECT_LE(book->aliases_work[index], bound);
    }
}

// An operation with the same texts and numbers, owned by itself rather than by a loaded book.
Op detached(const Op& op) {
    OwnedText text;
    text.account = op.account();
    text.contract = op.contract();
    text.currency = op.currency();
    // An absent value stays absent through transform, so a missing time is not turned into an
    // empty one.
    text.time = op.time().transform([](std::string_view t) { return std::string(t); });
    text.op_currency = op.op_currency().transform([](std::string_view t) { return std::string(t); });
    text.card = op.card();
    text.party = op.party();
    text.kind = op.kind();
    text.doc_id = op.doc_id().transform([](std::string_view t) { return std::string(t); });
    text.description = op.description();
    text.stored_description = op.stored_description();
    text.fp = op.fp();
    // The numbers, dates and classification fields come with the copy; only the texts are
    // replaced. OwnedText has no field for the text's place in the book, so that place is left
    // behind.
    Op copy = op;
    copy.text = share(std::move(text));
    return copy;
}

// The book remembers rule answers by its texts' places: classified twice (the second time from
// what the first remembered), its operations get what detached copies of them get with no memo;
// an operation that claims a remembered text's place but holds another text gets its own answer.
// Classified copies point at their category's own name and code: however many operations fall
// into a category, its texts are held once, in the category.
TEST_F(GeneratedBook, ClassifiedCopiesShareTheirCategorysTexts) {
    auto book = Book::load(*db, directory);
    ASSERT_TRUE(book) << book.error();
    std::size_t shared = 0;
    for (const Op& op : book->classified()) {
        const category::Category* c = book->categories.by_name(op.category);
        // A category named after the counterparty holds the operation's own text, so there is no
        // category text for it to share.
        if (!c || op.from_party) continue;
        ++shared;
        // Compares addresses, not spelling: an equal but separately stored name must fail here.
        EXPECT_EQ(op.category.data(), c->name.data()) << op.category.view();
        ASSERT_EQ(op.category_code.has_value(), c->code.has_value()) << op.category.view();
        if (c->code) {
            EXPECT_EQ(op.category_code->data(), c->code->data()) << op.category.view();
        }
    }
    // Guards against a loop that skipped nearly everything: over half of the operations must have
    // reached the address checks.
    EXPECT_GT(shared, operations / 2);
}

TEST_F(GeneratedBook, RememberedRuleAnswersEqualFreshOnes) {
    auto book = Book::load(*db, directory);
    ASSERT_TRUE(book) << book.error();

    std::vector<Op> fresh;
    for (const Op& op : book->ops) fresh.push_back(detached(op));
    const category::Categories elsewhere = book->categories;  // not the book's own: no memo
    book->classify_with(fresh, elsewhere);
    std::size_t by_rule = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<Op> list = book->classified();
        ASSERT_EQ(list.size(), fresh.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(list[i].id);
            ASSERT_EQ(list[i].flow, fresh[i].flow);
            ASSERT_EQ(list[i].category, fresh[i].category);
            ASSERT_EQ(list[i].category_code, fresh[i].category_code);
            ASSERT_EQ(list[i].pair, fresh[i].pair);
            // Counts, in the first round only, spending that neither a counterparty nor the
            // fallback "other" explains. An absent code also compares unequal to "other", so such
            // an operation is counted as well.
            if (round == 0 && list[i].flow == Flow::spending && !list[i].from_party && list[i].party().empty() &&
                list[i].category_code != "other")
                ++by_rule;
        }
    }
    ASSERT_GT(by_rule, 0u);  // the rules answered some of them

    // An operation that claims the place of a remembered text but holds another text gets the
    // answer of its own text.
    std::vector<Op> placed = book->classified();
    auto ruled = std::ranges::find_if(placed, [](const Op& op) {
        return op.flow == Flow::spending && !op.from_party && op.party().empty() && op.category_code != "other";
    });
    ASSERT_NE(ruled, placed.end());
    // Taken from the book rather than from the classified list, so that classification starts from
    // untouched fields.
    const Op& original = *std::ranges::find(book->ops, ruled->id, &Op::id);
    // Copying OpText copies its views and its text_index, so the copy still claims the remembered
    // place after its descriptions change. The new views point at a string literal, which lives as
    // long as the program.
    auto other_text = std::make_shared<OpText>(*original.text);
    other_text->description = other_text->stored_description = "Операция без примет";
    Op claiming = original;
    claiming.text = other_text;
    std::vector<Op> beside{original, claiming};
    // Passes the book's own categories and not a copy of them, because only with these are
    // remembered answers used.
    book->classify_with(beside, book->categories);
    EXPECT_EQ(beside[0].category, ruled->category);
    EXPECT_EQ(beside[1].category_code, "other");
}

// The default day is one day after the rates stored in the rouble test, so a value found there
// also shows that an earlier day's rate still applies. The one date is used both as the
// operation's and as the booking day.
Op op_in(std::string currency, std::string amount, std::optional<std::string> op_currency = {},
         std::optional<std::string> op_amount = {}, std::string date = "2024-03-10") {
    OwnedText text;
    text.currency = std::move(currency);
    text.op_currency = std::move(op_currency);
    Op op;
    op.amount = *Decimal::parse(amount);
    if (op_amount) op.op_amount = *Decimal::parse(*op_amount);
    op.date = op.book_date = *date::parse_ymd(date);
    op.text = share(std::move(text));
    return op;
}

TEST(BookRub, ValuesInRoublesByTheFirstRuleThatApplies) {
    TestDb t;
    t.rate("USD", "2024-03-09", "92.3456");
    t.rate("EUR", "2024-03-09", "100");
    auto book = Book::load(t.db(), make_registry("{}"));
    ASSERT_TRUE(book) << book.error();
    // A rouble amount must ignore this: if the override were applied, -1500.00 would become
    // -3000.00.
    Rates overrides{{"RUB", Decimal(2)}};
    Rates usd_override{{"USD", *Decimal::parse("1.2345")}};
    Rates huge{{"USD", *Decimal::parse("12345678901234567890123456789012345678")}};
    // Ten dollars at this rate make exactly 10^18 roubles, the most allowed, and pass; the next
    // rate adds 0.10 and is refused. Both cases use a negative amount, so the limit is tried on
    // that side.
    Rates most{{"USD", *Decimal::parse("100000000000000000.00")}};
    Rates beyond{{"USD", *Decimal::parse("100000000000000000.01")}};
    struct Case {
        Op op;
        const Rates* overrides;
        const char* want;
    };
    Rates none;
    // Roubles stand as they are; next comes an operation amount in roubles, which takes the sign
    // of the account amount, so 950.00 beside -10.00 gives -950.00; last comes a rate. The 9.00
    // EUR is passed over: 10.00 × 92.3456 = 923.456 gives 923.46, where the euro rate would give
    // 900.00. On 8 March no dollar rate is stored yet, hence no value.
    for (const auto& [op, over, want] : std::vector<Case>{
             {op_in("RUB", "-1500.00"), &overrides, "-1500.00"},
             {op_in("USD", "-10.00", "RUB", "950.00"), &none, "-950.00"},
             {op_in("USD", "-10.00", "RUB", "-950.00"), &none, "-950.00"},
             {op_in("USD", "10.00", "RUB", "-950.00"), &none, "950.00"},
             {op_in("USD", "10.00", "EUR", "9.00"), &none, "923.46"},
             {op_in("USD", "10.00"), &usd_override, "12.34"},   // 12.345 → even
             {op_in("USD", "10.01", {}, {}, "2024-03-08"), &none, "none"},
             {op_in("GBP", "1.00"), &none, "none"},
             {op_in("USD", "10.00"), &huge, "число слишком велико"},     // the product overflows
             {op_in("USD", "-10.00"), &beyond, "число слишком велико"},  // past the most roubles
             {op_in("USD", "-10.00"), &most, "-1000000000000000000.00"},
         }) {
        auto got = book->rub(op, *over);
        // Folds the three outcomes, an error, a value and no rate, into one string, so a single
        // table column can state any of them.
        EXPECT_EQ(!got ? got.error() : *got ? (*got)->to_string() : "none", want);
    }
    // 12.355 goes up to the even 12.36, while 12.345 above went down to 12.34. Together they pin
    // rounding to even: rounding halves up would fail the first, cutting off would fail this one.
    Rates round_up{{"USD", *Decimal::parse("1.2355")}};
    EXPECT_EQ((*book->rub(op_in("USD", "10.00"), round_up))->to_string(), "12.36");
}

TEST(BookRange, CopiesByBookingDayInclusive) {
    TestDb t;
    t.account("a");
    // Made on 1 March but booked on the 3rd, so it falls in the range only if the booking day
    // decides.
    t.op({.folder = "a", .date = "2024-03-01", .amount = "1.00", .book_date = "2024-03-03"});
    t.op({.folder = "a", .date = "2024-03-03", .amount = "2.00"});
    t.op({.folder = "a", .date = "2024-03-04", .amount = "3.00"});
    auto book = Book::load(t.db(), make_registry("{}"));
    ASSERT_TRUE(book) << book.error();
    Date day = *date::parse_ymd("2024-03-03");
    auto got = book->range(day, day);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 1);
    EXPECT_EQ(got[1].id, 2);
    // A range whose end precedes its start gives an empty list, not an error.
    EXPECT_TRUE(book->range(day, *date::parse_ymd("2024-03-02")).empty());
}

TEST(BookUnpaired, MissingPairAndToUntrackedNeverBothHold) {
    Book book;
    book.untracked = {{"Брат", "tbank"}};
    // op_in takes no counterparty, so the texts are replaced whole, and the currency has to be set
    // again.
    auto with = [](Flow flow, std::string party) {
        Op op = op_in("RUB", "-1.00");
        OwnedText text;
        text.currency = "RUB";
        text.party = std::move(party);
        op.text = share(std::move(text));
        op.flow = flow;
        return op;
    };
    EXPECT_TRUE(book.missing_pair(with(Flow::unpaired, "")));
    EXPECT_FALSE(book.to_untracked(with(Flow::unpaired, "")));
    EXPECT_TRUE(book.to_untracked(with(Flow::unpaired, "Брат")));
    EXPECT_FALSE(book.missing_pair(with(Flow::unpaired, "Брат")));
    // Each call is given the party that made its answer true for an unpaired transfer, so only the
    // flow can make it false here.
    for (Flow flow : {Flow::transfer, Flow::spending, Flow::none}) {
        EXPECT_FALSE(book.missing_pair(with(flow, "")));
        EXPECT_FALSE(book.to_untracked(with(flow, "Брат")));
    }
}

}  // namespace
}  // namespace vornelok::ledger::book
