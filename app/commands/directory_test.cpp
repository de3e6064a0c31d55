/*
 * Drives the registry_edit command from end to end: JSON text goes in through dispatch::call, then
 * the reply text, the database rows and the cached operations are checked. The fixture points the
 * process environment at a temporary directory and prepares it before a test body starts, so that
 * order has to stay. Commands share one application state, while row checks read the same database
 * over connections of their own. Apart from one refusal matched by its beginning, fault texts are
 * compared in full, so rewording a message breaks these tests.
 */
#include "app/commands/directory.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "app/testing/book_cache.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::commands::directory {
namespace {

// Each test works in a data directory of its own, prepared as start-up prepares it.
class RegistryEdit : public ::testing::Test {
protected:
    // The variables must be set before prepare(), which is given no path. state_ is a fixture
    // member, so it is already constructed when they change.
    void SetUp() override {
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
        auto prepared = state::prepare();
        // A fatal failure here makes GoogleTest skip the test body, so no command runs on a
        // half-prepared directory.
        ASSERT_TRUE(prepared) << prepared.error();
    }
    // The environment belongs to the whole process: without this, the "true" left by the guard
    // test would reach whatever runs next.
    void TearDown() override { ::unsetenv("VORNELOK_ANON"); }

    Result<std::string> call(std::string_view edit) {
        // Doubled braces print as single ones and the edit is pasted in unescaped, so it must
        // itself be JSON text: `5` becomes {"edit": 5}.
        return dispatch::call(state_, "registry_edit", fmt::format(R"({{"edit": {}}})", edit));
    }

    // Values come back as text, hence comparisons with "0" or "1". A failed connection marks the
    // test as failed and yields an empty string instead of dereferencing the missing database.
    std::string scalar(std::string_view sql) {
        auto db = store::schema::connect(paths::database());
        EXPECT_TRUE(db) << db.error();
        return db ? testing::scalar(*db, sql) : "";
    }

    std::size_t cached_ops() { return testing::cached_ops(state_); }

    // Declared before state_, so it is destroyed after it: the directory outlives the state that
    // works in it.
    testing::TempDir dir_;
    state::AppState state_;
};

TEST_F(RegistryEdit, ReadingFaultsAreInvalidArguments) {
    struct Case {
        std::string_view edit, fault;
    };
    // The rows move inwards: the edit's own type, its `op` tag, then the fields of a chosen
    // variant. 18446744073709551615 is 2^64 - 1, an integer too large for a signed 64-bit id, so
    // it is an invalid value, whereas 1.5 is an invalid type. A rule pair of the wrong length has
    // two wordings, one for too short and one for too long.
    for (const auto& [edit, fault] : std::initializer_list<Case>{
             {"5", "invalid type: integer `5`, expected internally tagged enum Edit"},
             {R"({"id": 1})", "missing field `op`"},
             {R"({"op": ["mark"]})", "invalid type: sequence, expected variant identifier"},
             {R"({"op": "Mark"})", "unknown variant `Mark`, expected one of `rename_account`, `set_archived`, "
                                  "`add_contract`, `add_party`, `update_party`, `delete_party`, `add_alias`, "
                                  "`delete_alias`, `set_card`, `delete_card`, `mark`, `add_category`, "
                                  "`update_category`, `delete_category`, `add_category_rule`, `delete_category_rule`, "
                                  "`set_party_category`, `set_source`, `mark_untracked`, `set_untracked`, "
                                  "`set_op_category`, `apply_proposal`, `reject_proposal`, `restore_alias`, "
                                  "`restore_category_rule`, `restore_category`, `unapply_proposal`"},
             {R"({"op": "delete_alias", "id": 1.5})", "invalid type: floating point `1.5`, expected i64"},
             {R"({"op": "delete_alias", "id": 18446744073709551615})", "invalid value: integer `18446744073709551615`, expected i64"},
             {R"({"op": "set_archived", "folder": "x", "archived": 0})", "invalid type: integer `0`, expected a boolean"},
             {R"({"op": "add_party", "label": "Иван"})", "missing field `incoming`"},
             {R"({"op": "restore_category", "category": {"id": 1}})", "missing field `name`"},
             {R"({"op": "restore_category", "category": {"id": 1, "name": "a", "kind": "spending", "position": 0, "rules": [[1]], "ops": [], "parties": [], "proposals": []}})",
              "invalid length 1, expected a tuple of size 2"},
             {R"({"op": "restore_category", "category": {"id": 1, "name": "a", "kind": "spending", "position": 0, "rules": [[1, "a", 2]], "ops": [], "parties": [], "proposals": []}})",
              "invalid length 3, expected 2 elements in sequence"},
         }) {
        SCOPED_TRACE(edit);
        EXPECT_EQ(call(edit), Result<std::string>(fail("invalid args `edit` for command `registry_edit`: {}", fault)));
    }
    // The call() helper writes the key `edit` itself, so a missing key has to be tested through
    // dispatch directly.
    EXPECT_EQ(dispatch::call(state_, "registry_edit", R"({"edits": {}})"),
              Result<std::string>(fail("invalid args `edit` for command `registry_edit`: command registry_edit missing "
                                       "required key edit")));
}

TEST_F(RegistryEdit, GuardsComeBeforeTheDatabase) {
    std::string contract = R"({"op": "add_contract", "bank": "sber", "number": "1", "folder": null, "name": "Карта"})";
    EXPECT_EQ(call(contract), Result<std::string>(fail("договор добавляется только из выписки")));
    ::setenv("VORNELOK_ANON", "1", 1);
    // The same refusal with masking on shows that the contract guard answers whether or not the
    // variable is set.
    EXPECT_EQ(call(contract), Result<std::string>(fail("договор добавляется только из выписки")));
    for (std::string_view mark : {R"({"op": "mark", "label": "Зерно", "pattern": "ZERNO"})",
                                  R"({"op": "mark_untracked", "label": "Вклад", "bank": "", "pattern": "VKLAD"})"})
        EXPECT_EQ(call(mark), Result<std::string>(fail("в обезличенном показе правила замаскированы — метка не записывается")));
    // Masking blocks the two marking edits above but not this one. The reply is null because
    // adding a party offers no inverse edit.
    EXPECT_EQ(call(R"({"op": "add_party", "label": "Иван", "incoming": "income"})"), "null");
    ::setenv("VORNELOK_ANON", "true", 1);
    // The value "true" does not switch masking on, as "1" did, so the same mark is now written.
    // Its reply is the edit that undoes it; the ids depend on the rows added before, so another
    // party or alias earlier in this test would shift them.
    EXPECT_EQ(call(R"({"op": "mark", "label": "Зерно", "pattern": "ZERNO"})"), R"({"op":"delete_party","id":3,"alias":1})");
    // One Зерно and no Вклад: the refused marks left no party behind.
    EXPECT_EQ(scalar("SELECT group_concat(label) FROM party WHERE owner = 0"), "Иван,Зерно");
}

TEST_F(RegistryEdit, OnlyASuccessfulEditEmptiesTheCache) {
    // This first count matters: it loads the cache while there are no operations, so a later 0 can
    // be told from a fresh read.
    EXPECT_EQ(cached_ops(), 0u);
    testing::write_one_operation();
    EXPECT_EQ(call(R"({"op": "delete_party", "id": 99})"), Result<std::string>(fail("стороны нет в справочнике")));
    // One operation is stored by now, so 0 proves that the failed edit left the old cache in
    // place.
    EXPECT_EQ(cached_ops(), 0u);
    EXPECT_EQ(call(R"({"op": "add_party", "label": "Иван", "incoming": "income"})"), "null");
    EXPECT_EQ(cached_ops(), 1u);
}

TEST_F(RegistryEdit, OnlyAnAccountWithAKnownZeroBalanceIsArchived) {
    {
        // The inner block ends this connection's scope before the commands open the database
        // themselves.
        auto db = store::schema::connect(paths::database());
        ASSERT_TRUE(db);
        // The operation names statement 1, which holds because the statement above it is the first
        // in a new database. With an operation but no snapshot, the balance is unknown.
        ASSERT_TRUE(db->exec(R"sql(
            INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
            INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
            VALUES ('sber/card', '1', 'RUB', '2024-01-01', '2024-01-01', 'x', '2024-01-02T00:00:00');
            INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
            VALUES (1, 'sber/card', '1', 'RUB', '2024-01-01', '2024-01-01', -100, 'кофе', 'fp1'))sql"));
    }
    std::string archive = R"({"op": "set_archived", "folder": "sber/card", "archived": true})";
    auto refused = call(archive);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Карта: остаток неизвестен")) << refused.error();
    EXPECT_EQ(scalar("SELECT archived FROM account WHERE folder = 'sber/card'"), "0");

    // The snapshot has the same day as the operation of -100, and archiving then succeeds: the
    // balance counts as 0, not as -100.
    ASSERT_TRUE(dispatch::call(state_, "set_snapshot", R"({"account": "sber/card", "dayIso": "2024-01-01", "amount": "0", "note": ""})"));
    EXPECT_EQ(call(archive), "null");
    EXPECT_EQ(scalar("SELECT archived FROM account WHERE folder = 'sber/card'"), "1");
    EXPECT_EQ(call(R"({"op": "set_archived", "folder": "sber/card", "archived": false})"), "null");
    EXPECT_EQ(scalar("SELECT archived FROM account WHERE folder = 'sber/card'"), "0");
}

}  // namespace
}  // namespace vornelok::commands::directory
