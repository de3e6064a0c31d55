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

namespace vornelok {
namespace {

namespace fs = std::filesystem;
namespace shapes = testing::shapes;
using nlohmann::json;

// Texts a pattern hits its limit on only as the book reads them, never as they are stored: the
// names masked (a rule sees the shown text), the card numbers named (an alias first reads them
// so). Saved, such a pattern is set aside by the book, and the previews must say so.
std::string masked_name(std::size_t k) {
    return fmt::format("Получатель: Иван Иванович И. {} {} #!", shapes::words(), k);
}
std::string named_card(std::size_t k) {
    return fmt::format("Оплата 427601******1234 {} {} #!", shapes::words(), k);
}

constexpr std::size_t kAsideTexts = 12;

// Patterns accepted at save that the book sets aside.
std::vector<shapes::Shape> aside_only() {
    return {
        {"behind_a_masked_name", R"(re:(?<=<ФИО>) (\w+\s?)+!)", "", false, false},
        {"behind_a_named_card", R"(re:(?<=…1234 )(\w+\s?)+!)", "", false, false},
    };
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

class Folder {
public:
    Folder() {
        fs::create_directories(dir_.path() / "data");
        fs::copy_file(book_file(), dir_.path() / "data" / "vornelok.db");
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
    for (const shapes::Shape& shape : aside_only()) out.push_back(shape);
    return out;
}

// The save answers what the preview answered: the same refusal, or saved and then the book's
// verdict the preview announced, and as many operations changed as it counted.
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
    bool set_aside = said.contains("set_aside");
    if (set_aside) {
        EXPECT_EQ(said["set_aside"], judge::set_aside_text(shape.pattern));
    }
    EXPECT_EQ(folder.warned(shape.pattern), set_aside);
    auto after = folder.operations();
    std::uint64_t moved = 0;
    for (const auto& [id, was] : before) {
        const auto& now = after.at(id);
        moved += alias ? (now.second == shape.label && was.second != shape.label) : now.first != was.first;
    }
    EXPECT_EQ(moved, said[moved_key].get<std::uint64_t>());
    if (set_aside) {
        EXPECT_EQ(moved, 0u);
    }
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

// The patterns only the book's reading makes costly are saved and then set aside: the previews
// said so.
TEST(PatternPreview, APatternTheBookSetsAsideIsAnnounced) {
    for (const auto& [command, shape] : {std::pair{"category_rule_preview", aside_only()[0]},
                                         std::pair{"mark_preview", aside_only()[1]}}) {
        SCOPED_TRACE(shape.name);
        book_file();
        Folder folder;
        json args = std::string_view(command) == "mark_preview"
                        ? json{{"label", shape.label}, {"pattern", shape.pattern}}
                        : json{{"category", cash}, {"pattern", shape.pattern}};
        json said = json::parse(folder.call(command, args));
        EXPECT_EQ(said["set_aside"], judge::set_aside_text(shape.pattern));
    }
}

}  // namespace
}  // namespace vornelok
