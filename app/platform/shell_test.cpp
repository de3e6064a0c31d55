// The desktop window end to end under Xvfb: the probe page checks the bridge, the refusals and
// the menu's event from inside the page and reports through its title and a coloured block; the
// test reads both from `vornelok-probe --screenshot`.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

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

    // One run of the window that grabs itself once the page has settled; the probe's report is
    // the page title.
    // The environment of a window run: its own data, home and caches, the toolkit's sanitizer reports
    // left out.
    std::string env() const {
        return fmt::format(
            "VORNELOK_DATA={0} HOME={1} XDG_DATA_HOME={1}/.local/share XDG_CACHE_HOME={1}/.cache "
            "LSAN_OPTIONS=suppressions={2}/tests/lsan-toolkit.supp "
            "UBSAN_OPTIONS=print_stacktrace=1:suppressions={2}/tests/ubsan-toolkit.supp",
            data_.string(), home_.string(), VORNELOK_SOURCE_DIR);
    }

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

    fs::remove(data_);
    fs::create_directories(data_ / "data");
    std::ofstream(data_ / "data" / "app-version") << "1.21.0";
    auto upgraded = run();
    ASSERT_EQ(upgraded.code, 0) << upgraded.err;
    EXPECT_EQ(upgraded.title["previous_version"], "1.21.0");
    EXPECT_EQ(upgraded.title["startup_error"], nullptr);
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

// `--automation`: a WebDriver session drives the window itself. It opens on the interface, reads
// what the page shows and calls a command through the page's bridge.
TEST_F(Window, AWebDriverSessionDrivesTheWindow) {
    auto found = sys::run(sys::Command{"/bin/sh", {"-c", "command -v WebKitWebDriver"}});
    if (!found || !found->exit.success()) GTEST_SKIP() << "WebKitWebDriver is not installed (package webkit2gtk-driver)";
    std::string driver(text::trim(found->out));
    bool interface = fs::exists(fs::path(VORNELOK_SOURCE_DIR) / "ui" / "package.json");
    auto out = sys::run(sys::Command{
        "/bin/sh",
        {"-c", fmt::format("exec env {} xvfb-run -a -s '-screen 0 1600x1000x24' node {}/tests/data/webdriver/session.mjs "
                           "{} {}/vornelok {}",
                           env(), VORNELOK_SOURCE_DIR, driver, std::getenv("VORNELOK_BIN"), interface ? "Обзор" : "")}});
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->exit.success()) << out->err;
    auto seen = nlohmann::json::parse(out->out, nullptr, false);
    ASSERT_TRUE(seen.is_object()) << out->out << out->err;
    EXPECT_EQ(seen.value("error", nlohmann::json()), nullptr) << seen.dump();
    EXPECT_EQ(seen.value("url", nlohmann::json()), "vrk://app/index.html");
    auto about = seen.value("about", nlohmann::json());
    EXPECT_EQ(about.is_object() ? about.value("version", nlohmann::json()) : about, version()) << seen.dump();
    if (interface) {
        auto text = seen.value("text", nlohmann::json());
        EXPECT_TRUE(text.is_string() && text.get<std::string>().find("Обзор") != std::string::npos) << seen.dump();
    }
}

}  // namespace
}  // namespace vornelok
