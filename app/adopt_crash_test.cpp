// `adopt_pdf` killed at every system call that changes a file: the new account, its contract and
// the statement are stored wholly or not at all, the PDF waits in the inbox until they are, and
// the next adoption of the same file finishes the work without a second account or a second copy.
//
// The command runs in a child process under ptrace and is killed as it enters its n-th call that
// changes a file (a write into one, an open for writing, a sync, a new or removed name, …), for
// every n. A kill at any other call leaves the files as a kill at the next changing call would,
// so these runs meet every state a kill can leave. The data folder is prepared once (by `vrk`, as
// a start of the program does) and copied per kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/ranges.h>

#include "app/commands/import.hpp"
#include "app/state.hpp"
#include "app/testing/sber_statement.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOperations = 20;
constexpr std::string_view kRegistry = R"({"owner": {"label": "Я"}, "accounts": [
    {"folder": "sber/karta", "bank": "sber", "name": "Карта", "number": "40817810938160001111"}]})";
constexpr std::string_view kAccount = "Новый вклад";

fs::path vrk() { return fs::path(std::getenv("VORNELOK_BIN")) / "vrk"; }

// Whether the call the stopped thread enters may change a file or a folder: a write, sync, size
// change or copy into a regular file, an open for writing or creating, a new or removed name.
// Writes into pipes (the sanitizer's own) and reads change nothing on disk.
bool changes_files(pid_t thread, const user_regs_struct& regs) {
    auto regular = [&](unsigned long long fd) {
        struct stat target {};
        return ::stat(fmt::format("/proc/{}/fd/{}", thread, fd).c_str(), &target) == 0 && S_ISREG(target.st_mode);
    };
    auto for_writing = [](unsigned long long flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; };
    switch (static_cast<long>(regs.orig_rax)) {
        case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2: case SYS_fsync:
        case SYS_fdatasync: case SYS_ftruncate: case SYS_fallocate: case SYS_fchmod:
            return regular(regs.rdi);
        case SYS_copy_file_range: case SYS_sendfile:
            return regular(regs.rdi) || regular(regs.rsi) || regular(regs.rdx);
        case SYS_open:
            return for_writing(regs.rsi);
        case SYS_openat:
            return for_writing(regs.rdx);
        case SYS_creat: case SYS_truncate: case SYS_link: case SYS_linkat: case SYS_unlink: case SYS_unlinkat:
        case SYS_rename: case SYS_renameat: case SYS_renameat2: case SYS_mkdir: case SYS_mkdirat: case SYS_rmdir:
        case SYS_symlink: case SYS_symlinkat: case SYS_chmod: case SYS_fchmodat:
            return true;
        default:
            return false;
    }
}

// The command's body, as `vrk call adopt_pdf` runs it once the data folder is prepared.
commands::import::ImportReply adopt() {
    state::AppState app;
    return commands::import::adopt_pdf(app, "new.pdf", std::nullopt, kAccount);
}

struct Traced {
    std::size_t entered = 0;  // calls that change files
    bool adopted = false;     // ended of itself with the statement stored
};

// Runs the adoption in a child process under ptrace and kills it as it enters its `kill_at`-th
// call that changes files (never, when 0).
Traced traced_adoption(std::size_t kill_at) {
    pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::_exit(adopt().ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);  // stopped before the adoption
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    Traced traced;
    for (;;) {
        pid_t thread = ::waitpid(-1, &status, __WALL);
        if (thread < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread != child) continue;
            traced.adopted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        int signal = WSTOPSIG(status);
        int deliver = 0;
        if (signal == (SIGTRAP | 0x80)) {
            user_regs_struct regs{};
            ::ptrace(PTRACE_GETREGS, thread, nullptr, &regs);
            bool entry = static_cast<long>(regs.rax) == -ENOSYS;
            if (entry && changes_files(thread, regs) && ++traced.entered == kill_at) ::kill(child, SIGKILL);
        } else if (signal != SIGTRAP && signal != SIGSTOP) {
            deliver = signal;
        }
        ::ptrace(PTRACE_SYSCALL, thread, nullptr, deliver);
    }
    return traced;
}

struct Stored {
    std::string integrity;
    std::vector<std::string> rows;  // accounts, contracts, statements, operations
};

Stored inspect(const fs::path& database) {
    Stored stored;
    auto db = store::schema::open_readonly(database);
    EXPECT_TRUE(db) << db.error();
    if (!db) return stored;
    auto check = db->prepare("PRAGMA integrity_check");
    EXPECT_TRUE(check && check->step().value_or(false));
    stored.integrity = check ? check->text(0).value_or("") : "";
    stored.rows = testing::first_column(database, R"sql(
        SELECT 'account ' || folder || ' ' || name FROM account
        UNION ALL SELECT 'contract ' || number || ' ' || account FROM contract
        UNION ALL SELECT 'statement ' || file_path FROM statement
        UNION ALL SELECT 'operations ' || count(*) FROM operation
        ORDER BY 1)sql");
    return stored;
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(AdoptCrash, KilledAtEveryCallThatChangesAFileAdoptsWhollyOrNotAtAll) {
    testing::TempDir dir;
    auto pristine = dir.path() / "pristine";
    auto data = dir.path() / "data-dir";
    fs::create_directories(pristine / "statement" / "inbox");
    std::ofstream(pristine / "statement" / "registry.json") << kRegistry;
    ::setenv("VORNELOK_DATA", pristine.c_str(), 1);
    auto prepared = sys::run(sys::Command{vrk().string(), {"call", "about"}});
    ASSERT_TRUE(prepared && prepared->exit.code == 0);
    auto statement = testing::sber_statement_json(kOperations);
    ASSERT_TRUE(pdf_fixture::render_file(statement, pristine / "statement" / "inbox" / "new.pdf"));

    auto database = data / "data" / "vornelok.db";
    auto inbox_file = data / "statement" / "inbox" / "new.pdf";
    auto folder = data / "statement" / "sber" / store::registry::slug(kAccount);
    auto fresh = [&] {
        fs::remove_all(data);
        fs::copy(pristine, data, fs::copy_options::recursive);
    };
    ::setenv("VORNELOK_DATA", data.c_str(), 1);

    fresh();
    auto before = inspect(database);
    auto whole = traced_adoption(0);
    ASSERT_TRUE(whole.adopted);
    std::size_t calls = whole.entered;
    auto after = inspect(database);
    ASSERT_NE(after.rows, before.rows);
    ASSERT_FALSE(fs::exists(inbox_file));
    auto filed = files_in(folder);
    ASSERT_EQ(filed, std::vector<std::string>{"2024-01-01_2024-01-31.pdf"});
    ASSERT_GT(calls, 0u);

    std::size_t stored_runs = 0;
    for (std::size_t kill_at = 1; kill_at <= calls; ++kill_at) {
        SCOPED_TRACE(fmt::format("killed entering file-changing call {} of {}", kill_at, calls));
        fresh();
        traced_adoption(kill_at);
        auto killed = inspect(database);
        EXPECT_EQ(killed.integrity, "ok");
        bool stored = killed.rows == after.rows;
        EXPECT_TRUE(stored || killed.rows == before.rows) << fmt::format("{}", fmt::join(killed.rows, "; "));
        if (stored) {
            EXPECT_EQ(files_in(folder), filed);
        } else {
            EXPECT_TRUE(fs::exists(inbox_file));
        }
        stored_runs += stored;

        // The next adoption finishes the work: one account, one statement, one filed copy.
        auto again = adopt();
        EXPECT_TRUE(again.ok) << again.message;
        EXPECT_EQ(inspect(database).rows, after.rows);
        EXPECT_FALSE(fs::exists(inbox_file));
        EXPECT_EQ(files_in(folder), filed);
    }
    RecordProperty("file_changing_calls", static_cast<int>(calls));
    RecordProperty("stored_runs", static_cast<int>(stored_runs));
}

}  // namespace
}  // namespace vornelok
