/*
 * Opens a PDF and turns its pages into positioned text lines. Both entry points obtain the page
 * list and hand it to one loop, which interprets each page's content into glyphs, filters them by
 * the optional band and groups them into lines. The first page whose dictionary cannot be read
 * fails the whole call.
 */
#include "core/pdf/native/read_band.hpp"

#include "core/pdf/native/content.hpp"
#include "core/pdf/native/font.hpp"

namespace vornelok::pdf::native {
namespace {

constexpr int kMaxResourceAncestors = 31;  // resources are inherited through at most this many parents

std::optional<Object> resources_of(const Doc& doc, const Object& page) {
    Object node = page;
    // Level 0 is the page itself, so levels 1 to 31 are its ancestors; the bound also ends the
    // walk when Parent links form a cycle.
    for (int level = 0; level <= kMaxResourceAncestors; ++level) {
        if (auto resources = font::dict(doc, node, "Resources")) return resources;
        node = doc.deref(node.get("Parent"));
        if (!node.is(Object::Kind::dict)) return std::nullopt;
    }
    return std::nullopt;
}

Result<std::vector<Line>> read_pages(const Doc& doc, const std::vector<Ref>& pages,
                                     std::optional<assemble::Band> band) {
    std::vector<Line> out;
    assemble::Glyphs buffer;  // one page's glyphs at a time; its memory is reused page after page
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto dict = doc.page_dict(pages[i]);
        if (!dict) return fail("страница {}: {}", i + 1, dict.error());
        content::Page page(doc);
        buffer.clear();
        page.glyphs = std::move(buffer);
        page.run(doc.page_content(pages[i]), resources_of(doc, *dict), content::M{}, 0);
        for (auto& line : assemble::lines(assemble::cells(page.glyphs, band), i)) out.push_back(std::move(line));
        // Takes the storage back before the page is destroyed, so the next pass can clear it and
        // reuse its capacity.
        buffer = std::move(page.glyphs);
    }
    return out;
}

}  // namespace

Result<std::vector<Line>> read_doc(const Doc& doc, std::optional<assemble::Band> band) {
    auto pages = TRY(doc.pages());
    return read_pages(doc, pages, band);
}

Result<std::vector<Line>> read_band(const std::filesystem::path& file, std::optional<assemble::Band> band) {
    auto doc = Doc::open(file);
    if (!doc) return fail("PDF не открывается: {}: {}", file.string(), doc.error());
    auto pages = doc->pages();
    if (!pages) return fail("PDF не открывается: {}: {}", file.string(), pages.error());
    return read_pages(*doc, *pages, band);
}

}  // namespace vornelok::pdf::native
