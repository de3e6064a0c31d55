/*
 * Joins ready-made object bodies into a complete PDF, noting where each one starts so that the
 * cross-reference table can be written after them.
 */
#include "tools/pdf_fixture/handmade.hpp"

#include <fmt/format.h>

namespace vornelok::pdf_fixture {

std::string handmade(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", k + 1, objects[k]);
    }
    auto xref = out.size();
    // Entry 0 heads the free list, hence the size + 1. Every entry must take exactly 20 bytes,
    // including the space before the newline.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (auto offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return out;
}

std::string stream(std::string_view entries, std::string_view data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
}

}  // namespace vornelok::pdf_fixture
