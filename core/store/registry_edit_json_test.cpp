/*
 * Checks the JSON form of an edit by the exact texts of refusals, by what the reader takes and by
 * what the writer puts out. Two tests run tables of inputs through read_edit, a third compares
 * write_edit with literal texts, and the last sends edits of each variant through write_edit and
 * back, asking for an equal edit. A round trip alone would miss a change made alike in reader and
 * writer; the literal texts catch that. The tests share no state.
 */
#include <set>

#include <gtest/gtest.h>

#include "core/store/registry_edit.hpp"

namespace vornelok::store::registry {
namespace {

using nlohmann::json;

// Gives both outcomes as one string, so a case that is wrongly accepted fails the comparison and
// shows the edit; the Russian prefix means "read". json::parse throws on malformed text, so inputs
// must be valid JSON even where the edit is not.
std::string read_error(std::string_view text) {
    auto edit = read_edit(json::parse(text));
    return edit ? "прочитано: " + write_edit(*edit) : edit.error();
}

// Pins the order of the checks as well as the wording: an object, a tag present, a string, a known
// one, then the fields. A new variant or a renamed tag changes the list in both unknown variant
// cases, which follows variant order.
TEST(EditJson, FaultDescriptions) {
    struct Case {
        std::string_view text, want;
    };
    // Some numbers sit on the edges of the integer types. 9223372036854775808 is one above the
    // int64 maximum but fits uint64, hence "invalid value"; 18446744073709551616 is one above the
    // uint64 maximum, so the parser makes it a double, whose 17 shortest digits are padded by
    // three zeros. The list type is spelled out because a loop cannot deduce it from nested
    // braces.
    for (auto [text, want] : std::initializer_list<Case>{
             {R"([])", "invalid type: sequence, expected internally tagged enum Edit"},
             {R"("add_party")", R"(invalid type: string "add_party", expected internally tagged enum Edit)"},
             {R"({"id":1})", "missing field `op`"},
             {R"({"OP":"delete_alias","id":1})", "missing field `op`"},
             {R"({"op":5})", "invalid type: integer `5`, expected variant identifier"},
             {R"({"op":null})", "invalid type: null, expected variant identifier"},
             {R"({"op":"Delete_alias","id":1})",
              "unknown variant `Delete_alias`, expected one of `rename_account`, `set_archived`, `add_contract`, "
              "`add_party`, `update_party`, `delete_party`, `add_alias`, `delete_alias`, `set_card`, "
              "`delete_card`, `mark`, `add_category`, `update_category`, `delete_category`, "
              "`add_category_rule`, `delete_category_rule`, `set_party_category`, `set_source`, "
              "`mark_untracked`, `set_untracked`, `set_op_category`, `apply_proposal`, `reject_proposal`, "
              "`restore_alias`, `restore_category_rule`, `restore_category`, `unapply_proposal`"},
             // a tag fault comes before any field fault
             {R"({"id":"x","op":"delete-alias"})", "unknown variant `delete-alias`, expected one of `rename_account`, "
                                                    "`set_archived`, `add_contract`, `add_party`, `update_party`, "
                                                    "`delete_party`, `add_alias`, `delete_alias`, `set_card`, "
                                                    "`delete_card`, `mark`, `add_category`, `update_category`, "
                                                    "`delete_category`, `add_category_rule`, `delete_category_rule`, "
                                                    "`set_party_category`, `set_source`, `mark_untracked`, "
                                                    "`set_untracked`, `set_op_category`, `apply_proposal`, "
                                                    "`reject_proposal`, `restore_alias`, `restore_category_rule`, "
                                                    "`restore_category`, `unapply_proposal`"},
             {R"({"op":"delete_alias","ID":1})", "missing field `id`"},
             {R"({"op":"delete_alias","id":12.0})", "invalid type: floating point `12.0`, expected i64"},
             {R"({"op":"delete_alias","id":1e3})", "invalid type: floating point `1000.0`, expected i64"},
             {R"({"op":"delete_alias","id":0.5})", "invalid type: floating point `0.5`, expected i64"},
             {R"({"op":"delete_alias","id":"12"})", R"(invalid type: string "12", expected i64)"},
             {R"({"op":"delete_alias","id":true})", "invalid type: boolean `true`, expected i64"},
             {R"({"op":"delete_alias","id":null})", "invalid type: null, expected i64"},
             {R"({"op":"delete_alias","id":[]})", "invalid type: sequence, expected i64"},
             {R"({"op":"delete_alias","id":{}})", "invalid type: map, expected i64"},
             {R"({"op":"delete_alias","id":9223372036854775808})",
              "invalid value: integer `9223372036854775808`, expected i64"},
             {R"({"op":"delete_alias","id":18446744073709551615})",
              "invalid value: integer `18446744073709551615`, expected i64"},
             {R"({"op":"delete_alias","id":18446744073709551616})",
              "invalid type: floating point `18446744073709552000.0`, expected i64"},
             {R"({"op":"delete_alias","id":-9223372036854775809})",
              "invalid type: floating point `-9223372036854776000.0`, expected i64"},
             {R"({"op":"set_archived","folder":"sber/x","archived":1})", "invalid type: integer `1`, expected a boolean"},
             {R"({"op":"set_archived","folder":"sber/x","archived":"true"})",
              R"(invalid type: string "true", expected a boolean)"},
             {R"({"op":"set_archived","folder":"sber/x"})", "missing field `archived`"},
             {R"({"op":"add_party","label":null,"incoming":"income"})", "invalid type: null, expected a string"},
             // a wrong type comes before a missing field
             {R"({"op":"update_party","incoming":5})", "invalid type: integer `5`, expected a string"},
             {R"({"op":"update_party"})", "missing field `id`"},
             {R"({"op":"add_alias","party":"7","pattern":"x"})", R"(invalid type: string "7", expected i64)"},
             {R"({"op":"add_alias","contract":7,"pattern":"x"})", "invalid type: integer `7`, expected a string"},
             {R"({"op":"restore_category","category":[]})", "invalid type: sequence, expected struct DeletedCategory"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[],"ops":[],"parties":[]}})",
              "missing field `proposals`"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":{},"ops":[],"parties":[],"proposals":[]}})",
              "invalid type: map, expected a sequence"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[[1]],"ops":[],"parties":[],"proposals":[]}})",
              "invalid length 1, expected a tuple of size 2"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[[1,"a","b"]],"ops":[],"parties":[],"proposals":[]}})",
              "invalid length 3, expected 2 elements in sequence"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[["1","a"]],"ops":[],"parties":[],"proposals":[]}})",
              R"(invalid type: string "1", expected i64)"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[7],"ops":[],"parties":[],"proposals":[]}})",
              "invalid type: integer `7`, expected a tuple of size 2"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[],"ops":[1],"parties":[],"proposals":[]}})",
              "invalid type: integer `1`, expected struct ManualChoice"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[],"ops":[{"account":"a"}],"parties":[],"proposals":[]}})",
              "missing field `fp`"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[],"ops":[],"parties":[],"proposals":[null]}})",
              "invalid type: null, expected struct ProposalRow"},
             {R"({"op":"restore_category","category":{"id":1,"name":"a","kind":"spending","position":1,"rules":[],"ops":[],"parties":[],"proposals":[{"id":1,"created":"2024-01-01","note":"","status":"new","pattern":5}]}})",
              "invalid type: integer `5`, expected a string"},
             {R"({"op":"set_card","tail":"1\n2\"","holder":7})", "invalid type: integer `7`, expected a string"},
             {R"({"op":"set_source","party":1,"distribute":false,"days":["5"]})", "invalid type: sequence, expected a string"},
         }) {
        // The cases share one check, so a failure names its input through this trace; EXPECT then
        // lets the remaining cases run.
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error(text), want);
    }
}

// Covers what the reader lets pass: the tag may follow the fields, and unknown keys are ignored
// whatever they hold, "ID" among them because keys are matched by case. A required text may be
// empty, and an optional field reads the same whether null or absent.
TEST(EditJson, ReadsWhatTheFormatAllows) {
    struct Case {
        std::string_view text;
        Edit want;
    };
    // The two int64 limits take different paths in the reader: the minimum is stored as a signed
    // number, while the maximum is stored as unsigned and just passes the range check.
    for (const auto& [text, want] : std::initializer_list<Case>{
             {R"({"id":42,"op":"delete_alias"})", DeleteAlias{42}},
             {R"({"op":"delete_alias","id":-5,"note":[1,{"x":null}],"ID":"x"})", DeleteAlias{-5}},
             {R"({"op":"delete_alias","id":-9223372036854775808})", DeleteAlias{INT64_MIN}},
             {R"({"op":"delete_alias","id":9223372036854775807})", DeleteAlias{INT64_MAX}},
             {R"({"op":"add_alias","party":3,"pattern":"x"})", AddAlias{3, std::nullopt, "x"}},
             {R"({"op":"add_alias","party":3,"contract":null,"pattern":"x"})", AddAlias{3, std::nullopt, "x"}},
             {R"({"op":"set_op_category","operation":1})", SetOpCategory{1, std::nullopt}},
             {R"({"op":"set_party_category","party":1,"category":null})", SetPartyCategory{1, std::nullopt}},
             {R"({"op":"add_party","label":"","incoming":"income"})", AddParty{"", "income"}},
             {R"({"op":"delete_party","id":4})", DeleteParty{4, std::nullopt}},
             // JSON reads "-0" as the integer 0: it is taken as 0, not refused as a float
             {R"({"op":"delete_alias","id":-0})", DeleteAlias{0}},
         }) {
        SCOPED_TRACE(text);
        auto got = read_edit(json::parse(text));
        // Has to be ASSERT, since got is dereferenced next and needs a value. A refusal ends the
        // whole test here and prints its fault text.
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, want);
    }
}

// Compares whole texts, so key order, spacing and escaping are all fixed.
TEST(EditJson, WritesTheDocumentedForm) {
    EXPECT_EQ(write_edit(Edit(DeleteCategory{12})), R"({"op":"delete_category","id":12})");
    // Empty text and an empty optional stay apart: bank is written as "" and drop_alias as null,
    // and neither key is left out.
    EXPECT_EQ(write_edit(Edit(SetUntracked{7, false, "", std::nullopt})),
              R"({"op":"set_untracked","party":7,"untracked":false,"bank":"","drop_alias":null})");
    EXPECT_EQ(write_edit(std::nullopt), "null");
    EXPECT_EQ(write_edit(Edit(SetCard{"/\"\\\b\f\n\r\t\x01\x1f\x7f", "Иван"})),
              R"({"op":"set_card","tail":"/\"\\\b\f\n\r\t\u0001\u001f)"
              "\x7f"
              R"(","holder":"Иван"})");
    // Empty lists are written as [], since the reader refuses both null and a missing key for
    // them.
    EXPECT_EQ(write_edit(Edit(RestoreCategory{{5, "Кофе", "spending", 9, {}, {}, {}, {}}})),
              R"({"op":"restore_category","category":{"id":5,"name":"Кофе","kind":"spending","position":9,)"
              R"("rules":[],"ops":[],"parties":[],"proposals":[]}})");
    // a note written by another program may hold bytes that are not UTF-8
    undo::ProposalRow odd{1, "2024-01-01", "кофе\xff", std::nullopt, std::nullopt, "x\xc3", "new"};
    // The pattern ends in 0xff, which UTF-8 does not use, and the note in 0xc3, the first byte of
    // a two-byte character. Each turns into one U+FFFD while the letters before it stay whole.
    EXPECT_EQ(write_edit(Edit(RestoreCategory{{5, "К", "spending", 1, {}, {}, {}, {odd}}})),
              R"({"op":"restore_category","category":{"id":5,"name":"К","kind":"spending","position":1,)"
              R"("rules":[],"ops":[],"parties":[],"proposals":[{"id":1,"created":"2024-01-01",)"
              R"("pattern":"кофе�","account":null,"fp":null,"note":"x�","status":"new"}]}})");
}

TEST(EditJson, EveryVariantReadsBackAsWritten) {
    // Mixes quotes, backslash, control characters and Cyrillic. It has to be well-formed UTF-8:
    // write_edit would replace a bad byte, and the edit read back would not be equal.
    const std::string odd = "Кофе \"«»\"\\ /\n\t\x01\x1f ё";
    // Fills each list, so the readers of all three nested records and of the tuple run. The two
    // proposals complement each other: one sets pattern and leaves account and fp empty, the other
    // does the reverse.
    undo::DeletedCategory full{
        -3,
        odd,
        "outside",
        INT64_MIN,
        {{1, "re:(?i)кофе"}, {INT64_MAX, ""}},
        {{"sber/main", "fp1"}, {odd, ""}},
        {1, 2, -7},
        {{4, "2024-02-03", "мcc", std::nullopt, std::nullopt, odd, "applied"},
         {5, "", std::nullopt, "sber/main", "fp", "", "new"}}};
    // Where one entry leaves a field std::nullopt, another entry of the same variant sets it. The
    // count at the end sees just variants, so a new optional field needs its second entry added by
    // hand.
    std::vector<Edit> edits = {
        RenameAccount{"sber/main", odd},
        SetArchived{"sber/main", true},
        AddContract{"sber", "4081", std::nullopt, odd},
        AddContract{"sber", "", "sber/main", ""},
        AddParty{odd, "refund"},
        UpdateParty{INT64_MAX, "Иван", "income"},
        DeleteParty{2, std::nullopt},
        DeleteParty{2, 1},
        AddAlias{std::nullopt, "4081", "re:^\\d+$"},
        AddAlias{5, std::nullopt, odd},
        DeleteAlias{7},
        SetCard{"1234", odd},
        DeleteCard{" 12 "},
        Mark{"Зерно", "ZERNO COFFEE"},
        AddCategory{"Кофе", "spending"},
        UpdateCategory{3, "", ""},
        DeleteCategory{INT64_MIN},
        AddCategoryRule{1, "mcc:5411"},
        DeleteCategoryRule{0},
        SetPartyCategory{1, std::nullopt},
        SetPartyCategory{1, 9},
        SetSource{1, true, "5, 20"},
        MarkUntracked{"Вклад", "", "phone:+79001234567"},
        SetUntracked{7, false, "", std::nullopt},
        SetUntracked{7, true, odd, 12},
        SetOpCategory{1, 2},
        SetOpCategory{1, std::nullopt},
        ApplyProposal{1},
        RejectProposal{2},
        RestoreAlias{3, std::nullopt, "4081", odd},
        RestoreAlias{3, 4, std::nullopt, ""},
        RestoreCategoryRule{3, 4, odd},
        RestoreCategory{full},
        RestoreCategory{{1, "", "", 0, {}, {}, {}, {}}},
        UnapplyProposal{1, true, std::nullopt},
        UnapplyProposal{1, false, 5},
    };
    std::set<std::size_t> variants;
    for (const Edit& edit : edits) {
        std::string written = write_edit(edit);
        SCOPED_TRACE(written);
        auto back = read_edit(json::parse(written));
        // Leaves the test at the first refusal, before the count of variants is reached.
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, edit);
        // Compares tag_of with the written text and not with the edit read back, so the check does
        // not rest on read_edit.
        EXPECT_EQ(tag_of(edit), json::parse(written)["op"].get<std::string>());
        variants.insert(edit.index());
    }
    // Several entries of one variant count once in the set, so this fails when a variant is added
    // to Edit with no entry in edits.
    EXPECT_EQ(variants.size(), std::variant_size_v<Edit>);
}

}  // namespace
}  // namespace vornelok::store::registry
