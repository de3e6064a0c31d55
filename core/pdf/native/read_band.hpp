// Reading a statement PDF into its positioned text lines: every page is interpreted, its
// glyphs joined into cells and the cells put into reading order. This is the entry point
// format detection and the bank parsers call.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/pdf/assemble.hpp"
#include "core/pdf/line.hpp"
#include "core/pdf/native/doc.hpp"
#include "core/result.hpp"

namespace vornelok::pdf::native {

// The lines of every page in page order; with a band, only glyphs centred inside it.
Result<std::vector<Line>> read_band(const std::filesystem::path& file, std::optional<assemble::Band> band);

// The same for a document already loaded.
Result<std::vector<Line>> read_doc(const Doc& doc, std::optional<assemble::Band> band);

}  // namespace vornelok::pdf::native
