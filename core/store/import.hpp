// Storing one parsed statement day by day: the operation fingerprint, the file hash and the
// last covered day. The fingerprint text is a stored key: manual categories and proposals refer
// to it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::store::import {

// The 64-digit lowercase hexadecimal SHA-256 of the operation's eight key fields.
std::string fingerprint(const statement::Operation& operation);

// The lowercase hexadecimal SHA-256 of a file's bytes.
Result<std::string> sha256_file(const std::filesystem::path& file);

std::string hex(std::span<const unsigned char> bytes);

// The statement's last covered day: its formation date when that lies before the period end.
Date covered_to(const statement::Statement& statement);

}  // namespace vornelok::store::import
