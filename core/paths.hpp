// The data directory and the places inside it. Everything is recomputed from the environment
// on every call and nothing is created here: `VORNELOK_DATA` when set and not empty, otherwise
// the platform's application-data folder.
#pragma once

#include <filesystem>

namespace vornelok::paths {

std::filesystem::path data_dir();
std::filesystem::path statements();  // statement/
std::filesystem::path inbox();       // statement/inbox
std::filesystem::path database();    // data/vornelok.db
std::filesystem::path registry();    // statement/registry.json

}  // namespace vornelok::paths
