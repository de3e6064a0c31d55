/*
 * Sends registry edits to a test database and checks the answer and the rows left behind. Tests
 * seed tables with raw SQL, which skips the engine's own checks, then pass an Edit through
 * apply_undoable, or through apply where the returned folder matters. An edit that can be undone
 * answers an inverse, itself an Edit, and the undo tests feed it back in and compare table dumps.
 * Later tests cover the check made before an edit is kept: patterns that do not parse, patterns
 * that cost too much, and a writer that commits while the check runs.
 */
#include <gtest/gtest.h>

#include "core/ledger/book.hpp"
#include "core/store/registry.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/schema.hpp"
#include "core/store/tame.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"

namespace vornelok::store::registry {
namespace {

using testing::TestDb;

// Values arrive as text, so a count is compared with "0" and an SQL NULL with "NULL".
std::string scalar(const TestDb& t, std::string_view sql) { return testing::scalar(t.db(), sql); }

// Fixture for the edit tests. GoogleTest builds a new one for each test, so every test starts from
// its own database, which already holds the owner as party 1 under the label "Личный".
class EditEngine : public ::testing::Test {
protected:
    Result<Applied> run(const Edit& edit) { return apply_undoable(t.db(), edit); }

    // Applies `edit`, expects success, and answers its inverse.
    std::optional<Edit> ok(const Edit& edit) {
        auto applied = run(edit);
        // EXPECT rather than ASSERT, because ASSERT macros need a void function. The streamed
        // message is evaluated only on failure, so error() is not called on a success.
        EXPECT_TRUE(applied) << write_edit(edit) << ": " << applied.error();
        // A failure also answers nullopt, the same as a success without an inverse. A test that
        // writes EXPECT_FALSE(ok(...)) therefore relies on the EXPECT above to catch the failure.
        if (!applied) return std::nullopt;
        return applied->inverse;
    }

    // Folds both outcomes into one string, so that a single comparison covers them. An unexpected
    // success shows its inverse in the failure message, and "успех: null" stands for a success
    // that has no inverse.
    std::string error(const Edit& edit) {
        auto applied = run(edit);
        return applied ? "успех: " + write_edit(applied->inverse) : applied.error();
    }

    // Everything an edit can touch, as one text.
    std::string state() {
        // The operation table is not in this list, so a change to an operation would not show in a
        // before and after comparison.
        return testing::tables(t.db(), {"account", "contract", "party", "alias", "card", "category", "category_rule",
                                        "op_category", "proposal"});
    }

    // Inserts the row directly, without the engine's checks. The first party added this way gets
    // id 2, since the owner holds 1; some tests write that id out.
    std::int64_t party(const std::string& label) {
        t.exec("INSERT INTO party(label) VALUES ('" + label + "')");
        return t.db().last_insert_rowid();
    }

    TestDb t;
};

// Each edit must fail with exactly the given text and change nothing. All cases share one
// database, which works because a refused edit leaves no trace for the next case.
TEST_F(EditEngine, DirectoryRefusals) {
    t.account("sber/main", "Основной");
    // A name longer than a person types: 501 characters, two bytes each.
    std::string too_long;
    // 501 is the first length past the limit of 500 that the messages name.
    for (int i = 0; i < 501; ++i) too_long += "я";
    const std::string refused = "слишком длинное поле: название — не больше 500 знаков";
    t.contract("40817810000000000001", "sber/main");
    std::int64_t ivan = party("Иван");
    t.exec("INSERT INTO card(tail, holder) VALUES ('1234', 'Иван')");
    struct Case {
        Edit edit;
        std::string want;
    };
    // Several cases fix which check answers first or what gets trimmed. The known contract number
    // with a blank name reports the contract, not the name. A name of spaces, a no-break space and
    // a tab counts as empty. The incoming kind is compared untrimmed, so " income" is unknown, and
    // DeleteCard does not find " 1234". The card tail in Arabic-Indic digits has four characters
    // but is refused, as only ASCII digits count.
    for (const auto& [edit, want] : std::vector<Case>{
             {RenameAccount{"sber/main", " \u00a0\t"}, "пустое поле: название"},
             {RenameAccount{"sber/main", " Иван "}, "«Иван» уже сторона в справочнике — у счёта и стороны названия должны различаться"},
             {RenameAccount{"sber/none", "Новый"}, "sber/none нет в справочнике"},
             {RenameAccount{"sber/main", too_long}, refused},
             {AddContract{"sber", "3", std::nullopt, too_long}, refused},
             {AddParty{too_long, "income"}, "слишком длинное поле: метка — не больше 500 знаков"},
             {UpdateParty{ivan, too_long, "income"}, "слишком длинное поле: метка — не больше 500 знаков"},
             {SetCard{"1234", too_long}, "слишком длинное поле: держатель — не больше 500 знаков"},
             {SetArchived{"sber/none", true}, "sber/none нет в справочнике"},
             {AddContract{"sber", " 40817810000000000001 ", std::nullopt, "Иной"},
              "договор уже в справочнике: счёт sber/main"},
             {AddContract{"sber", "1", std::nullopt, "Иван"},
              "«Иван» уже сторона в справочнике — у счёта и стороны названия должны различаться"},
             {AddContract{"sber", " ", std::nullopt, "X"}, "пустое поле: номер"},
             {AddContract{"sber", "2", std::nullopt, "  "}, "пустое поле: название"},
             {AddContract{"sber", "40817810000000000001", std::nullopt, "  "}, "договор уже в справочнике: счёт sber/main"},
             {AddContract{"sber", "2", "sber/none", ""}, "sber/none нет в справочнике"},
             {AddParty{" ", "income"}, "пустое поле: метка"},
             {AddParty{"Основной", "income"}, "«Основной» уже счёт в справочнике — у счёта и стороны названия должны различаться"},
             {AddParty{"Пётр", "Refund"}, "неизвестный вид входящих: Refund"},
             {AddParty{"Пётр", " income"}, "неизвестный вид входящих:  income"},
             {AddParty{" Иван ", "income"}, "такая метка уже есть"},
             {UpdateParty{99, "Пётр", "income"}, "стороны нет в справочнике"},
             {UpdateParty{ivan, "Личный", "income"}, "такая метка уже есть"},
             {UpdateParty{ivan, "Пётр", "salary"}, "неизвестный вид входящих: salary"},
             {DeleteParty{99, std::nullopt}, "стороны нет в справочнике"},
             {DeleteParty{1, std::nullopt}, "владельца удалить нельзя"},
             {AddAlias{std::nullopt, std::nullopt, "x"}, "псевдоним — либо стороны, либо договора"},
             {AddAlias{ivan, "40817810000000000001", "x"}, "псевдоним — либо стороны, либо договора"},
             {AddAlias{ivan, std::nullopt, " "}, "пустое поле: псевдоним"},
             {AddAlias{99, std::nullopt, "x"}, "база: FOREIGN KEY constraint failed"},
             {DeleteAlias{99}, "псевдонима нет в справочнике"},
             {SetCard{"123", "Иван"}, "карта — последние 4 цифры"},
             {SetCard{"12345", "Иван"}, "карта — последние 4 цифры"},
             {SetCard{"12a4", "Иван"}, "карта — последние 4 цифры"},
             {SetCard{"١٢٣٤", "Иван"}, "карта — последние 4 цифры"},
             {SetCard{"", "Иван"}, "пустое поле: карта"},
             {SetCard{"1234", " "}, "пустое поле: держатель"},
             {DeleteCard{" 1234"}, "карты нет в справочнике"},
             {RestoreAlias{1, 99, std::nullopt, "x"}, "правило не вернуть: то, к чему оно относилось, уже удалено"},
         }) {
        SCOPED_TRACE(write_edit(edit));
        // Taken anew for each case, so that a case which does change something is reported by
        // itself and does not fail the ones after it.
        std::string before = state();
        EXPECT_EQ(error(edit), want);
        EXPECT_EQ(state(), before);
    }
}

TEST_F(EditEngine, AddContractFolders) {
    int number = 0;
    // The same name comes three times under the numbers 40811, 40812 and 40813. The first takes
    // the plain folder, and the later ones get the suffixes -2 and -3 because the folder is
    // already taken.
    for (std::string_view want : {"sber/zarplatnaya-karta", "sber/zarplatnaya-karta-2", "sber/zarplatnaya-karta-3"}) {
        auto folder = apply(t.db(), AddContract{"sber", fmt::format(" 4081{} ", ++number), std::nullopt,
                                                " Зарплатная карта "});
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, want);
    }
    EXPECT_EQ(scalar(t, "SELECT name FROM account WHERE folder = 'sber/zarplatnaya-karta-3'"), "Зарплатная карта");
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM alias"), "0");

    t.account("tbank/old", "Старый");
    t.exec("UPDATE account SET archived = 1 WHERE folder = 'tbank/old'");
    // With a folder given, the contract joins that account, so the empty name is accepted. The
    // account was archived just above, and adding a contract to it brings it back into use.
    auto folder = apply(t.db(), AddContract{"tbank", "5536", "tbank/old", ""});
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, "tbank/old");
    EXPECT_EQ(scalar(t, "SELECT archived FROM account WHERE folder = 'tbank/old'"), "0");
    EXPECT_EQ(scalar(t, "SELECT account FROM contract WHERE number = '5536'"), "tbank/old");

    // Two layers are checked here: the result is a success, and the optional folder inside it is
    // empty, because adding a party creates no folder.
    auto none = apply(t.db(), AddParty{"Пётр", "income"});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
}

// Follows parties and cards through add, rename and delete. A card stores its holder as a label,
// not as a party id, so a rename has to rewrite the card rows too. None of these edits answers an
// inverse.
TEST_F(EditEngine, PartiesAndCards) {
    // The card of "Иван" is stored before that party exists, which works because the holder is
    // plain text and not a foreign key.
    t.exec("INSERT INTO card(tail, holder) VALUES ('1111', 'Личный'), ('2222', 'Иван')");
    EXPECT_FALSE(ok(AddParty{" Иван ", "refund"}));
    EXPECT_EQ(scalar(t, "SELECT incoming FROM party WHERE label = 'Иван'"), "refund");
    EXPECT_FALSE(ok(AddParty{"Пётр", "income"}));
    // "income" is the default kind and is stored as NULL; "refund" above is stored as given.
    EXPECT_EQ(scalar(t, "SELECT incoming FROM party WHERE label = 'Пётр'"), "NULL");

    // the owner keeps a NULL incoming; his cards follow the new label
    EXPECT_FALSE(ok(UpdateParty{1, " Я ", "refund"}));
    EXPECT_EQ(scalar(t, "SELECT label || '/' || COALESCE(incoming, 'NULL') FROM party WHERE id = 1"), "Я/NULL");
    EXPECT_EQ(scalar(t, "SELECT holder FROM card WHERE tail = '1111'"), "Я");

    std::int64_t ivan = std::stoll(scalar(t, "SELECT id FROM party WHERE label = 'Иван'"));
    // "Пётр" was added above, so this rename collides. The card must still name "Иван", or it
    // would point at a label the party never received.
    EXPECT_EQ(error(UpdateParty{ivan, "Пётр", "income"}), "такая метка уже есть");
    EXPECT_EQ(scalar(t, "SELECT holder FROM card WHERE tail = '2222'"), "Иван");

    EXPECT_FALSE(ok(AddAlias{ivan, std::nullopt, " IVAN "}));
    EXPECT_EQ(scalar(t, "SELECT pattern FROM alias"), "IVAN");
    // Without an alias id the whole party goes, along with its aliases. The card keeps the old
    // label as its holder.
    EXPECT_FALSE(ok(DeleteParty{ivan, std::nullopt}));
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM alias"), "0");
    EXPECT_EQ(scalar(t, "SELECT holder FROM card WHERE tail = '2222'"), "Иван");

    // The tail already has a card, so SetCard replaces the holder instead of adding a second row.
    // Both fields are trimmed first.
    EXPECT_FALSE(ok(SetCard{" 2222 ", " Пётр "}));
    EXPECT_EQ(scalar(t, "SELECT holder FROM card WHERE tail = '2222'"), "Пётр");
}

// Deleting an alias or a card can be undone exactly: the inverse must bring the tables back to the
// same dump, ids included.
TEST_F(EditEngine, UndoRestoresDirectoryRows) {
    t.account("sber/main", "Основной");
    t.contract("4081", "sber/main");
    std::int64_t ivan = party("Иван");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (7, 'IVAN', " + std::to_string(ivan) + ")");
    t.exec("INSERT INTO alias(id, pattern, contract) VALUES (8, 'СЧЁТ 4081', '4081')");
    t.exec("INSERT INTO card(tail, holder) VALUES ('1234', 'Иван')");
    std::string before = state();

    // Each pass deletes a row and puts it back, so the next pass and the checks after the loop
    // find the tables as seeded.
    for (Edit edit : std::vector<Edit>{DeleteAlias{7}, DeleteAlias{8}, DeleteCard{"1234"}}) {
        SCOPED_TRACE(write_edit(edit));
        auto inverse = ok(edit);
        ASSERT_TRUE(inverse);
        EXPECT_NE(state(), before);
        EXPECT_FALSE(ok(*inverse));  // an undo answers no inverse
        EXPECT_EQ(state(), before);
    }
    // The inverse carries the alias id and its owner, so the restored row takes its old place.
    // Party 2 is "Иван", the first party after the owner.
    EXPECT_EQ(write_edit(ok(DeleteAlias{7})), R"({"op":"restore_alias","id":7,"party":2,"contract":null,"pattern":"IVAN"})");
    EXPECT_FALSE(ok(RestoreAlias{7, ivan, std::nullopt, "IVAN"}));
    // Id 7 was given back by the line above, so a second restore finds it in use and is refused.
    EXPECT_EQ(error(RestoreAlias{7, ivan, std::nullopt, "IVAN"}), "правило уже возвращено или занято");
    // A card has no restore operation of its own: its tail is its key, so setting it again is
    // enough to undo the delete.
    EXPECT_EQ(write_edit(ok(DeleteCard{"1234"})), R"({"op":"set_card","tail":"1234","holder":"Иван"})");
}

// DeleteParty with an alias id removes that alias, and the party only when nothing else hangs on
// it. "Зерно" has just alias 1 and goes entirely. "Кофейня" also has alias 3 and stays with it.
// "Работа" loses its only alias, 4, but stays because its pay days are set.
TEST_F(EditEngine, UndoOfMarkTakesBackOnlyItsAlias) {
    std::int64_t bare = party("Зерно");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (1, 'ZERNO', " + std::to_string(bare) + ")");
    std::int64_t grown = party("Кофейня");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (2, 'KOFE', " + std::to_string(grown) + "), (3, 'KOFE 2', " +
           std::to_string(grown) + ")");
    std::int64_t sourced = party("Работа");
    t.exec("INSERT INTO alias(id, pattern, party) VALUES (4, 'WORK', " + std::to_string(sourced) + ")");
    t.exec("UPDATE party SET pay_days = '5' WHERE id = " + std::to_string(sourced));

    EXPECT_FALSE(ok(DeleteParty{bare, 1}));
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM party WHERE label = 'Зерно'"), "0");
    EXPECT_FALSE(ok(DeleteParty{grown, 2}));
    EXPECT_EQ(scalar(t, "SELECT group_concat(id) FROM alias WHERE party = " + std::to_string(grown)), "3");
    EXPECT_FALSE(ok(DeleteParty{sourced, 4}));
    EXPECT_EQ(scalar(t, "SELECT pay_days FROM party WHERE label = 'Работа'"), "5");
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM alias WHERE party = " + std::to_string(sourced)), "0");
    // an alias of another party is left alone
    EXPECT_FALSE(ok(DeleteParty{sourced, 3}));
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM alias WHERE id = 3"), "1");
    // The owner is refused before the alias id matters: alias 1 is already gone by now, yet the
    // answer is about the owner.
    EXPECT_EQ(error(DeleteParty{1, 1}), "владельца удалить нельзя");
}

TEST_F(EditEngine, FailedWorkLeavesEarlierStatementsUndone) {
    std::int64_t ivan = party("Иван");
    t.exec("INSERT INTO card(tail, holder) VALUES ('1234', 'Иван')");
    // Makes the card half of a rename fail. RAISE(ABORT) undoes only the statement that fired it
    // and leaves the transaction open, so the edit has to roll back the label change itself.
    t.exec("CREATE TRIGGER no_cards BEFORE UPDATE ON card BEGIN SELECT RAISE(ABORT, 'карты заперты'); END");
    EXPECT_EQ(error(UpdateParty{ivan, "Пётр", "income"}), "база: карты заперты");
    EXPECT_EQ(scalar(t, "SELECT label FROM party WHERE id = " + std::to_string(ivan)), "Иван");
    // Autocommit is on only outside a transaction, so this proves the failed edit did not leave
    // one open.
    EXPECT_TRUE(t.db().autocommit());
}

// An edit needs a transaction of its own. Called inside an open one it must fail without ending
// it, since the rows written so far belong to the caller.
TEST_F(EditEngine, RefusesToNestInOpenTransaction) {
    t.exec("BEGIN");
    t.exec("INSERT INTO party(label) VALUES ('Иван')");
    EXPECT_EQ(error(AddParty{"Пётр", "income"}), "база: cannot start a transaction within a transaction");
    EXPECT_FALSE(t.db().autocommit());
    t.exec("COMMIT");
    // The caller's row was committed and "Пётр" was not added. The filter on owner leaves out the
    // party that every new database holds.
    EXPECT_EQ(scalar(t, "SELECT group_concat(label) FROM party WHERE owner = 0"), "Иван");
}

TEST_F(EditEngine, RebuildCheckRollsBackBrokenPatterns) {
    std::int64_t ivan = party("Иван");
    std::string before = state();
    // An opening bracket without its closing one is not a valid regular expression. Only the start
    // of the message is compared, as the rest describes the parse error.
    EXPECT_TRUE(error(AddAlias{ivan, std::nullopt, "re:("}).starts_with("справочник не собирается: псевдоним справочника не разобран: "));
    EXPECT_EQ(state(), before);
    std::string refused = error(RestoreCategoryRule{900, 1, "re:("});
    EXPECT_TRUE(refused.starts_with("правило категории не разобран")) << refused;
    EXPECT_EQ(state(), before);

    // a broken pattern stored by an older version fails every edit but the one that removes it
    t.exec("INSERT INTO category_rule(id, category, pattern) VALUES (900, 1, 're:(')");
    EXPECT_TRUE(error(AddParty{"Пётр", "income"}).starts_with("правило категории не разобран"));
    EXPECT_TRUE(error(SetSource{ivan, true, "5"}).starts_with("правило категории не разобран"));
    // The check looks at the directory as it would be after the edit, so removing the broken rule
    // passes where an unrelated AddParty fails. It answers an inverse, and from then on other
    // edits work again.
    EXPECT_TRUE(ok(DeleteCategoryRule{900}));
    EXPECT_FALSE(ok(AddParty{"Пётр", "income"}));
}

// The suffix rule also holds for a bank whose own name has a hyphen: the bank part is kept as
// given, and the -2 is added to the end of the folder.
TEST_F(EditEngine, ApplyAnswersTheFolderOnlyForContracts) {
    auto folder = apply(t.db(), AddContract{"t-invest", "2000123", std::nullopt, "Брокерский"});
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, "t-invest/brokerskiy");
    auto again = apply(t.db(), AddContract{"t-invest", "2000124", std::nullopt, "Брокерский"});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, "t-invest/brokerskiy-2");
}

// A pattern that hits its limit on one of the book's texts is refused before anything is
// written, by the edits that add one and by the undo edits that store one again: a restore is
// judged over the book as it is now.
TEST_F(EditEngine, RunawayPatternsAreRefusedAndNothingIsKept) {
    t.account("a");
    // Both patterns nest one repeat inside another, so a run of letters can be split into groups
    // in many ways, and a text that almost matches makes the engine try them. In the second text
    // the "#" before the "!" stops the match, after four words of ten letters that can each be
    // split in 2^9 = 512 ways.
    t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .description = "Покупка продуктов на дому по адресу улица 12 !"});
    t.op({.folder = "a", .date = "2024-03-02", .amount = "-1.00",
          .description = "ЗЗ абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи 17 #!"});
    std::int64_t ivan = party("Иван");
    std::string before = state();
    for (std::string_view pattern : {R"(re:^(\w+\s?)+\d$)", R"(re:ЗЗ\s+(\w+\s?)+!)"}) {
        std::string want = fmt::format("шаблон слишком сложный: {}", pattern);
        for (const Edit& edit : std::vector<Edit>{AddAlias{ivan, std::nullopt, std::string(pattern)},
                                                  Mark{"Зерно", std::string(pattern)},
                                                  MarkUntracked{"Вклад", "Банк", std::string(pattern)},
                                                  AddCategoryRule{1, std::string(pattern)},
                                                  RestoreAlias{30, ivan, std::nullopt, std::string(pattern)},
                                                  RestoreCategoryRule{900, 1, std::string(pattern)}}) {
            SCOPED_TRACE(write_edit(edit));
            EXPECT_EQ(error(edit), want);
            EXPECT_EQ(state(), before);
        }
    }
    // stored behind the check's back, deleted, then undone: the undo answers the refusal
    t.exec(R"sql(INSERT INTO alias(id, pattern, party) VALUES (30, 're:ЗЗ\s+(\w+\s?)+!', 2))sql");
    auto inverse = ok(DeleteAlias{30});
    ASSERT_TRUE(inverse);
    EXPECT_EQ(error(*inverse), R"(шаблон слишком сложный: re:ЗЗ\s+(\w+\s?)+!)");
    // a shape only a text no statement holds makes costly is stored
    EXPECT_EQ(error(RestoreCategoryRule{900, 1, "re:(a|aa)+$"}), "успех: null");
}

// The undo of a deleted alias puts it back under its id, and the save check judges the book as it
// will be, the alias in the place its id gives it among aliases of one length: here first, where
// the other alias's label, full of its text, is not yet written; judged last, it would blow the
// text up past the bound and be refused.
TEST_F(EditEngine, AnUndoneDeleteOfAnAliasIsJudgedInThePlaceItsIdGivesIt) {
    t.account("a");
    t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .description = "ZZC"});
    std::string label;
    // The label is 200 times "ZZA ", 800 characters. In id order alias 1 finds no ZZA in the text
    // "ZZC", then alias 5 turns ZZC into the label, and the work ends there. In the other order
    // alias 1 would replace each of the 200 ZZAs with 800 characters, 160,000 in all.
    for (int i = 0; i < 200; ++i) label += "ZZA ";
    std::int64_t holder = party(label);
    t.exec(fmt::format("INSERT INTO alias(id, pattern, party) VALUES (1, 're:ZZA', {0}), (5, 're:ZZC', {0})", holder));
    auto inverse = ok(DeleteAlias{1});
    ASSERT_TRUE(inverse);
    EXPECT_EQ(error(*inverse), "успех: null");
    // Loads the directory and the book afresh, to show that what was saved is accepted on reading
    // too: one flag for each of the two aliases, neither of them refused.
    auto directory = load(t.db());
    ASSERT_TRUE(directory) << directory.error();
    auto book = ledger::book::Book::load(t.db(), *directory);
    ASSERT_TRUE(book) << book.error();
    EXPECT_EQ(book->aliases_refused, (std::vector<char>{0, 0}));
    EXPECT_TRUE(book->set_aside().empty());
}

// The save check judges a copy of the database outside the write lock: a writer that commits
// while it judges is not held; the edit then finds the database changed and judges it again as it
// now is, here refusing a pattern that the writer's text makes a runaway.
TEST_F(EditEngine, TheSaveCheckJudgesOutsideTheWriteLockAndAgainWhenAWriterCommitsMeanwhile) {
    t.account("a");
    // This text has no "ЗЗ", so the pattern below is harmless for it until the hook rewrites the
    // description.
    std::int64_t later = t.op({.folder = "a", .date = "2024-03-01", .amount = "-1.00", .description = "Покупка 17"});
    std::int64_t ivan = party("Иван");
    const std::string pattern = R"(re:ЗЗ\s+(\w+\s?)+!)";
    int judged = 0;
    tame::on_judging([&] {
        // Only the first judging triggers the write. A write on each call would change the
        // database again every time the edit looks at it.
        if (judged++ > 0) return;
        auto other = schema::connect(t.file());
        ASSERT_TRUE(other) << other.error();
        // no wait for the lock: a held one fails at once
        ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 0"));
        // BEGIN IMMEDIATE asks for the write lock at once, so this fails if the edit holds the
        // lock while it judges.
        auto wrote = other->exec(fmt::format(
            "BEGIN IMMEDIATE; UPDATE operation SET description = 'ЗЗ абвгдеёжзи абвгдеёжзи абвгдеёжзи 17 #!' "
            "WHERE id = {}; COMMIT",
            later));
        EXPECT_TRUE(wrote) << wrote.error();
    });
    EXPECT_EQ(error(AddAlias{ivan, std::nullopt, pattern}), fmt::format("шаблон слишком сложный: {}", pattern));
    // One judging on the copy taken before the write, and one more after the edit finds the
    // database changed.
    EXPECT_EQ(judged, 2);
    EXPECT_EQ(scalar(t, "SELECT COUNT(*) FROM alias"), "0");

    // Nothing committed meanwhile: the edit takes the answer judged ahead, and judges once.
    judged = 1;
    EXPECT_EQ(error(AddAlias{ivan, std::nullopt, "re:Покупка \\d+"}), "успех: null");
    EXPECT_EQ(judged, 2);
    // The hook captures local variables by reference, so it must be removed before they go out of
    // scope.
    tame::on_judging({});
}

}  // namespace
}  // namespace vornelok::store::registry
