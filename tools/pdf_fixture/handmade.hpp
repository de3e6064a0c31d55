// Hand-built PDF files for tests that need objects no producer emits on demand (odd font
// dictionaries, broken streams, self-drawing forms). Object bodies are written as PDF source;
// the file gets a correct cross-reference table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornelok::pdf_fixture {

// A PDF whose object k + 1 is objects[k]; object 1 must be the catalog.
std::string handmade(const std::vector<std::string>& objects);

// A stream object body: the dictionary entries (without << >>) plus /Length, then `data`.
std::string stream(std::string_view entries, std::string_view data);

}  // namespace vornelok::pdf_fixture
