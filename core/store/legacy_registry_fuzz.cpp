// The legacy registry file lies in the data folder, written by older versions or by hand. Any
// JSON value must build a registry or be refused with a text; one that builds is imported into
// the tables or refused with nothing stored, and what was stored always loads again, so a
// migrated file can never leave a data folder that does not start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <stdlib.h>

#include "core/registry.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"

using namespace vornelok;

namespace {

namespace fs = std::filesystem;

// One migrated database for the whole run, in a folder removed when the run ends.
class Store {
public:
    Store() {
        std::string pattern = (fs::temp_directory_path() / "vornelok-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        auto opened = store::schema::connect(dir_ / "vornelok.db");
        if (!opened || !opened->exec("PRAGMA synchronous = OFF")) std::abort();
        db_.emplace(std::move(*opened));
    }
    ~Store() {
        db_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const store::sqlite::Connection& db() const { return *db_; }

private:
    fs::path dir_;
    std::optional<store::sqlite::Connection> db_;
};

const store::sqlite::Connection& db() {
    static Store store;
    return store.db();
}

void check_import(const nlohmann::json& value) {
    auto before = store::registry::to_json(db());
    if (!before) std::abort();
    auto imported = store::registry::import_json(db(), value);
    if (!imported) {
        auto after = store::registry::to_json(db());
        if (imported.error().empty() || !after || *after != *before) std::abort();
        return;
    }
    auto loaded = store::registry::load(db());
    if (!loaded) std::abort();
    (void)loaded->anonymize("Перевод Иванову И. +7 916 000-00-00 по карте *1234", "40817810000000000001");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto value = nlohmann::json::parse(input, nullptr, false);
    if (value.is_discarded()) return 0;
    auto built = registry::Registry::from_json(value);
    if (!built) {
        if (built.error().empty()) std::abort();
        return 0;
    }
    (void)built->anonymize("Оплата PYATEROCHKA 1234 сбер онлайн", "40817810000000000001");
    check_import(value);
    return 0;
}
