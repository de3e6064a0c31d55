// Format detection: one statement PDF in, one Statement or an error text out. The issuing bank
// is recognised by fixed header texts only, never by the file name or the layout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers {

// Reads the file's lines, recognises its format and parses it.
Result<statement::Statement> parse_pdf(const std::filesystem::path& file);

// The first format whose detector accepts the lines parses them; absent when none does.
std::optional<Result<statement::Statement>> parse_lines(const std::vector<pdf::Line>& lines);

// The display name of a bank code; any other text unchanged.
std::string bank_name(std::string_view code);

}  // namespace vornelok::parsers
