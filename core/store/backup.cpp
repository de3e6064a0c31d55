#include "core/store/backup.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/store/patience.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/text.hpp"

namespace vornelok::store::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeptBackups = 10;
constexpr std::string_view kBackupPrefix = "vornelok-";
constexpr std::string_view kBackupExtension = ".db";
constexpr std::string_view kMarkerName = "app-version";
constexpr std::string_view kBackupsName = "backups";

// The folder of the database; the current directory when the path has none.
fs::path data_folder(const fs::path& database) {
    fs::path parent = database.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// "Exists" means its metadata can be read.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// A marker that cannot be read (missing, a folder, unreadable) is absent; nothing is thrown.
std::optional<std::string> read_marker(const fs::path& database) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen((data_folder(database) / kMarkerName).c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

Status write_marker(const fs::path& database, std::string_view version) {
    fs::path folder = data_folder(database);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("папка данных: {}", ec.message());
    std::ofstream out(folder / kMarkerName, std::ios::binary | std::ios::trunc);
    if (!out) return fail("версия приложения: {}", std::generic_category().message(errno));
    out << version;
    out.close();
    if (!out) return fail("версия приложения: {}", std::generic_category().message(errno));
    return {};
}

// Every character but ASCII letters, digits, "-" and "." becomes one "-" (a Cyrillic letter,
// two bytes, is one character).
std::string clean_label(std::string_view label) {
    std::string out;
    for (std::size_t at = 0; at < label.size();) {
        text::CodePoint cp = text::decode(label, at);
        char32_t c = cp.value;
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out.push_back(kept ? static_cast<char>(c) : '-');
        at += cp.size;
    }
    return out;
}

std::string local_stamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// The path's bytes as UTF-8, invalid sequences replaced by U+FFFD.
std::string utf8_path(const fs::path& path) {
    std::string bytes = path.string();
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        text::CodePoint cp = text::decode(bytes, at);
        text::append(out, cp.value);
        at += cp.size;
    }
    return out;
}

bool is_backup_name(const fs::path& path) {
    std::string name = utf8_path(path.filename());
    return name.starts_with(kBackupPrefix) && path.extension() == kBackupExtension;
}

Result<std::int64_t> number(const sqlite::Connection& db, std::string_view sql) {
    auto q = TRY(db.prepare(sql));
    if (!TRY(q.step())) return fail("база: нет ответа на {}", sql);
    return q.integer(0);
}

// A file that holds nothing at all: no table, no schema version; what a database cut to 0 bytes
// reads as.
Result<bool> holds_nothing(const sqlite::Connection& db) {
    return TRY(number(db, "SELECT count(*) FROM sqlite_master")) == 0 && TRY(schema::schema_version(db)) == 0;
}

// The schema version of a database before a start, absent when the file holds nothing. A lost
// book and a file that is none are refused (refuse_lost).
Result<std::optional<std::int64_t>> stored_version(const fs::path& database) {
    auto db = TRY(schema::open_reading(database));
    TRY(refuse_lost(database, db));
    if (TRY(holds_nothing(db))) return std::nullopt;
    return schema::schema_version(db);
}

// What a file in the backups folder is worth.
enum class Worth {
    none,   // proven broken: no database, damaged, cut short (a full disk, a kill) or left empty
    empty,  // a complete database without a single operation of a book (another program's too)
    book,   // a complete copy that holds operations, or one that cannot be judged now
};

// What a failed read says of a copy: that it is broken only when SQLite found it so. A lock
// another program holds past the wait, a journal it left beside the copy (which only a writer
// may roll back, and this one never does) or a file this process may not read prove nothing.
Worth unread(const sqlite::Connection& db) { return db.met_damage() ? Worth::none : Worth::book; }

Worth worth(const fs::path& copy) {
    auto db = sqlite::Connection::open(copy, sqlite::Mode::read_only);
    if (!db || !db->wait_within(patience::current())) return Worth::book;
    auto tables = number(*db, "SELECT count(*) FROM sqlite_master");
    if (!tables) return unread(*db);
    if (*tables == 0) return Worth::none;
    auto pages = number(*db, "PRAGMA page_count");
    auto page_size = number(*db, "PRAGMA page_size");
    if (!pages || !page_size) return unread(*db);
    // Fewer bytes than the header counts pages: cut short. A write-ahead log beside the copy
    // may hold the pages the file lacks.
    std::error_code ec;
    auto size = fs::file_size(copy, ec);
    fs::path log = copy;
    log += "-wal";
    if (!ec && !present(log) && *pages * *page_size > static_cast<std::int64_t>(size)) return Worth::none;
    auto ours = number(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'operation'");
    if (!ours) return unread(*db);
    if (*ours == 0) return Worth::empty;
    auto operations = number(*db, "SELECT EXISTS (SELECT 1 FROM operation)");
    if (!operations) return unread(*db);
    return *operations ? Worth::book : Worth::empty;
}

struct Copy {
    fs::path path;
    Worth worth = Worth::none;
    std::optional<fs::file_time_type> modified;  // absent when it cannot be read
};

// The backup files of the folder in the order they may go: broken ones, then copies without
// operations, then copies of a book; each kind oldest first (a file whose time cannot be read
// first of all). A folder that is not there holds none; one that cannot be listed is an error,
// never an empty folder. A folder under a backup's name is no copy.
Result<std::vector<Copy>> copies_in(const fs::path& folder) {
    std::vector<Copy> copies;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return copies;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (!is_backup_name(it->path()) || it->is_directory(kind_ec)) continue;
        std::error_code time_ec;
        auto modified = it->last_write_time(time_ec);
        copies.push_back({it->path(), worth(it->path()), time_ec ? std::nullopt : std::optional(modified)});
    }
    if (ec) return fail("папка копий не читается: {}: {}", folder.string(), ec.message());
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return std::tie(a.worth, a.modified) < std::tie(b.worth, b.modified);
    });
    return copies;
}

// The newest copy of a book, else the newest copy; absent when the folder holds none that counts.
Result<std::optional<fs::path>> newest_copy(const fs::path& database) {
    auto copies = TRY(copies_in(data_folder(database) / kBackupsName));
    if (copies.empty() || copies.back().worth == Worth::none) return std::nullopt;
    return copies.back().path;
}

// "vornelok-<label>-<stamp>.db", or with "-2", "-3", … before ".db" when a copy of the same
// second is there already.
fs::path free_backup_name(const fs::path& folder, std::string_view label) {
    std::string stem = fmt::format("{}{}-{}", kBackupPrefix, clean_label(label), local_stamp());
    fs::path file = folder / fmt::format("{}{}", stem, kBackupExtension);
    for (int n = 2; present(file); ++n) file = folder / fmt::format("{}-{}{}", stem, n, kBackupExtension);
    return file;
}

}  // namespace

std::optional<std::string> last_version(const fs::path& database) {
    auto marker = read_marker(database);
    if (!marker) return std::nullopt;
    std::string_view trimmed = text::trim(*marker);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Result<std::optional<fs::path>> before_start(const fs::path& database, std::string_view version) {
    // Where no book is there is nothing to copy; a book missing from a folder that held one is
    // refused.
    if (!present(database)) {
        TRY(refuse_missing(database));
        return std::nullopt;
    }
    bool new_version = last_version(database).value_or("") != version;
    // A write interrupted by a crash is rolled back before anything is read or copied.
    TRY(schema::recover(database));
    auto schema_version = TRY(stored_version(database));
    if (!schema_version) {
        // An empty file where no version ran holds no book to copy. It goes, so that the start
        // makes the book as in a folder without it.
        std::error_code ec;
        fs::remove(database, ec);
        if (ec) return fail("база: {}", ec.message());
        return std::nullopt;
    }
    std::optional<fs::path> made;
    if (new_version || *schema_version < schema::kVersion)
        made = TRY(backup(database, fmt::format("before-{}", version)));
    TRY(mark_version(database, version));
    return made;
}

Status mark_version(const fs::path& database, std::string_view version) {
    if (last_version(database).value_or("") == version) return {};
    return write_marker(database, version);
}

Result<std::optional<fs::path>> backup(const fs::path& database, std::string_view label) {
    if (!present(database)) return std::nullopt;
    fs::path folder = data_folder(database) / kBackupsName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("папка копий: {}", ec.message());
    fs::path file = free_backup_name(folder, label);
    TRY(copy_to(database, file));
    prune(folder);
    return file;
}

Status copy_to(const fs::path& database, const fs::path& destination) {
    if (present(destination)) return fail("{} уже есть — не перезаписываю", destination.string());
    std::error_code ec;
    if (fs::path parent = destination.parent_path(); !parent.empty()) fs::create_directories(parent, ec);
    if (ec) return fail("папка копии: {}", ec.message());
    auto db = TRY(schema::open_reading(database));
    auto vacuum = TRY(db.prepare("VACUUM INTO ?", "копия базы: {}"));
    TRY(vacuum.bind(1, utf8_path(destination)));
    auto copied = vacuum.run();
    if (!copied) {
        // What a failed copy wrote (often nothing at all) must never pass for a backup.
        std::error_code ignored;
        fs::remove(destination, ignored);
    }
    return copied;
}

void prune(const fs::path& folder) {
    // A folder that cannot be listed whole is left as it is.
    auto listed = copies_in(folder);
    if (!listed) return;
    const std::vector<Copy>& copies = *listed;
    std::size_t counted = static_cast<std::size_t>(
        std::ranges::count_if(copies, [](const Copy& copy) { return copy.worth != Worth::none; }));
    std::size_t excess = counted > kKeptBackups ? counted - kKeptBackups : 0;
    // Broken files go whatever their number, they restore nothing; of the rest the first `excess`
    // in going order, so a copy without operations never pushes out a copy of a book.
    for (const Copy& copy : copies) {
        if (copy.worth != Worth::none) {
            if (excess == 0) break;
            --excess;
        }
        std::error_code remove_ec;
        fs::remove(copy.path, remove_ec);
    }
}

Status refuse_missing(const fs::path& database) {
    auto newest = newest_copy(database);
    if (!newest) return fail("база пуста, а {}", newest.error());
    if (*newest) return fail("база пуста, а резервные копии есть: {}", (*newest)->string());
    fs::path marker = data_folder(database) / kMarkerName;
    if (present(marker))
        return fail("база пуста, а резервных копий нет: чтобы начать новую книгу, удалите {}", marker.string());
    return {};
}

Status refuse_lost(const fs::path& database, const sqlite::Connection& db) {
    if (TRY(holds_nothing(db))) return refuse_missing(database);
    auto problem = TRY(schema::foreign_shape(db));
    if (!problem) return {};
    std::string refusal = fmt::format("база не похожа на книгу: {} ({})", database.string(), *problem);
    auto newest = newest_copy(database);
    if (!newest) return fail("{}; {}", refusal, newest.error());
    if (*newest) return fail("{}; резервная копия: {}", refusal, (*newest)->string());
    return fail("{}; резервных копий нет", refusal);
}

}  // namespace vornelok::store::backup
