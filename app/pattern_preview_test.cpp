// A preview says what saving does: for every pattern of the judge's table, the mark
// preview and the rule preview answer the save's refusal word for word, and when the edit is
// saved, the overview warns of the pattern exactly when the preview said the book would set it
// aside, and the operations that change are the ones the preview counted. Through the window's
// command table, each case on a copy of one small book.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/state.hpp"
#include "core/date.hpp"
#include "core/judge.hpp"
#include "core/testing/db.hpp"
#include "core/testing/rows.hpp"
#include "core/testing/pattern_shapes.hpp"

namespace vornelok::pattern_preview_test {
namespace {

namespace fs = std::filesystem;
namespace shapes = testing::shapes;
using nlohmann::json;

// Texts a pattern hits its limit on only as the book reads them, never as they are stored: the
// names masked (a rule sees the shown text), the card numbers named (an alias first reads them
// so). The save check looks at the texts as the book reads them, and refuses such a pattern;
// an alias never reads a masked name, the masking comes after the aliases.
std::string masked_name(std::size_t k) {
    return fmt::format("Получатель: Иван Иванович И. {} {} #!", shapes::words(), k);
}
std::string named_card(std::size_t k) {
    return fmt::format("Оплата 427601******1234 {} {} #!", shapes::words(), k);
}

constexpr std::size_t kAsideTexts = 12;

// Patterns costly only on the texts as the book reads them.
std::vector<shapes::Shape> as_read() {
    return {
        {"behind_a_masked_name", R"(re:(?<=<ФИО>) (\w+\s?)+!)", "", true, false},
        {"behind_a_named_card", R"(re:(?<=…1234 )(\w+\s?)+!)", "", true, true},
    };
}

// Long texts without "#", on which a look-ahead to "#" reads the rest of the text at every place:
// a book of them alone, on which each such pattern costs more than half of what the patterns of
// its kind may spend.
constexpr std::size_t kWorkTexts = 40;
std::string work_text(std::size_t k) {
    std::string out = fmt::format("ZZWORK {}", k);
    for (int i = 0; i < 12; ++i) out += " абвгдеёжзи";
    return out;
}

// The category the table's rules are added to.
std::int64_t cash = 0;

// The book of the table: ordinary texts, the costly text of each shape, and texts that only the
// book's reading makes costly; with the parties of the table's labels.
const fs::path& book_file() {
    static testing::TempDir dir;
    static fs::path file = [] {
        testing::TestDb t;
        cash = std::stoll(testing::scalar(t.db(), "SELECT id FROM category WHERE code = 'cash'"));
        t.account("a", "Карта");
        std::int64_t statement = t.statement("a", "a", "2024-01-01", "2024-12-31");
        std::size_t n = 0;
        auto add = [&](const std::string& text, const char* amount) {
            t.op({.folder = "a", .date = fmt::format("2024-{:02}-01", 1 + n++ % 12), .amount = amount,
                  .description = text, .statement = statement});
        };
        for (const std::string& text : shapes::ordinary_texts()) add(text, "-10.00");
        for (const shapes::Shape& shape : shapes::costly())
            if (!shape.costly.empty()) add(shape.costly, "-20.00");
        for (std::size_t k = 0; k < kAsideTexts; ++k) {
            add(masked_name(k), "-30.00");
            add(named_card(k), "-40.00");
        }
        t.exec("INSERT INTO party (label) VALUES ('Метка')");
        t.exec(fmt::format("INSERT INTO party (label) VALUES ('{}')", shapes::long_label()));
        fs::path out = dir.path() / "book.db";
        fs::copy_file(t.file(), out);
        return out;
    }();
    return file;
}

const fs::path& work_book() {
    static testing::TempDir dir;
    static fs::path file = [] {
        testing::TestDb t;
        t.account("a", "Карта");
        std::int64_t statement = t.statement("a", "a", "2024-01-01", "2024-12-31");
        for (std::size_t k = 0; k < kWorkTexts; ++k)
            t.op({.folder = "a", .date = "2024-05-01", .amount = "-50.00", .description = work_text(k),
                  .statement = statement});
        fs::path out = dir.path() / "work.db";
        fs::copy_file(t.file(), out);
        return out;
    }();
    return file;
}

class Folder {
public:
    explicit Folder(const fs::path& book = book_file()) {
        fs::create_directories(dir_.path() / "data");
        fs::copy_file(book, dir_.path() / "data" / "vornelok.db");
        ::setenv("VORNELOK_DATA", dir_.path().c_str(), 1);
        ::unsetenv("VORNELOK_ANON");
    }
    ~Folder() { ::unsetenv("VORNELOK_DATA"); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The reply, or the error text marked.
    std::string call(const std::string& command, const json& args) {
        auto got = commands::dispatch::call(state_, command, args.dump());
        return got ? *got : "ошибка: " + got.error();
    }

    // Each operation of all time by id: its category and its party.
    std::map<std::int64_t, std::pair<std::string, std::string>> operations() {
        json reply = json::parse(call("operations", {{"query", {{"start", "2015-01-01"}, {"end", "2025-12-31"}}}}));
        std::map<std::int64_t, std::pair<std::string, std::string>> out;
        for (const json& row : reply["items"])
            out[row["id"].get<std::int64_t>()] = {row["category"].is_string() ? row["category"].get<std::string>() : "",
                                                  row["party"].is_string() ? row["party"].get<std::string>() : ""};
        return out;
    }

    bool warned(std::string_view pattern) {
        json reply = json::parse(call("overview", {{"start", "2015-01-01"}, {"end", "2025-12-31"}}));
        std::string text = judge::set_aside_text(pattern);
        for (const json& w : reply["warnings"])
            if (w["text"] == text) return true;
        return false;
    }

private:
    testing::TempDir dir_;
    state::AppState state_{state::Options{.startup = {}, .today = *date::parse_ymd("2025-01-01"), .emit = {}}};
};

std::vector<shapes::Shape> table() {
    std::vector<shapes::Shape> out = shapes::costly();
    for (const shapes::Shape& shape : shapes::ordinary()) out.push_back(shape);
    for (const shapes::Shape& shape : as_read()) out.push_back(shape);
    return out;
}

// The save answers what the preview answered: the same refusal, or saved and kept by the book,
// and as many operations changed as it counted.
void expect_agreement(Folder& folder, const shapes::Shape& shape, const std::string& preview, const json& edit,
                      const std::string& moved_key, bool alias) {
    auto before = folder.operations();
    std::string saved = folder.call("registry_edit", {{"edit", edit}});
    if (preview.starts_with("ошибка: ")) {
        EXPECT_EQ(saved, preview);
        EXPECT_EQ(saved, fmt::format("ошибка: шаблон слишком сложный: {}", shape.pattern));
        return;
    }
    ASSERT_FALSE(saved.starts_with("ошибка: ")) << saved;
    json said = json::parse(preview);
    EXPECT_FALSE(folder.warned(shape.pattern));
    auto after = folder.operations();
    std::uint64_t moved = 0;
    for (const auto& [id, was] : before) {
        const auto& now = after.at(id);
        moved += alias ? (now.second == shape.label && was.second != shape.label) : now.first != was.first;
    }
    EXPECT_EQ(moved, said[moved_key].get<std::uint64_t>());
}

TEST(PatternPreview, RulePreviewAgreesWithTheOverviewAfterSave) {
    for (const shapes::Shape& shape : table()) {
        SCOPED_TRACE(shape.name);
        Folder folder;
        book_file();
        std::int64_t category = cash;
        std::string preview = folder.call("category_rule_preview", {{"category", category}, {"pattern", shape.pattern}});
        EXPECT_EQ(preview.starts_with("ошибка: "), shape.rule_refused) << preview;
        json edit = {{"op", "add_category_rule"}, {"category", category}, {"pattern", shape.pattern}};
        expect_agreement(folder, shape, preview, edit, "affected", false);
    }
}

TEST(PatternPreview, MarkPreviewAgreesWithTheOverviewAfterSave) {
    for (const shapes::Shape& shape : table()) {
        SCOPED_TRACE(shape.name);
        Folder folder;
        std::string preview = folder.call("mark_preview", {{"label", shape.label}, {"pattern", shape.pattern}});
        EXPECT_EQ(preview.starts_with("ошибка: "), shape.alias_refused) << preview;
        json edit = {{"op", "mark"}, {"label", shape.label}, {"pattern", shape.pattern}};
        expect_agreement(folder, shape, preview, edit, "gain", true);
    }
}

// Patterns each within the budget of their kind, and past it together: whether the book would set
// the newer one aside (the costliest, the newest among equals) or the costlier stored one, the
// newer one's preview and its save answer the same refusal, and the book keeps the stored one.
TEST(PatternPreview, APatternPastTheSharedBudgetIsRefusedAndTheStoredOneKept) {
    struct Case {
        std::string stored, added;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"(re:(?=[^#]*[#ѣ]))", R"(re:(?=[^#]*[#ѥ]))"},
             {R"(re:(?=[^#]*[#ѣ]))", R"(re:(?=[^#]{0,40}[#ѥ]))"},
         }) {
        for (bool alias : {false, true}) {
            SCOPED_TRACE(fmt::format("{} after {}, {}", c.added, c.stored, alias ? "aliases" : "rules"));
            book_file();
            Folder folder(work_book());
            json stored_edit = alias ? json{{"op", "mark"}, {"label", "Метка"}, {"pattern", c.stored}}
                                     : json{{"op", "add_category_rule"}, {"category", cash}, {"pattern", c.stored}};
            std::string stored = folder.call("registry_edit", {{"edit", stored_edit}});
            ASSERT_FALSE(stored.starts_with("ошибка")) << stored;
            ASSERT_FALSE(folder.warned(c.stored));
            std::string refused = "ошибка: шаблон слишком сложный: " + c.added;
            std::string reply = alias ? folder.call("mark_preview", {{"label", "Другая"}, {"pattern", c.added}})
                                      : folder.call("category_rule_preview", {{"category", cash}, {"pattern", c.added}});
            EXPECT_EQ(reply, refused);
            json added_edit = alias ? json{{"op", "mark"}, {"label", "Другая"}, {"pattern", c.added}}
                                    : json{{"op", "add_category_rule"}, {"category", cash}, {"pattern", c.added}};
            EXPECT_EQ(folder.call("registry_edit", {{"edit", added_edit}}), refused);
            EXPECT_FALSE(folder.warned(c.added));
            EXPECT_FALSE(folder.warned(c.stored));
        }
    }
}

// One alias may be stored twice for a party: the save judges the copy it stores, which the book
// sets aside beside the first, and refuses it.
TEST(PatternPreview, AnAliasStoredTwiceIsJudgedAsTheNewCopy) {
    const std::string pattern = R"(re:(?=[^#]*[#ѣ]))";
    book_file();
    Folder folder(work_book());
    ASSERT_FALSE(folder.call("registry_edit", {{"edit", {{"op", "mark"}, {"label", "Метка"}, {"pattern", pattern}}}})
                     .starts_with("ошибка"));
    std::int64_t party = 0;
    json directory = json::parse(folder.call("directory", json::object()));
    for (const json& p : directory["parties"])
        if (p["label"] == "Метка") party = p["id"].get<std::int64_t>();
    ASSERT_NE(party, 0);
    json again = {{"op", "add_alias"}, {"party", party}, {"pattern", pattern}};
    EXPECT_EQ(folder.call("registry_edit", {{"edit", again}}), "ошибка: шаблон слишком сложный: " + pattern);
    EXPECT_FALSE(folder.warned(pattern));
}

}  // namespace
}  // namespace vornelok::pattern_preview_test
