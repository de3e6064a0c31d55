// The directory's read commands through `vrk call` on a small data folder, plain and with the
// anonymised display on: golden answers in tests/data/anon (VORNELOK_WRITE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"

namespace vornelok::vrk_call_directory_test {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(VORNELOK_SOURCE_DIR) / "tests" / "data" / "anon";

std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Called {
    int code = -1;
    std::string out;
    std::string err;
};

class VrkDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() / "data-dir";
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
        ASSERT_EQ(vrk({"about"}).code, 0);
        auto db = store::schema::connect(data_ / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(read_file(kGolden / "fixture.sql"));
        ASSERT_TRUE(done) << done.error();
    }
    void TearDown() override { ::unsetenv("VORNELOK_ANON"); }

    Called vrk(std::vector<std::string> args) {
        args.insert(args.begin(), {"call", "--today", "2024-04-15"});
        auto out = sys::run(sys::Command{fs::path(std::getenv("VORNELOK_BIN")) / "vrk", args}, std::nullopt);
        EXPECT_TRUE(out) << out.error();
        if (!out) return {};
        return Called{out->exit.code.value_or(-1), out->out, out->err};
    }

    std::string answer(const std::vector<std::string>& args) {
        auto run = vrk(args);
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }

    std::string rejection(const std::vector<std::string>& args) {
        auto run = vrk(args);
        EXPECT_NE(run.code, 0) << run.out;
        return run.err;
    }

    testing::TempDir dir_;
    fs::path data_;
};

struct Call {
    std::string name;
    std::string command;
    std::string args;
};

const std::vector<Call>& calls() {
    static const std::vector<Call> list = {
        {"directory", "directory", "{}"},
        {"operations", "operations", R"({"query": {"start": "2024-03-01", "end": "2024-03-31"}})"},
        {"overview", "overview", R"({"start": "2024-03-01", "end": "2024-03-31"})"},
        {"mark_preview", "mark_preview", R"({"label": "Лабиринт", "pattern": "лабиринт"})"},
        {"untracked_preview", "untracked_preview", R"({"label": "Копилка", "pattern": "556677"})"},
        {"mark_suggest", "mark_suggest", R"({"id": 2})"},
        {"untracked_suggest", "untracked_suggest", R"({"ids": [1, 2, 3]})"},
        {"category_rule_preview", "category_rule_preview", R"({"category": 36, "pattern": "re:лабиринт|договор"})"},
        {"analytics", "analytics", R"({"start": "2024-03-01", "end": "2024-03-31"})"},
        {"completeness", "completeness", "{}"},
    };
    return list;
}

// Stored texts, their numbers, contract digits and patterns of the fixture: none may reach an
// anonymised answer (the processed texts may, and do).
constexpr std::array<std::string_view, 14> kPrivate = {
    "Перевод по номеру телефона +79161234567 Мама",
    "Оплата ООО «Лабиринт» ИНН 7701234567 счёт 40702810900000012345",
    "Перевод по договору № 556677 лицевой счёт 1234567890123",
    "Зачисление 4312 заработной платы",
    "+79161234567", "7701234567", "40817810099910004312", "40702810900000012345", "1234567890123", "4312",
    "phone:", "mcc:5942", "re:Лабиринт", "re:Зачисление"};

TEST_F(VrkDirectory, AnswersMatchTheGoldenFilesPlainAndAnonymised) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    bool write = std::getenv("VORNELOK_WRITE_GOLDEN") != nullptr;
    for (bool anonymised : {false, true}) {
        if (anonymised) ::setenv("VORNELOK_ANON", "1", 1);
        for (const Call& call : calls()) {
            SCOPED_TRACE(call.name + (anonymised ? " (anon)" : ""));
            std::string got = answer({call.command, call.args});
            auto pretty = nlohmann::ordered_json::parse(got).dump(2) + "\n";
            fs::path file = kGolden / (call.name + (anonymised ? ".anon.json" : ".plain.json"));
            if (write) std::ofstream(file) << pretty;
            EXPECT_EQ(pretty, read_file(file));
            if (!anonymised) continue;
            for (std::string_view secret : kPrivate) EXPECT_EQ(got.find(secret), std::string::npos) << secret;
            if (call.name == "operations") {
                EXPECT_NE(got.find("лицевой счёт <номер>"), std::string::npos);
            }
        }
    }
}

TEST_F(VrkDirectory, OnlyExactlyOneSwitchesTheDisplay) {
    // Every command for one near miss; each process costs a start and a book load, so the other
    // values are tried on the two commands that rewrite the most.
    for (const char* value : {"1 ", "true", "0", ""}) {
        SCOPED_TRACE(value);
        ::setenv("VORNELOK_ANON", value, 1);
        for (const Call& call : calls()) {
            if (std::string_view(value) != "1 " && call.name != "directory" && call.name != "operations") continue;
            auto pretty = nlohmann::ordered_json::parse(answer({call.command, call.args})).dump(2) + "\n";
            EXPECT_EQ(pretty, read_file(kGolden / (call.name + ".plain.json"))) << call.name;
        }
    }
    for (const char* command : {"pay_periods", "distribution"}) {
        ::setenv("VORNELOK_ANON", "1", 1);
        std::string on = answer({command, "{}"});
        ::unsetenv("VORNELOK_ANON");
        EXPECT_EQ(on, answer({command, "{}"})) << command;
    }
}

TEST_F(VrkDirectory, MarksAreRefusedWhileAnonymisedAndRulesPass) {
    ::setenv("VORNELOK_ANON", "1", 1);
    for (std::string_view edit : {R"({"op": "mark", "label": "Лабиринт", "pattern": "лабиринт"})",
                                  R"({"op": "mark_untracked", "label": "Копилка", "bank": "", "pattern": "556677"})"}) {
        EXPECT_EQ(rejection({"registry_edit", fmt::format(R"({{"edit": {}}})", edit)}),
                  "в обезличенном показе правила замаскированы — метка не записывается\n");
    }
    std::string inverse =
        answer({"registry_edit", R"({"edit": {"op": "add_category_rule", "category": 36, "pattern": "книжн"}})"});
    EXPECT_TRUE(inverse.starts_with(R"({"op":"delete_category_rule")")) << inverse;
    ::unsetenv("VORNELOK_ANON");
    auto parties = nlohmann::json::parse(answer({"directory", "{}"}))["parties"];
    EXPECT_EQ(parties.size(), 2u) << parties.dump();
}

TEST_F(VrkDirectory, RefusalsReachTheCaller) {
    struct Case {
        std::string command, args, want;
    };
    for (const auto& [command, args, want] : std::initializer_list<Case>{
             {"mark_suggest", R"({"id": 99})", "операции нет в книге\n"},
             {"mark_preview", R"({"label": " ", "pattern": "x"})", "пустая метка\n"},
             {"mark_preview", R"({"label": "Мама", "pattern": "ab"})",
              "правило короче 3 знаков совпадёт со случайными операциями\n"},
             {"mark_preview", R"({"label": "Мама", "pattern": "re:(((("})", "псевдоним справочника не разобран: "},
             {"untracked_preview", R"({"label": "Основной", "pattern": "556677"})",
              "так называется свой счёт — выберите другую метку\n"},
             {"category_rule_preview", R"({"category": "5", "pattern": "x"})",
              "invalid args `category` for command `category_rule_preview`: "},
             {"category_rule_preview", R"({"category": 36, "pattern": "  "})", "пустое правило\n"},
             {"category_rule_preview", R"({"category": 999, "pattern": "x"})", "категории нет в справочнике\n"},
             {"category_rule_preview", R"({"category": 36, "pattern": "re:^(\\w+\\s?)+\\d$"})",
              "шаблон слишком сложный: re:^(\\w+\\s?)+\\d$\n"},
         }) {
        SCOPED_TRACE(command + " " + args);
        std::string err = rejection({command, args});
        EXPECT_TRUE(err.starts_with(want)) << err;
    }
}

// A stored text with bytes that are not UTF-8, as an outside agent may write a proposal's note,
// reaches the answer with U+FFFD in their place, plain and anonymised.
TEST_F(VrkDirectory, InvalidBytesOfAStoredTextBecomeReplacementCharacters) {
    auto db = store::schema::connect(data_ / "data" / "vornelok.db");
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("UPDATE proposal SET note = CAST(X'D0BAFF' AS TEXT) WHERE note = 'книжный'"));
    for (bool anonymised : {false, true}) {
        SCOPED_TRACE(anonymised);
        if (anonymised) ::setenv("VORNELOK_ANON", "1", 1);
        auto directory = nlohmann::json::parse(answer({"directory", "{}"}));
        std::vector<std::string> notes;
        for (const auto& proposal : directory["proposals"]) notes.push_back(proposal["note"]);
        EXPECT_EQ(notes, (std::vector<std::string>{"к\uFFFD", "разовый"}));
    }
}

}  // namespace
}  // namespace vornelok::vrk_call_directory_test
