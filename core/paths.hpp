// The data directory and the places inside it. Everything is recomputed from the environment
// on every call, and only `create_data_dir` creates anything: `VORNELOK_DATA` when set and not
// empty, otherwise the platform's application-data folder.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace vornelok::paths {

std::filesystem::path data_dir();
std::filesystem::path statements();  // statement/
std::filesystem::path inbox();       // statement/inbox
std::filesystem::path database();    // data/vornelok.db
std::filesystem::path registry();    // statement/registry.json

// Creates the data directory when missing, readable by the user alone (0700); its parents are
// created as usual. "папка данных: {}" on failure.
Status create_data_dir();

}  // namespace vornelok::paths
