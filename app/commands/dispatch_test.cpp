/*
 * Checks the path of a command call from its name and JSON argument text to its JSON reply or
 * error. A name is looked up in the table, `parse` splits the text into plain values and byte
 * arrays, and `run` reads the arguments by their kinds, in declared order, before it calls the
 * body. Some tests send real commands through the whole path with `call`; others build a "probe"
 * with `command` and take `parse` and `run` one at a time, which shows at which step an argument
 * is refused. The tests share a fixture that gives each one an application state and a data
 * directory of its own. The last test sends calls through `Dispatcher`, whose replies arrive
 * through a callback.
 */
#include "app/commands/dispatch.hpp"

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/decimal.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/testing/db.hpp"

namespace vornelok::commands::dispatch {
namespace {

namespace fs = std::filesystem;

using args::AnyObject;
using args::ByteArray;
using args::Integer;
using args::OptionalText;
using args::Text;

// The interface's commands with their argument keys, in the interface's order.
struct Entry {
    std::string_view name;
    // The order counts: arguments are read in it, so with several bad arguments the first key
    // listed here is the one the error names.
    std::vector<std::string_view> keys;
};
// Compared with the real table position by position, so a command added or moved there needs the
// same change at the same place here.
const std::vector<Entry> kCommands{
    {"about", {}},
    {"update_check", {}},
    {"update_install", {}},
    {"overview", {"start", "end"}},
    {"analytics", {"start", "end"}},
    {"operations", {"query"}},
    {"completeness", {}},
    {"history", {"account", "from", "to"}},
    {"directory", {}},
    {"registry_edit", {"edit"}},
    {"mark_preview", {"label", "pattern"}},
    {"mark_suggest", {"id"}},
    {"untracked_preview", {"label", "pattern"}},
    {"untracked_suggest", {"ids"}},
    {"category_rule_preview", {"category", "pattern"}},
    {"import_pdf", {"name", "data"}},
    {"adopt_pdf", {"inbox", "folder", "name"}},
    {"snapshots", {"account"}},
    {"set_snapshot", {"account", "dayIso", "amount", "note"}},
    {"delete_snapshot", {"account", "dayIso"}},
    {"budget_edit", {"edit"}},
    {"pay_periods", {}},
    {"distribution", {}},
    {"tax_year", {"year"}},
    {"invest", {}},
    {"invest_bond", {"uid"}},
    {"invest_sync", {}},
    {"invest_token", {"token"}},
    {"open_link", {"key"}},
    {"banks", {}},
    {"bank_open", {"id"}},
    {"bank_close", {"id"}},
    {"bank_accounts", {"id"}},
    {"bank_fetch", {"id"}},
    {"bank_fetch_account", {"id", "account", "from"}},
    {"bank_fetch_gap", {"id", "account", "from", "to"}},
};

// Every call runs against a data directory of its own that holds nothing.
class Dispatch : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so the last argument, 1, overwrites the value an
    // earlier test left. The fixture's members are constructed before this runs, so `state_` is
    // built while the variable still has its former value.
    void SetUp() override { ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1); }

    // `max_bytes` is a parameter so that a test can reach the byte limit with a handful of bytes;
    // without it a call gets the limit the application uses by default.
    Result<std::string> call(std::string_view name, std::string_view text, std::size_t max_bytes = args::kMaxBytes) {
        return dispatch::call(state_, name, text, max_bytes);
    }

    // Declared before `state_` and therefore destroyed after it, so the directory outlives the
    // state that works on it.
    testing::TempDir dir_;
    state::AppState state_;
};

TEST_F(Dispatch, TheTableHoldsTheInterfacesCommandsInOrder) {
    // An ASSERT, not an EXPECT: the loop below indexes the table by positions of `kCommands`,
    // which needs both to have the same length.
    ASSERT_EQ(table().size(), kCommands.size());
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        SCOPED_TRACE(kCommands[i].name);
        EXPECT_EQ(table()[i].name, kCommands[i].name);
        EXPECT_EQ(table()[i].keys, kCommands[i].keys);
        // Compares addresses, not contents: `find` must return the table's own entry. This also
        // catches a name listed twice, since a single address cannot equal both positions.
        EXPECT_EQ(find(kCommands[i].name), &table()[i]);
    }
    // Position 15, counted from 0, is "import_pdf". A command inserted before it shifts the
    // number.
    EXPECT_EQ(table()[15].byte_keys, std::vector<std::string_view>{"data"});
}

TEST_F(Dispatch, NamesOutsideTheTableAreNotFound) {
    // Near misses of real names: another letter case, a trailing space, an empty name and a bare
    // prefix of "import_pdf". Lookup is by the exact name.
    for (std::string_view name : {"Overview", "overview ", "", "import"}) {
        EXPECT_EQ(find(name), nullptr) << name;
        EXPECT_EQ(call(name, "{}"), Result<std::string>(fail("Command {} not found", name)));
    }
}

// The first required key is missing from an empty object, for every command that has one; no
// body runs.
TEST_F(Dispatch, AMissingKeyIsNamedBeforeAnyBodyRuns) {
    for (const auto& [name, keys] : kCommands) {
        // A command without keys has nothing to miss, so this call would go on to run its body.
        // "invest_token" has a key but is left out because an absent token is not refused as a
        // missing required key.
        if (keys.empty() || name == "invest_token") continue;
        SCOPED_TRACE(name);
        // The key "unused" belongs to no command and must be ignored, so the error is about the
        // absent key. For "history" it reads "invalid args `account` for command `history`:
        // command history missing required key account".
        EXPECT_EQ(call(name, R"({"unused": 1})"),
                  Result<std::string>(fail("invalid args `{0}` for command `{1}`: command {1} missing required key {0}",
                                           keys[0], name)));
    }
}

TEST_F(Dispatch, EachKindRefusesWhatItCannotRead) {
    struct Case {
        // `want` leaves out the leading "invalid args ", which the comparison below puts back.
        std::string_view name, args, want;
    };
    // The integers sit just past their ranges: 2147483648 is one above the largest i32,
    // 9223372036854775808 one above the largest i64. 2025.0 is refused although it is whole,
    // because the way the number is written decides its type. A null `folder` passes, so the error
    // moves on to the missing `name`. With both `data` and `name` wrong, `name` is reported even
    // when `data` comes first in the text, because the declared order decides.
    for (const auto& [name, args, want] : std::initializer_list<Case>{
             {"tax_year", R"({"year": "2025"})", "`year` for command `tax_year`: invalid type: string, expected i32"},
             {"tax_year", R"({"year": 2025.5})", "`year` for command `tax_year`: invalid type: floating point, expected i32"},
             {"tax_year", R"({"year": 2025.0})", "`year` for command `tax_year`: invalid type: floating point, expected i32"},
             {"tax_year", R"({"year": 2147483648})", "`year` for command `tax_year`: invalid value: integer, expected i32"},
             {"tax_year", R"({"year": null})", "`year` for command `tax_year`: invalid type: null, expected i32"},
             {"mark_suggest", R"({"id": 9223372036854775808})", "`id` for command `mark_suggest`: invalid value: integer, expected i64"},
             {"mark_suggest", R"({"id": true})", "`id` for command `mark_suggest`: invalid type: boolean, expected i64"},
             {"mark_suggest", R"({"id": "3"})", "`id` for command `mark_suggest`: invalid type: string, expected i64"},
             {"untracked_suggest", R"({"ids": [1, 2.5]})", "`ids` for command `untracked_suggest`: invalid type: floating point, expected i64"},
             {"untracked_suggest", R"({"ids": 1})", "`ids` for command `untracked_suggest`: invalid type: integer, expected a sequence"},
             {"set_snapshot", R"({"account": "a", "day_iso": "2025-01-01", "amount": "1", "note": ""})",
              "`dayIso` for command `set_snapshot`: command set_snapshot missing required key dayIso"},
             {"set_snapshot", R"({"account": 5})", "`account` for command `set_snapshot`: invalid type: integer, expected a string"},
             {"adopt_pdf", R"({"inbox": "a.pdf", "folder": 5, "name": "x"})", "`folder` for command `adopt_pdf`: invalid type: integer, expected a string"},
             {"adopt_pdf", R"({"inbox": "a.pdf", "folder": null})", "`name` for command `adopt_pdf`: command adopt_pdf missing required key name"},
             {"import_pdf", R"({"name": "a.pdf", "data": [1, 256]})", "`data` for command `import_pdf`: invalid value: integer, expected a byte 0..255"},
             {"import_pdf", R"({"name": "a.pdf", "data": [-1, 2]})", "`data` for command `import_pdf`: invalid value: integer, expected a byte 0..255"},
             {"import_pdf", R"({"name": "a.pdf", "data": [1, [2], "x"]})", "`data` for command `import_pdf`: invalid type: sequence, expected a byte 0..255"},
             {"import_pdf", R"({"name": "a.pdf", "data": [1.0]})", "`data` for command `import_pdf`: invalid type: floating point, expected a byte 0..255"},
             {"import_pdf", R"({"name": "a.pdf", "data": "JVBERi0="})", "`data` for command `import_pdf`: invalid type: string, expected a sequence"},
             {"import_pdf", R"({"data": [256], "name": 1})", "`name` for command `import_pdf`: invalid type: integer, expected a string"},
             // A repeated byte array, before or after a value of the key, is refused like any repeated key.
             {"import_pdf", R"({"name": "a.pdf", "data": [-1], "data": [1]})", "`data` for command `import_pdf`: duplicate field `data`"},
             {"import_pdf", R"({"name": "a.pdf", "data": [1], "data": 5})", "`data` for command `import_pdf`: duplicate field `data`"},
             {"import_pdf", R"({"name": "a.pdf", "data": 5, "data": [1]})", "`data` for command `import_pdf`: duplicate field `data`"},
             {"import_pdf", R"({"name": "a.pdf", "name": "b.pdf", "data": [1]})", "`name` for command `import_pdf`: duplicate field `name`"},
             // A number past a double's range is named in the argument that holds it, wherever it lies.
             {"tax_year", R"({"year": 1e400})", "`year` for command `tax_year`: number out of range: 1e400"},
             {"mark_suggest", R"({"id": -12e999, "x": null})", "`id` for command `mark_suggest`: number out of range: -12e999"},
             {"import_pdf", R"({"name": "1e400", "data": [1, 2E+400, 3]})",
              "`data` for command `import_pdf`: number out of range: 2E+400"},
             {"import_pdf", R"({"data": [null, 1], "name": [1e400, null]})",
              "`name` for command `import_pdf`: number out of range: 1e400"},
             {"import_pdf", R"({"name": [null, "x", {"k": 1e400}], "data": [1]})",
              "`name` for command `import_pdf`: number out of range: 1e400"},
             {"budget_edit", R"({"edit": {"kind": "item", "name": "x", "amount": 1e400, "payout": "5"}})",
              "`edit` for command `budget_edit`: number out of range: 1e400"},
         }) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call(name, args), Result<std::string>(fail("invalid args {}", want)));
    }
}

TEST_F(Dispatch, ArgumentsAreReadInOrderAndHandedToTheBody) {
    // Kinds, keys and the body's parameters match by position: `Text` arrives as a string,
    // `OptionalText` as an optional, `Integer` as a 64-bit integer and `AnyObject` as a JSON
    // object. Changing one of the three lists means changing the others.
    auto probe = command<Text, OptionalText, Integer, AnyObject>(
        "probe", {"name", "note", "count", "edit"},
        [](state::AppState&, std::string name, std::optional<std::string> note, std::int64_t count,
           nlohmann::json edit) -> Answer {
            // `edit` is a mutable copy, so indexing it with a missing key inserts a null instead
            // of failing; an empty `edit` therefore answers "op":null.
            return Json{{"name", name}, {"note", note}, {"count", count}, {"op", edit["op"]}};
        });
    // `parse` succeeds even when an argument has the wrong kind, as two of the calls below show;
    // the kinds are checked in `run`, which returns the error.
    auto run_probe = [&](std::string_view text) {
        auto args = parse(probe, text);
        EXPECT_TRUE(args) << args.error();
        return run(probe, state_, *args);
    };
    // The text gives the keys in another order than the declared one, leaves out `note` and adds
    // an unread key. The count is the smallest 64-bit integer, which would lose digits if it
    // passed through a double.
    EXPECT_EQ(run_probe(R"({"edit": {"op": "x"}, "count": -9223372036854775808, "name": "н", "extra": [1]})"),
              R"({"name":"н","note":null,"count":-9223372036854775808,"op":"x"})");
    EXPECT_EQ(run_probe(R"({"name": "н", "note": "есть", "count": 0, "edit": {}})"),
              R"({"name":"н","note":"есть","count":0,"op":null})");
    // `name` and `count` are both of the wrong kind and `edit` is missing, yet one error comes
    // back, for the first declared key.
    EXPECT_EQ(run_probe(R"({"name": 1, "count": "x"})"),
              Result<std::string>(fail("invalid args `name` for command `probe`: invalid type: integer, expected a string")));
    EXPECT_EQ(run_probe(R"({"name": "н", "count": 1, "edit": []})"),
              Result<std::string>(fail("invalid args `edit` for command `probe`: invalid type: sequence, expected a map")));
}

TEST_F(Dispatch, BodiesRunOnlyAfterTheirArgumentsAreRead) {
    auto probe = command<Text, ByteArray>("probe", {"name", "data"},
                                          [](state::AppState&, std::string, args::Bytes) -> Answer {
                                              // The body fails on purpose with a text of its own,
                                              // so that text in the reply proves the body ran and
                                              // its absence proves it did not.
                                              return fail("тело probe");
                                          });
    // The byte keys are not passed to `command`; they follow from the `ByteArray` kind at the
    // position of "data".
    EXPECT_EQ(probe.byte_keys, std::vector<std::string_view>{"data"});
    auto good = parse(probe, R"({"name": "a", "data": [0, 255]})");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(run(probe, state_, *good), Result<std::string>(fail("тело probe")));
    auto bad = parse(probe, R"({"name": "a", "data": [0, 256]})");
    // 256 fits no byte, but parsing still succeeds: the bad array is remembered and refused when
    // `run` reads that argument.
    ASSERT_TRUE(bad) << bad.error();
    EXPECT_EQ(run(probe, state_, *bad),
              Result<std::string>(fail("invalid args `data` for command `probe`: invalid value: integer, expected a byte 0..255")));
}

TEST_F(Dispatch, ArgumentTextsThatAreNoObjectAreRefused) {
    // Besides values that are no object, this covers a cut-off object, text after the closing
    // brace and a byte that is not UTF-8. An out-of-range number outside an object has no argument
    // to be named in, so it refuses the text as a whole. "about" takes no keys, so the refusal can
    // come from the text alone.
    for (std::string_view text : {"", "[]", "5", "{", R"({"a": 1} x)", "{\"a\": \"\xff\"}", "1e400", "[1e400]",
                                  R"({"a": 1e400} x)"}) {
        SCOPED_TRACE(text);
        auto got = call("about", text);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().starts_with("invalid args for command `about`: ")) << got.error();
    }
}

// A number past a double's range in a key the command does not read is ignored like the key.
TEST_F(Dispatch, ANumberOutOfRangeInAnUnreadKeyIsIgnored) {
    ASSERT_TRUE(store::schema::connect(paths::database()));
    // The strings hold escaped quotes and the characters 1e400. A scan that took an escaped quote
    // for the end of a string would see a number in `uid`, which this command does read, and
    // refuse the call.
    auto got = call("invest_bond", R"({"extra": [1e400, "1e400", "\"", -1e401], "uid": "x\"1e400"})");
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->starts_with(R"({"sector":"")")) << *got;
}

// One reader of a typed amount: every command that takes one accepts and refuses the same texts
// with the same answer, and stores what it accepts to the kopeck.
TEST_F(Dispatch, EveryCommandTakingAnAmountReadsTheSameTexts) {
    {
        // The block closes this connection before the commands open the database themselves. The
        // account inserted here is the "a" that the snapshot and account edits below refer to.
        auto db = store::schema::connect(paths::database());
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec("INSERT INTO account (folder, bank, name, kind) VALUES ('a', 'sber', 'Карта', 'текущий')"));
    }
    struct Command {
        std::string_view name;
        std::function<nlohmann::json(const std::string&)> args;
        std::string_view stored;  // the amount the last call stored, in kopecks
    };
    using nlohmann::json;
    // The snapshot query takes the whole column and expects one value, so repeated calls for the
    // same account and day must replace the row. The budget queries take the newest row, because
    // earlier amounts may still be in the table. Casting to text lets the amounts be compared as
    // strings.
    const std::vector<Command> commands{
        {"set_snapshot",
         [](const std::string& typed) {
             return json{{"account", "a"}, {"dayIso", "2025-01-31"}, {"amount", typed}, {"note", ""}};
         },
         "SELECT CAST(amount AS TEXT) FROM snapshot"},
        {"budget_edit",
         [](const std::string& typed) {
             return json{{"edit", {{"kind", "account"}, {"account", "a"}, {"role", "income"}, {"payouts", "all"}, {"amount", typed}}}};
         },
         "SELECT CAST(amount AS TEXT) FROM budget_account ORDER BY rowid DESC LIMIT 1"},
        {"budget_edit",
         [](const std::string& typed) {
             return json{{"edit",
                          {{"kind", "account"}, {"account", "a"}, {"role", "expense"}, {"mode", "limit"}, {"payouts", "5"},
                           {"amount", typed}}}};
         },
         "SELECT CAST(amount AS TEXT) FROM budget_account ORDER BY rowid DESC LIMIT 1"},
        {"budget_edit",
         [](const std::string& typed) {
             return json{{"edit", {{"kind", "item"}, {"name", "Кружок"}, {"amount", typed}, {"payout", "20"}}}};
         },
         "SELECT CAST(amount AS TEXT) FROM budget_item ORDER BY rowid DESC LIMIT 1"},
    };
    struct Case {
        std::string typed;
        std::string want;  // the kopecks stored, or the error
    };
    // An accepted amount is stored times 100: "1,5e2" is 150 and becomes 15000. Grouping spaces
    // may be no-break ones, and a third decimal passes if it is zero, so "12,340" gives 1234.
    // 92233720368547758.07 lands exactly on the largest i64 and .08 is one kopeck too many. Inputs
    // that are no amount come back in the error, the megabyte of sevens cut to 100 characters and
    // an ellipsis.
    for (const auto& [typed, want] : std::vector<Case>{
             {"1 234,56", "123456"},
             {"1\u00a0234\u202f567.5", "123456750"},
             {"\t12,340\u3000", "1234"},
             {".5", "50"},
             {"0,01", "1"},
             {"92233720368547758.07", "9223372036854775807"},
             {"92233720368547758.08", "сумма в пределах i64"},
             {"12,345", "больше двух знаков после запятой"},
             {"1.0000000000000000000000000001", "больше двух знаков после запятой"},
             {"1e3", "100000"},
             {"1E+3", "100000"},
             {"1E-2", "1"},
             {"1,5e2", "15000"},
             {"9.2233720368547758e16", "9223372036854775800"},
             {"1e-3", "больше двух знаков после запятой"},
             {"1e20", "сумма в пределах i64"},
             {"1e999999999", "не сумма: 1e999999999"},
             {"1e-999999999", "не сумма: 1e-999999999"},
             {"1e", "не сумма: 1e"},
             {"+5", "не сумма: +5"},
             {"1 000 руб", "не сумма: 1 000 руб"},
             {"", "не сумма: "},
             {"0.00000000000000000000000000001", "не сумма: 0.00000000000000000000000000001"},
             {std::string(1 << 20, '7') + "x", "не сумма: " + std::string(100, '7') + "…"},
         }) {
        SCOPED_TRACE(typed.substr(0, 40));
        for (const auto& command : commands) {
            // Three of the commands are "budget_edit"; the arguments with an empty amount tell
            // them apart in a failure message.
            SCOPED_TRACE(command.args("").dump());
            auto got = call(command.name, command.args(typed).dump());
            // A `want` made of digits alone is a stored amount, and anything else is an error
            // text. An expected error must therefore hold at least one character that is not a
            // digit.
            if (!want.empty() && want.find_first_not_of("0123456789") == std::string::npos) {
                ASSERT_TRUE(got) << got.error();
                EXPECT_EQ(testing::first_column(paths::database(), command.stored), std::vector<std::string>{want});
            } else {
                // A text accepted by mistake shows up as "stored" instead of an error. The cut at
                // 200 bytes keeps a failure readable and still leaves room for the longest
                // expected error, about 120 bytes, so an overlong one does not match.
                EXPECT_EQ(got ? "stored" : got.error().substr(0, 200), want);
            }
        }
    }
}

// A value a command refuses is shown cut in its error: a megabyte argument never comes back whole.
TEST_F(Dispatch, ARefusedArgumentIsShownCut) {
    ASSERT_TRUE(store::schema::connect(paths::database()));
    const std::string megabyte(1 << 20, 'x');
    using nlohmann::json;
    // The arguments around the megabyte are short, so the long value is the one the error has to
    // show. It sits at different depths: directly under a key, or inside `edit`.
    for (const auto& [name, args] : std::vector<std::pair<std::string_view, json>>{
             {"set_snapshot", {{"account", "a"}, {"dayIso", "2025-01-31"}, {"amount", megabyte}, {"note", ""}}},
             {"set_snapshot", {{"account", "a"}, {"dayIso", megabyte}, {"amount", "1"}, {"note", ""}}},
             {"delete_snapshot", {{"account", megabyte}, {"dayIso", "2025-01-31"}}},
             {"budget_edit", {{"edit", {{"kind", "item"}, {"name", "x"}, {"amount", megabyte}, {"payout", "5"}}}}},
             {"budget_edit", {{"edit", {{"kind", "remove_item"}, {"name", megabyte}}}}},
             {"budget_edit", {{"edit", {{"kind", megabyte}}}}},
             {"registry_edit", {{"edit", {{"op", megabyte}}}}},
             {"open_link", {{"key", megabyte}}},
             {"bank_open", {{"id", megabyte}}},
             {"history", {{"account", "a"}, {"from", megabyte}, {"to", "2025-01-01"}}},
         }) {
        SCOPED_TRACE(args.dump().substr(0, 80));
        auto got = call(name, args.dump());
        ASSERT_FALSE(got);
        EXPECT_LT(got.error().size(), 1000u) << got.error().substr(0, 200);
        EXPECT_NE(got.error().find(std::string(100, 'x')), std::string::npos) << got.error().substr(0, 200);
        // Together with the check above, the longest run of x must be exactly 100. The size limit
        // covers what this cannot: the same cut value repeated many times.
        EXPECT_EQ(got.error().find(std::string(101, 'x')), std::string::npos) << got.error().substr(0, 200);
    }
}

TEST_F(Dispatch, BytesStreamUpToTheLimitAndAFileBeyondIsRefused) {
    // Four bytes against a limit of four: the limit itself still fits. A key named as a byte key
    // goes to `bytes` and does not appear in `values`.
    auto fits = args::parse(R"({"data": [1, 2, 3, 4], "name": "x"})", std::vector<std::string_view>{"data"}, 4);
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_FALSE(fits->values.contains("data"));
    EXPECT_EQ(fits->bytes.at("data")->data, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_FALSE(fits->bytes.at("data")->over_limit);

    // Five bytes against a limit of four. The call itself succeeds, and the refusal is told inside
    // the reply by "ok":false, as for other files that cannot be imported.
    auto reply = call("import_pdf", R"({"name": "Выписка.pdf", "data": [1, 2, 3, 4, 5]})", 4);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply,
              R"({"file":"Выписка.pdf","ok":false,"message":"файл слишком большой","account":null,"added":0,)"
              R"("replaced":0,"known":false,"snapshot":null,"inbox":null,"unknown":null})");
    // `import_pdf` returns on `over_limit` before `import_bytes` creates the inbox directory, so
    // nothing may appear on disk.
    EXPECT_FALSE(fs::exists(dir_.path() / "statement"));
}

// Every reply is valid UTF-8: bytes that are not (a stored text an outside agent wrote) become
// U+FFFD in an answer and in a rejection alike, and never fail the call.
TEST_F(Dispatch, AThrowingBodyIsRejectedOnceAndBadBytesBecomeReplacementCharacters) {
    auto throwing = command("probe", {}, [](state::AppState&) -> Answer { throw std::runtime_error("сломалось"); });
    EXPECT_EQ(run(throwing, state_, {}), Result<std::string>(fail("внутренняя ошибка: сломалось")));
    // The first two bytes are the letter "к" in UTF-8 and the third can occur nowhere in UTF-8.
    // One replacement character stands for the bad byte, and the valid letter before it is kept.
    auto answer = command("probe", {}, [](state::AppState&) -> Answer { return Json{{"note", "\xD0\xBA\xFF"}}; });
    EXPECT_EQ(run(answer, state_, {}), Result<std::string>("{\"note\":\"к\uFFFD\"}"));
    auto refusal = command("probe", {}, [](state::AppState&) -> Answer { return fail("нет \xD0\xBA\xFF"); });
    EXPECT_EQ(run(refusal, state_, {}), Result<std::string>(fail("нет к\uFFFD")));
}

// An overflow in the middle of a write answers "число слишком велико" and stores nothing of it.
TEST_F(Dispatch, AnOverflowInAWriteAnswersItsTextAndStoresNothing) {
    auto file = dir_.path() / "scratch.db";
    auto db = store::sqlite::Connection::open(file, store::sqlite::Mode::read_write);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("CREATE TABLE t (x TEXT)"));
    // The body captures the connection by reference and leaves through `TRY` on an error, which
    // destroys the transaction without a commit.
    auto writing = command("probe", {}, [&](state::AppState&) -> Answer {
        auto tx = TRY(store::sqlite::Transaction::write(*db));
        TRY(db->exec("INSERT INTO t VALUES ('half')"));
        // 2^126 still fits a decimal, but its square, 2^252, does not. The overflow happens while
        // the second insert's argument is computed, after the first row is written and before the
        // commit.
        Decimal huge = *Decimal::from_parts(Decimal::Mantissa(1) << 126, 0);
        TRY(db->run("INSERT INTO t VALUES (?)", (huge * huge).to_string()));
        TRY(tx.commit());
        return Json(nullptr);
    });
    // The answer is the bare text, without the "внутренняя ошибка: " that other exceptions get.
    EXPECT_EQ(run(writing, state_, {}), Result<std::string>(fail(std::string(kTooLarge))));
    // Read through the same connection, which would also see its own uncommitted rows, so a count
    // of zero shows that the first insert was undone.
    auto rows = db->prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(rows && rows->step());
    EXPECT_EQ(rows->integer(0), Result<std::int64_t>(0));
}

TEST_F(Dispatch, TheDispatcherAnswersEachCallOnceFromATaskOfItsOwn) {
    std::mutex mutex;
    // Declared, like the mutex, outside the dispatcher's block: the callbacks write here until the
    // dispatcher is destroyed, so both must outlive it.
    std::vector<Result<std::string>> replies;
    {
        Dispatcher dispatcher(state_);
        // An unknown name is reported by the return value at once, and its callback must not run.
        EXPECT_FALSE(dispatcher.dispatch("Overview", "{}", [](Result<std::string>) { FAIL(); }));
        for (int i = 0; i < 8; ++i) {
            // Even calls go to "open_link" and odd ones to "tax_year", four each. One text serves
            // both, because each command ignores the other's key: `year` is refused as a string,
            // and `key` names no known link.
            ASSERT_TRUE(dispatcher.dispatch(i % 2 ? "tax_year" : "open_link", R"({"year": "x", "key": "нет"})",
                                            [&](Result<std::string> reply) {
                                                // Calls run in tasks of their own, so two replies
                                                // may arrive at the same moment.
                                                std::lock_guard lock(mutex);
                                                replies.push_back(std::move(reply));
                                            }));
        }
    }  // waits for the calls in flight
    ASSERT_EQ(replies.size(), 8u);
    // Replies come in no fixed order, so they are counted, not compared by position. No lock is
    // needed here, since the calls have ended with the block above.
    std::size_t unknown_links = std::ranges::count(replies, Result<std::string>(fail("неизвестная ссылка: нет")));
    EXPECT_EQ(unknown_links, 4u);
}

}  // namespace
}  // namespace vornelok::commands::dispatch
