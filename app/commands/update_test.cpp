/*
 * Drives the update commands end to end: a local HTTPS server hands out a manifest and packages
 * built and signed on the spot, and the commands download, verify and unpack them under a
 * temporary root. A test writes a package, then a manifest with its address and signature, then
 * calls a command and looks at the answer, the root's files, the recorded events and the recorded
 * restarts. The step arithmetic is tested without a server, and the last test goes through the
 * `vrk` program. The machine needs openssl, Python, sh and tar.
 */
#include "app/commands/update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/ranges.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "core/testing/minisign.hpp"
#include "core/version.hpp"

// Passed to `posix_spawn` so that the server process inherits this process's environment.
extern char** environ;

namespace vornelok::commands::update {
namespace {

namespace fs = std::filesystem;

TEST(UpdateProgress, OneEventPerNewStep) {
    struct Case {
        std::string name;
        std::optional<std::uint64_t> total;
        std::vector<std::uint64_t> chunks;
        std::vector<std::uint64_t> events;  // `downloaded` of each event sent
    };
    std::vector<std::uint64_t> small(610, 16'384);  // 9,994,240 bytes
    // The last piece is 5,760 bytes and brings the sum to exactly 10,000,000, so step 100 is
    // reached.
    small.push_back(10'000'000 - 610 * 16'384);
    std::vector<std::uint64_t> hundred;
    for (std::uint64_t downloaded = 0, i = 0; i < small.size(); ++i) {
        downloaded += small[i];
        // the first piece (step 0), then the piece that reaches each new whole percent
        if (i == 0 || downloaded * 100 / 10'000'000 != (downloaded - small[i]) * 100 / 10'000'000)
            hundred.push_back(downloaded);
    }
    // Step 0 and the steps 1 to 100. A piece is smaller than one percent (100,000 bytes), so no
    // percent is jumped over.
    ASSERT_EQ(hundred.size(), 101u);
    ASSERT_EQ(hundred[0], 16'384u);
    // Without a length, or with a length of 0, six pieces of 100,000 bytes fall in steps 0, 0, 1,
    // 1, 1 and 2, so the first, third and sixth send an event. With uneven pieces one event can
    // cover many percents: 300,000 of 1,000,000 goes straight to step 30.
    for (const auto& c : std::initializer_list<Case>{
             {"ten steps", 10'000'000, std::vector<std::uint64_t>(10, 1'000'000),
              {1'000'000, 2'000'000, 3'000'000, 4'000'000, 5'000'000, 6'000'000, 7'000'000, 8'000'000, 9'000'000,
               10'000'000}},
             {"uneven", 1'000'000, {300'000, 300'000, 300'000, 100'000}, {300'000, 600'000, 900'000, 1'000'000}},
             {"small pieces", 10'000'000, small, hundred},
             {"unannounced", std::nullopt, std::vector<std::uint64_t>(6, 100'000), {100'000, 300'000, 600'000}},
             {"announced zero", 0, std::vector<std::uint64_t>(6, 100'000), {100'000, 300'000, 600'000}},
         }) {
        SCOPED_TRACE(c.name);
        Meter meter;
        std::vector<std::uint64_t> sent;
        for (auto chunk : c.chunks) {
            if (auto progress = meter.take(chunk, c.total)) {
                sent.push_back(progress->downloaded);
                EXPECT_EQ(progress->total, c.total);
            }
        }
        EXPECT_EQ(sent, c.events);
    }
    EXPECT_EQ(to_json(Progress{5, std::nullopt}).dump(), R"({"downloaded":5,"total":null})");
}

// The fake update server (tools/https_fake.py) with a certificate made for this test.
class Server {
public:
    Server() {
        fs::create_directories(files());
        auto made = sys::run(sys::Command{
            "openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             (dir_.path() / "key.pem").string(), "-out", cert().string(), "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"}});
        // EXPECT rather than ASSERT, here and below, because googletest's ASSERT macros return
        // from the function and cannot be used in a constructor. When the command could not be run
        // there is no `err` to read, hence the two sources of the message.
        EXPECT_TRUE(made && made->exit.success()) << (made ? made->err : made.error());
        std::vector<std::string> args = {"/usr/bin/python3", (fs::path(VORNELOK_SOURCE_DIR) / "tools/https_fake.py").string(),
                                         cert().string(), (dir_.path() / "key.pem").string(), files().string(),
                                         (dir_.path() / "port").string(), log_file().string()};
        // The pointers lead into the strings of `args`, which must stay unchanged until the spawn
        // has returned; the null at the end marks the end of the list.
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ), 0);
        // The port file appears once the server listens; a server that ended never writes it.
        int status = 0;
        while (!fs::exists(dir_.path() / "port")) {
            // Nonzero means the server has ended and is already reaped, or cannot be waited for.
            // Setting `pid_` to 0 keeps the destructor from signalling a process number that may
            // by then belong to another process, and the loop from waiting forever.
            if (::waitpid(pid_, &status, WNOHANG) != 0) {
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Without the file nothing is read and `port_` stays 0, which the next line reports.
        std::ifstream(dir_.path() / "port") >> port_;
        EXPECT_NE(port_, 0) << "the fake update server did not start";
    }
    // The wait after the signal leaves no zombie behind and lets the server finish while its
    // folder still exists, since `dir_` is destroyed after this body.
    ~Server() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // The tests begin `path` with the way the file is to be served, such as plain, chunked or cut,
    // followed by its place under `files()`.
    std::string url(std::string_view path) const { return fmt::format("https://127.0.0.1:{}/{}", port_, path); }
    fs::path files() const { return dir_.path() / "files"; }
    fs::path cert() const { return dir_.path() / "cert.pem"; }
    fs::path log_file() const { return dir_.path() / "log"; }
    std::string log() const {
        std::ifstream in(log_file());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    testing::TempDir dir_;
    pid_t pid_ = 0;
    int port_ = 0;
};

constexpr std::string_view kNewer = "99.0.0";

// Gives each test its own server, signing key and install root, and a state whose hooks write down
// events and restarts instead of acting on them. `publish` covers the ordinary case; tests of
// refusals call `package` and `manifest` themselves to make the two disagree.
class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the path is set; the folder is not created, so a test can tell from its absence
        // that nothing was installed.
        root_ = dir_.path() / "lib";
        state::Options options;
        options.emit = [this](std::string_view event, const nlohmann::ordered_json& payload) {
            events_.push_back(fmt::format("{} {}", event, payload.dump()));
        };
        // This hook returns, unlike a real restart, so `update_install` goes on to answer and the
        // test can read the result. `restart_answer_` is success unless a test sets it.
        options.restart = [this](const fs::path& program) -> Status {
            restarts_.push_back(program);
            return restart_answer_;
        };
        // The manifest is fetched under "plain" in every test of this fixture; other ways of
        // serving apply to the package's address alone.
        options.updater = sys::update::Config{server_.url("plain"), key_.public_key(), root_, server_.cert()};
        state_.emplace(std::move(options));
    }

    // A package holding bin/vornelok and bin/vrk, plus `extra` made in its folder by the shell.
    std::string package(std::string_view name, std::string_view extra = "", std::string_view members = "bin") {
        auto stage = dir_.path() / "stage" / name;
        fs::create_directories(stage / "bin");
        std::ofstream(stage / "bin" / "vornelok") << "#!/bin/sh\n";
        std::ofstream(stage / "bin" / "vrk") << "#!/bin/sh\n";
        auto file = server_.files() / name;
        // `-P` keeps a leading `../` in member names, which GNU tar would otherwise strip, and the
        // path leading outside would never reach the unpacker. `members` stays unquoted so that it
        // can name several entries, and `true` fills the place of an empty `extra` between the two
        // `&&`.
        auto made = sys::run(sys::Command{
            "sh", {"-c", fmt::format("cd '{}' && {} && tar -czPf '{}' {}", stage.string(),
                                     extra.empty() ? "true" : extra, file.string(), members)}});
        EXPECT_TRUE(made && made->exit.success()) << (made ? made->err : made.error());
        // The bytes are read back for signing; the archive itself stays in the served folder under
        // `name`.
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    void manifest(std::string_view version, const std::string& url, const std::string& minisig) {
        fs::create_directories(server_.files() / "vornelok");
        // The signature field holds the whole minisign text in base64, not a path to it. The
        // version given here and the one in the signature's comment are set separately, so they
        // can be made to differ.
        nlohmann::json value = {{"version", version},
                                {"notes", "Что нового"},
                                {"pub_date", "2026-12-01T00:00:00Z"},
                                {"platforms",
                                 {{"linux-x86_64", {{"url", url}, {"signature", sys::minisign::base64_encode(minisig)}}}}}};
        // The stream is a temporary, closed at the end of this statement, so the manifest is
        // complete before a command asks for it. An earlier manifest is overwritten.
        std::ofstream(server_.files() / "vornelok" / "latest.json") << value.dump();
    }

    // A newer version signed for itself, served whole with its length.
    void publish(std::string_view mode = "plain", bool prehashed = true) {
        // The signed comment names the same version as the manifest, because an install refuses a
        // signature that does not.
        auto bytes = package("good.tar.gz");
        manifest(kNewer, server_.url(fmt::format("{}/good.tar.gz", mode)),
                 key_.sign(bytes, fmt::format("version:{}", kNewer), prehashed));
    }

    std::vector<std::string> root_entries() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With an error code, a missing root gives an empty list instead of an exception.
        // Directory order is unspecified, hence the sort.
        for (const auto& entry : fs::directory_iterator(root_, ignored)) names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }

    testing::TempDir dir_;
    Server server_;
    testing::MinisignKey key_;
    fs::path root_;
    std::optional<state::AppState> state_;
    std::vector<std::string> events_;
    std::vector<fs::path> restarts_;
    Status restart_answer_;
};

// Three ways to have no update: the running version itself, a version that is not newer, and a
// newer one without a package for this platform. The check answers null for them, while the
// install reports an error and leaves the root empty.
TEST_F(Updater, NothingNewerIsNoUpdate) {
    auto bytes = package("good.tar.gz");
    struct Case {
        std::string version;
        bool platform;
    };
    for (const auto& c : std::initializer_list<Case>{{std::string(version()), true}, {"1.0.0", true},
                                                     {std::string(kNewer), false}}) {
        SCOPED_TRACE(c.version);
        manifest(c.version, server_.url("plain/good.tar.gz"), key_.sign(bytes, "version:" + c.version));
        if (!c.platform) {
            std::ofstream(server_.files() / "vornelok" / "latest.json")
                << R"({"version": "99.0.0", "notes": null, "platforms": {"darwin-aarch64": {}}})";
        }
        auto checked = update_check(*state_);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(*checked, nullptr);
        EXPECT_EQ(update_install(*state_), Result<Json>(fail("новой версии нет")));
    }
    EXPECT_TRUE(root_entries().empty());
    EXPECT_TRUE(restarts_.empty());
}

// Only the start of the error is compared, because the text of the JSON parser or of curl may
// follow it.
TEST_F(Updater, UnreadableManifestsAreCheckErrors) {
    struct Case {
        std::string manifest, error;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"{", "обновления не проверены: манифест не читается: "},
             {R"({"version": "1.x"})", "обновления не проверены: версия в манифесте не читается: 1.x"},
             {R"({"notes": "нет версии"})", "обновления не проверены: в манифесте нет версии"},
             {R"({"version": "99.0.0", "platforms": {"linux-x86_64": {"url": 5}}})",
              "обновления не проверены: в манифесте нет адреса или подписи пакета для linux-x86_64"},
         }) {
        SCOPED_TRACE(c.manifest);
        fs::create_directories(server_.files() / "vornelok");
        std::ofstream(server_.files() / "vornelok" / "latest.json") << c.manifest;
        auto checked = update_check(*state_);
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().starts_with(c.error)) << checked.error();
    }
    fs::remove(server_.files() / "vornelok" / "latest.json");
    auto missing = update_check(*state_);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("обновления не проверены: ")) << missing.error();
}

// A state with default options has no updater, so the commands fall back to the configuration
// built into the program. That fails before any check is made, which is why both give the same
// text without the prefix of a failed check.
TEST_F(Updater, ABuildWithoutUpdaterSaysSo) {
    state::AppState plain;
    auto checked = update_check(plain);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "обновления недоступны: программа собрана без сервера обновлений");
    EXPECT_EQ(update_install(plain), Result<Json>(fail(checked.error())));
}

TEST_F(Updater, NewerVersionIsInstalledBesideAndSwitchedTo) {
    struct Case {
        std::string mode;
        bool prehashed;
        bool announced;
    };
    // Between them the cases cover both minisign signature forms, a download with and without an
    // announced length, and a redirect that stays on https.
    for (const auto& c : std::initializer_list<Case>{{"plain", true, true}, {"chunked", false, false},
                                                     {"redirect/plain", true, true}}) {
        SCOPED_TRACE(c.mode);
        // Emptying the root makes each case a first install, so the entries found below come from
        // this turn.
        fs::remove_all(root_);
        events_.clear();
        restarts_.clear();
        publish(c.mode, c.prehashed);
        auto checked = update_check(*state_);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked->dump(), R"({"version":"99.0.0","notes":"Что нового"})");

        auto installed = update_install(*state_);
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_EQ(root_entries(), (std::vector<std::string>{"99.0.0", "current"}));
        // The link holds the bare folder name, relative to the root, not a full path.
        EXPECT_EQ(fs::read_symlink(root_ / "current"), "99.0.0");
        EXPECT_TRUE(fs::is_regular_file(root_ / "current" / "bin" / "vrk"));
        EXPECT_EQ(restarts_, std::vector<fs::path>{root_ / "current" / "bin" / "vornelok"});
        auto size = fs::file_size(server_.files() / "good.tar.gz");
        ASSERT_FALSE(events_.empty());
        // The package is far smaller than 256 KiB, so without a length only its first piece sends
        // an event; that piece has to be the whole file for the sizes to match. With a length, the
        // last event is the one for 100 percent.
        EXPECT_EQ(events_.back(), fmt::format(R"(update-progress {{"downloaded":{},"total":{}}})", size,
                                              c.announced ? std::to_string(size) : "null"));
    }

    // Installing over an older install keeps the layout: the folder is replaced, the link moved.
    restarts_.clear();
    publish();
    ASSERT_TRUE(update_install(*state_));
    EXPECT_EQ(root_entries(), (std::vector<std::string>{"99.0.0", "current"}));
}

// A failed start does not undo the install: the link already points to the new version, and the
// restart is tried once.
TEST_F(Updater, AFailedRestartSaysTheUpdateIsInstalled) {
    publish();
    restart_answer_ = fail("/lib/current/bin/vornelok: Permission denied");
    EXPECT_EQ(update_install(*state_),
              Result<Json>(fail("обновление установлено, но Ворнелок не перезапустился: /lib/current/bin/vornelok: "
                                "Permission denied")));
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "99.0.0");
    EXPECT_EQ(restarts_.size(), 1u);
}

// Each package breaks one rule, and the error must name that rule, so a refusal for some other
// reason fails the test. The archives with bad contents are signed correctly; otherwise the
// signature check would stop them before their members were looked at.
TEST_F(Updater, RefusedPackagesChangeNothing) {
    testing::MinisignKey other;
    auto good = package("good.tar.gz");
    auto sign = [&](const std::string& bytes) { return key_.sign(bytes, fmt::format("version:{}", kNewer)); };
    auto flipped = good;
    // One changed bit keeps the length, so the download succeeds and only the signature can tell.
    flipped[flipped.size() / 2] ^= 1;
    std::ofstream(server_.files() / "flipped.tar.gz", std::ios::binary) << flipped;
    auto edited = sign(good);
    // A space is added to the comment after signing. The signature over the package still holds;
    // the separate one over the comment does not.
    edited.replace(edited.find("version:"), 8, "version: ");
    struct Case {
        std::string name, url, minisig, error;
    };
    // curl's code 18 is a transfer that ended before the announced length, and 22 an HTTP error
    // status.
    for (const auto& c : std::initializer_list<Case>{
             {"flipped byte", "plain/flipped.tar.gz", sign(good), "подпись не сходится"},
             {"another key", "plain/good.tar.gz", other.sign(good, "version:99.0.0"), "подпись сделана другим ключом"},
             {"edited comment", "plain/good.tar.gz", edited, "подпись комментария не сходится"},
             {"older signed version", "plain/good.tar.gz", key_.sign(good, "version:1.0.0"),
              "подпись не называет версию 99.0.0"},
             {"interrupted", "cut/good.tar.gz", sign(good), "curl: (18)"},
             {"missing", "plain/none.tar.gz", sign(good), "curl: (22)"},
             {"symlink", "plain/link.tar.gz", sign(package("link.tar.gz", "ln -s /etc/passwd bin/passwd")),
              "в архиве не файл и не папка: bin/passwd"},
             {"outside", "plain/outside.tar.gz",
              sign(package("outside.tar.gz", "echo x > ../evil", "bin ../evil")), "в архиве путь наружу: ../evil"},
             {"no programs", "plain/empty.tar.gz", sign(package("empty.tar.gz", "rm bin/vrk")), "в пакете нет bin/vrk"},
         }) {
        SCOPED_TRACE(c.name);
        manifest(kNewer, server_.url(c.url), c.minisig);
        auto installed = update_install(*state_);
        ASSERT_FALSE(installed);
        EXPECT_TRUE(installed.error().starts_with("обновление не установлено: " + c.error)) << installed.error();
        // Checked after every case, so a refused package may not leave a folder, a link or a
        // partial download in the root.
        EXPECT_TRUE(root_entries().empty()) << fmt::format("{}", fmt::join(root_entries(), " "));
    }
    EXPECT_TRUE(restarts_.empty());
}

TEST_F(Updater, PlainHttpIsRefusedBeforeAnyRequest) {
    auto good = package("good.tar.gz");
    auto minisig = key_.sign(good, fmt::format("version:{}", kNewer));
    manifest(kNewer, fmt::format("http://127.0.0.1:1/plain/good.tar.gz"), minisig);
    auto refused = update_install(*state_);
    // The updater's own message, not a curl connection error, shows that the address was judged
    // before a download began.
    EXPECT_EQ(refused, Result<Json>(fail("обновление не установлено: адрес пакета не https")));
    EXPECT_EQ(server_.log(), "/plain/vornelok/latest.json\n");

    // This address is https and passes the first check; the redirect then leads away from it, and
    // curl stops with code 1, unsupported protocol.
    manifest(kNewer, server_.url("insecure/plain/good.tar.gz"), minisig);
    auto redirected = update_install(*state_);
    ASSERT_FALSE(redirected);
    EXPECT_TRUE(redirected.error().starts_with("обновление не установлено: curl: (1)")) << redirected.error();
    EXPECT_TRUE(root_entries().empty());
}

TEST_F(Updater, ASecondInstallIsRefusedWhileOneRuns) {
    publish();
    std::lock_guard running(state_->update_lock());
    EXPECT_EQ(update_install(*state_), Result<Json>(fail("обновление не установлено: уже устанавливается")));
    // The refusal comes before the configuration is read or the server asked, so not even the root
    // folder exists.
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(Updater, VrkCallPrintsTheUpdate) {
    publish();
    auto settings = dir_.path() / "updater.json";
    std::ofstream(settings) << nlohmann::json{{"origin", server_.url("plain")},
                                              {"key", key_.public_key()},
                                              {"root", root_.string()},
                                              {"cacert", server_.cert().string()}}
                                   .dump();
    ::setenv("VORNELOK_DATA", (dir_.path() / "data").c_str(), 1);
    // VORNELOK_BIN must be set to the folder that holds the built `vrk`.
    auto vrk = fs::path(std::getenv("VORNELOK_BIN")) / "vrk";
    auto out = sys::run(sys::Command{vrk.string(), {"call", "--updater", settings.string(), "update_check"}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit.code, 0) << out->err;
    // Standard output carries the answer and a newline, nothing else, so a script can read it as
    // JSON.
    EXPECT_EQ(out->out, "{\"version\":\"99.0.0\",\"notes\":\"Что нового\"}\n");

    auto installed = sys::run(sys::Command{vrk.string(), {"call", "--updater", settings.string(), "update_install"}});
    ASSERT_TRUE(installed) << installed.error();
    // The packaged `vornelok` is a shell script without commands, so starting it does nothing and
    // ends with 0.
    EXPECT_EQ(installed->exit.code, 0) << installed->err;
    EXPECT_EQ(installed->out, "");  // the restart ends vrk without an answer
    // Events go to standard error, apart from the answer.
    EXPECT_TRUE(installed->err.starts_with("event: update-progress {\"downloaded\":")) << installed->err;
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "99.0.0");
}

}  // namespace
}  // namespace vornelok::commands::update
