#include "core/store/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "core/store.hpp"
#include "core/store/backup.hpp"
#include "core/store/patience.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"

namespace vornelok::store::startup {

namespace fs = std::filesystem;

namespace {

// An exclusive flock on the database's folder, held until destroyed. Each lock opens the folder
// itself, so two threads of one process exclude each other as two processes do.
class FolderLock {
public:
    static Result<FolderLock> take(const fs::path& folder);
    FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

Result<FolderLock> FolderLock::take(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("папка базы: {}", ec.message());
    FolderLock lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.fd_ < 0) return fail("папка базы: {}", std::strerror(errno));
    // Another start holds it while it migrates: waited for out of the same budget as the database.
    auto budget = patience::current();
    for (int tries = 0; ::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0; ++tries) {
        if (errno != EWOULDBLOCK && errno != EINTR) return fail("папка базы: {}", std::strerror(errno));
        if (!budget->wait(tries)) return fail(db_err("database is locked"));
    }
    return lock;
}

// The databases whose start-up backup failed, with that failure's text, for the life of the
// process.
struct Holds {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> reasons;
};

Holds& holds() {
    static Holds all;
    return all;
}

std::string hold_key(const fs::path& database) { return database.lexically_normal().string(); }

fs::path folder_of(const fs::path& database) {
    fs::path parent = database.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

Status prepare(const fs::path& database, const fs::path& legacy_registry, std::string_view version) {
    auto lock = TRY(FolderLock::take(folder_of(database)));
    if (auto saved = backup::before_start(database, version); !saved) {
        // Without the copy nothing may change the old database's shape until the next start.
        hold_migrations(database, saved.error());
        return std::unexpected(saved.error());
    }
    auto db = TRY(schema::connect(database));
    TRY(registry::ensure(db, legacy_registry));
    return backup::mark_version(database, version);
}

void hold_migrations(const fs::path& database, std::string reason) {
    Holds& all = holds();
    std::lock_guard lock(all.mutex);
    all.reasons.try_emplace(hold_key(database), std::move(reason));
}

Status may_migrate(const fs::path& database) {
    Holds& all = holds();
    std::lock_guard lock(all.mutex);
    auto held = all.reasons.find(hold_key(database));
    if (held == all.reasons.end()) return {};
    return fail("база не подготовлена: {}", held->second);
}

}  // namespace vornelok::store::startup
