// The desktop window end to end under Xvfb: the probe page checks the bridge, the refusals and
// the menu's event from inside the page and reports through its title and a coloured block; the
// test reads both from `vornelok-probe --screenshot`.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/store/backup.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/sys/process.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "core/testing/db.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

struct Shot {
    int code = -1;
    nlohmann::json title;
    std::string text;  // what the page showed when it was grabbed
    std::string err;
};

// The value of the stdout line "KEY: JSON", or null.
nlohmann::json line_value(const std::string& out, std::string_view key) {
    auto at = out.find(fmt::format("{}: ", key));
    if (at == std::string::npos) return nullptr;
    at += key.size() + 2;
    return nlohmann::json::parse(out.substr(at, out.find('\n', at) - at), nullptr, false);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = dir_.path() / "home";
        data_ = dir_.path() / "data";
        fs::create_directories(home_);
    }

    // The environment of a window run: its own data, home and caches, the toolkit's sanitizer reports
    // left out.
    std::string env() const {
        return fmt::format(
            "VORNELOK_DATA={0} HOME={1} XDG_DATA_HOME={1}/.local/share XDG_CACHE_HOME={1}/.cache "
            "LSAN_OPTIONS=suppressions={2}/tests/lsan-toolkit.supp "
            "UBSAN_OPTIONS=print_stacktrace=1:suppressions={2}/tests/ubsan-toolkit.supp",
            data_.string(), home_.string(), VORNELOK_SOURCE_DIR);
    }

    // One run of the window that grabs itself once the page has settled; the probe's report is
    // the page title.
    Shot run(std::string_view program = "vornelok-probe --activate check-updates") {
        auto shot_file = dir_.path() / "shot.png";
        std::vector<std::string> args{"-c", fmt::format("exec env {} xvfb-run -a -s '-screen 0 1600x1000x24' {}/{} "
                                                        "--screenshot {}",
                                                        env(), std::getenv("VORNELOK_BIN"), program, shot_file.string())};
        auto out = sys::run(sys::Command{"/bin/sh", args});
        EXPECT_TRUE(out) << out.error();
        Shot shot;
        if (!out) return shot;
        shot.code = out->exit.code.value_or(-1);
        shot.err = out->err;
        shot.title = line_value(out->out, "title");
        if (auto text = line_value(out->out, "text"); text.is_string()) shot.text = text.get<std::string>();
        shot_ = shot_file;
        return shot;
    }

    // `--automation`: one WebDriver session that drives the window itself, waits until the page
    // shows `wait_for` and makes `calls` ([name, args] each) through the page's bridge; what it saw,
    // or null when WebKitWebDriver is not installed.
    nlohmann::json drive(std::string_view wait_for, const nlohmann::json& calls) {
        auto found = sys::run(sys::Command{"/bin/sh", {"-c", "command -v WebKitWebDriver"}});
        if (!found || !found->exit.success()) return nullptr;
        auto out = sys::run(sys::Command{
            "/bin/sh",
            {"-c", fmt::format("exec env {} xvfb-run -a -s '-screen 0 1600x1000x24' node {}/tests/data/webdriver/session.mjs "
                               "{} {}/vornelok \"$0\" \"$1\"",
                               env(), VORNELOK_SOURCE_DIR, text::trim(found->out), std::getenv("VORNELOK_BIN")),
             std::string(wait_for), calls.dump()}});
        EXPECT_TRUE(out) << out.error();
        if (!out) return nlohmann::json::object();
        EXPECT_TRUE(out->exit.success()) << out->err;
        auto seen = nlohmann::json::parse(out->out, nullptr, false);
        EXPECT_TRUE(seen.is_object()) << out->out << out->err;
        if (!seen.is_object()) return nlohmann::json::object();
        EXPECT_EQ(seen.value("error", nlohmann::json()), nullptr) << seen.dump();
        EXPECT_EQ(seen.value("url", nlohmann::json()), "vrk://app/index.html");
        return seen;
    }

    // The colour of one pixel of the screenshot as 0xRRGGBB, and its size.
    struct Png {
        int width = 0, height = 0;
        std::uint32_t pixel = 0;
    };
    Png png(int x, int y) {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_image_surface_create_from_png(shot_.c_str()), cairo_surface_destroy);
        Png read;
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return read;
        read.width = cairo_image_surface_get_width(surface.get());
        read.height = cairo_image_surface_get_height(surface.get());
        auto* row = cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        read.pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
        return read;
    }

    testing::TempDir dir_;
    fs::path home_, data_, shot_;
};

TEST_F(Window, TheProbePageFindsTheBridgeAndTheRefusals) {
    auto shot = run();
    ASSERT_EQ(shot.code, 0) << shot.err;
    EXPECT_EQ(shot.title["failures"], nlohmann::json::array()) << shot.title.dump();
    EXPECT_EQ(shot.title["events"]["check-updates"], 1);
    EXPECT_EQ(shot.title["startup_error"], nullptr);
    auto image = png(184, 243);  // inside the probe's block, below the menu bar
    EXPECT_EQ(image.width, 1320);
    EXPECT_EQ(image.height, 860);
    EXPECT_EQ(image.pixel, 0x00c853u) << std::hex << image.pixel;
}

TEST_F(Window, OpensAfterAFailedStartAndShowsWhatRanBefore) {
    std::ofstream(data_) << "a file where the data folder belongs";
    auto failed = run();
    ASSERT_EQ(failed.code, 0) << failed.err;
    EXPECT_EQ(failed.title["startup_error"], "папка данных: Not a directory");
    EXPECT_EQ(failed.err.find("база не подготовлена: папка данных: Not a directory\n") != std::string::npos, true)
        << failed.err;

    // The book an earlier version made, and its marker.
    fs::remove(data_);
    ASSERT_TRUE(store::schema::connect(data_ / "data" / "vornelok.db"));
    std::ofstream(data_ / "data" / "app-version") << "1.21.0";
    auto upgraded = run();
    ASSERT_EQ(upgraded.code, 0) << upgraded.err;
    EXPECT_EQ(upgraded.title["previous_version"], "1.21.0");
    EXPECT_EQ(upgraded.title["startup_error"], nullptr);
}

// A book whose file was cut to 0 bytes beside its backup: the window still opens and shows the
// refusal that names the backup; the file stays empty.
TEST_F(Window, OpensOnAnEmptiedBookAndNamesItsBackup) {
    auto database = data_ / "data" / "vornelok.db";
    auto copy = data_ / "data" / "backups" / "vornelok-before-1.21.0-20250101-120000.db";
    ASSERT_TRUE(store::schema::connect(database));
    ASSERT_TRUE(store::backup::copy_to(database, copy));
    std::ofstream(data_ / "data" / "app-version") << "1.21.0";
    fs::resize_file(database, 0);
    auto shot = run();
    ASSERT_EQ(shot.code, 0) << shot.err;
    std::string refusal = "база пуста, а резервные копии есть: " + copy.string();
    EXPECT_EQ(shot.title["startup_error"], refusal);
    EXPECT_NE(shot.err.find("база не подготовлена: " + refusal + "\n"), std::string::npos) << shot.err;
    EXPECT_EQ(fs::file_size(database), 0u);
    EXPECT_TRUE(fs::exists(copy));
}

// The window's start on a folder three versions have run on, whose book is not there as a book:
// the window opens on the refusal, and the file, the marker and every backup stay as they were.
// The backups folder that cannot be listed is a file in its place, which root cannot list either.
TEST_F(Window, OpensOnWhatIsNoBookAndLeavesItAsItIs) {
    auto folder = data_ / "data";
    auto database = folder / "vornelok.db";
    auto backups = folder / "backups";
    auto raw = [&](std::string_view sql) {
        auto db = store::sqlite::Connection::open(database, store::sqlite::Mode::read_write);
        ASSERT_TRUE(db && db->exec(sql));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string want;  // "{copy}" the newest copy
    };
    const std::vector<Case> cases = {
        {"another program's file", [&] {
             fs::remove(database);
             raw("CREATE TABLE t(x);");
         },
         fmt::format("база не похожа на книгу: {} (чужая таблица t); резервная копия: {{copy}}", database.string())},
        {"a book without its operations", [&] { raw("DROP TABLE operation;"); },
         fmt::format("база не похожа на книгу: {} (нет таблицы operation); резервная копия: {{copy}}", database.string())},
        {"a file of one table operation(x)", [&] {
             fs::remove(database);
             raw("CREATE TABLE operation(x);");
         },
         fmt::format("база не похожа на книгу: {} (в таблице operation нет столбца account); резервная копия: {{copy}}",
                     database.string())},
        {"a deleted book", [&] { fs::remove(database); }, "база пуста, а резервные копии есть: {copy}"},
        {"an emptied book beside a backups folder that cannot be listed", [&] {
             fs::remove(folder / "app-version");
             fs::remove_all(backups);
             std::ofstream(backups) << "a file where the backups folder belongs";
             fs::resize_file(database, 0);
         },
         fmt::format("база пуста, а папка копий не читается: {}: Not a directory", backups.string())},
    };
    // Everything a start may change, with its bytes.
    auto state = [&] {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                all[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        ASSERT_TRUE(store::schema::connect(database));
        fs::path newest;
        for (int version = 0; version < 3; ++version) {
            newest = backups / fmt::format("vornelok-before-1.{}.0-20250101-12000{}.db", version, version);
            ASSERT_TRUE(store::backup::copy_to(database, newest));
            fs::last_write_time(newest, fs::file_time_type::clock::now() - std::chrono::minutes(30 - 10 * version));
        }
        std::ofstream(folder / "app-version") << "1.2.0";
        c.change();
        std::string refusal = c.want;
        if (auto at = refusal.find("{copy}"); at != std::string::npos) refusal.replace(at, 6, newest.string());
        auto before = state();
        auto shot = run();
        ASSERT_EQ(shot.code, 0) << shot.err;
        EXPECT_EQ(shot.title["startup_error"], refusal);
        EXPECT_NE(shot.err.find("база не подготовлена: " + refusal + "\n"), std::string::npos) << shot.err;
        EXPECT_EQ(state(), before) << "nothing written, copied or pruned";
    }
}

// The program itself with the interface it ships: the page must have drawn itself (its
// sidebar and first page), not merely loaded.
TEST_F(Window, TheEmbeddedInterfaceDrawsItsFirstPage) {
    if (!fs::exists(fs::path(VORNELOK_SOURCE_DIR) / "ui" / "package.json")) GTEST_SKIP() << "no interface in this tree";
    auto shot = run("vornelok");
    ASSERT_EQ(shot.code, 0) << shot.err;
    for (const char* text : {"Обзор", "Лента", "Справочник"}) {
        EXPECT_NE(shot.text.find(text), std::string::npos) << text << " not in: " << shot.text;
    }
    EXPECT_EQ(shot.text.find("вне приложения"), std::string::npos) << shot.text;
}

bool has_interface() { return fs::exists(fs::path(VORNELOK_SOURCE_DIR) / "ui" / "package.json"); }

// The answer of the session's `i`-th call, or null.
nlohmann::json call_answer(const nlohmann::json& seen, std::size_t i) {
    auto calls = seen.value("calls", nlohmann::json::array());
    return i < calls.size() ? calls[i] : nlohmann::json();
}

// It opens on the interface, reads what the page shows and calls a command through the bridge.
TEST_F(Window, AWebDriverSessionDrivesTheWindow) {
    bool interface = has_interface();
    auto seen = drive(interface ? "Обзор" : "", nlohmann::json::parse(R"([["about", {}]])"));
    if (seen.is_null()) GTEST_SKIP() << "WebKitWebDriver is not installed (package webkit2gtk-driver)";
    auto about = call_answer(seen, 0).value("value", nlohmann::json());
    EXPECT_EQ(about.is_object() ? about.value("version", nlohmann::json()) : about, version()) << seen.dump();
    if (interface) {
        auto text = seen.value("text", nlohmann::json());
        EXPECT_TRUE(text.is_string() && text.get<std::string>().find("Обзор") != std::string::npos) << seen.dump();
    }
}

// A stored date that is no date fails every read of the book: the page shows the error, each
// failing call is rejected with its text, and the same window answers the calls after them.
TEST_F(Window, AFailingCommandLeavesTheWindowAnsweringTheNext) {
    {
        auto db = store::schema::connect(data_ / "data" / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec(R"sql(
            INSERT INTO account (folder, bank, name, kind) VALUES ('sber/card', 'sber', 'Карта', 'текущий');
            INSERT INTO statement (account, contract, currency, period_from, covered_to, file_sha256, imported_at)
            VALUES ('sber/card', '1', 'RUB', '2024-01-01', '2024-01-31', 'x', '2024-02-01T00:00:00');
            INSERT INTO operation (statement_id, account, contract, currency, book_date, date, amount, description, fp)
            VALUES (1, 'sber/card', '1', 'RUB', '2024-13-45', '2024-01-05', -100, 'кофе', 'fp1'))sql"));
    }
    const std::string bad_date = "не дата \"2024-13-45\": такого дня нет в календаре";
    bool interface = has_interface();
    auto seen = drive(interface ? bad_date : "", nlohmann::json::parse(R"([
        ["overview", {"start": "2024-01-01", "end": "2024-01-31"}],
        ["overview", {"start": "2024-01-01"}],
        ["about", {}],
        ["snapshots", {"account": "sber/card"}],
        ["overview", {"start": "2024-01-01", "end": "2024-01-31"}],
        ["about", {}]])"));
    if (seen.is_null()) GTEST_SKIP() << "WebKitWebDriver is not installed (package webkit2gtk-driver)";
    const nlohmann::json bad_args =
        "invalid args `end` for command `overview`: command overview missing required key end";
    EXPECT_EQ(call_answer(seen, 0), nlohmann::json({{"rejected", bad_date}})) << seen.dump();
    EXPECT_EQ(call_answer(seen, 1), nlohmann::json({{"rejected", bad_args}})) << seen.dump();
    EXPECT_EQ(call_answer(seen, 2)["value"]["version"], version()) << seen.dump();
    EXPECT_EQ(call_answer(seen, 3), nlohmann::json({{"value", nlohmann::json::array()}})) << seen.dump();
    EXPECT_EQ(call_answer(seen, 4), nlohmann::json({{"rejected", bad_date}})) << seen.dump();
    EXPECT_EQ(call_answer(seen, 5)["value"]["version"], version()) << seen.dump();
    if (interface) {
        auto after = seen.value("after", nlohmann::json());
        EXPECT_TRUE(after.is_string() && after.get<std::string>().find(bad_date) != std::string::npos) << seen.dump();
    }
}

}  // namespace
}  // namespace vornelok
