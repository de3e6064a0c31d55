// Renders the JSON description of fixture.hpp through cairo's PDF surface. The only file of
// the fixture writer that talks to cairo, fontconfig and nlohmann::json.
#include "tools/pdf_fixture/fixture.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornelok::pdf_fixture {
namespace {

// In points, the unit of cairo's PDF surface. Used where neither the document nor the page gives a
// size.
constexpr double kA4Width = 595, kA4Height = 842;
constexpr auto kCreationDate = "2024-01-01T00:00:00Z";  // fixed, so that output is byte-stable
constexpr auto kFontDir = "/usr/share/fonts/truetype/liberation2/";

struct Run {
    // The baseline is measured up from the bottom edge: on a page 842 high, baseline 800 lands at
    // cairo's y = 42.
    double x = 0, baseline = 0, size = 0;
    std::string text, font;
    bool bold = false;
};

struct PageSpec {
    double width = kA4Width, height = kA4Height;
    std::vector<Run> runs;
};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using FontFace = std::unique_ptr<cairo_font_face_t, decltype(&cairo_font_face_destroy)>;
using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// An empty family means sans, and "mono" with bold gives LiberationMono-Bold.ttf. An unknown
// family is an error, not a fallback, so a typo cannot quietly change the rendered font.
Result<std::string> font_file(const std::string& family, bool bold) {
    std::string name;
    if (family.empty() || family == "sans") name = "LiberationSans";
    else if (family == "serif") name = "LiberationSerif";
    else if (family == "mono") name = "LiberationMono";
    else return fail("описание PDF: неизвестный шрифт {}", family);
    return std::string(kFontDir) + name + (bold ? "-Bold.ttf" : "-Regular.ttf");
}

Result<std::vector<PageSpec>> read_spec(std::string_view json) {
    try {
        auto doc = nlohmann::json::parse(json);
        // Sizes are inherited in two steps: a document with only width 400 gives pages of 400 by
        // 842, and a page in it with height 300 becomes 400 by 300.
        double width = doc.value("width", kA4Width), height = doc.value("height", kA4Height);
        std::vector<PageSpec> pages;
        for (const auto& page : doc.at("pages")) {
            PageSpec spec{page.value("width", width), page.value("height", height), {}};
            // A page without runs is valid and stays blank. The fields read with at() are
            // required; a missing one throws and ends in the catch below.
            for (const auto& run : page.value("runs", nlohmann::json::array()))
                spec.runs.push_back(Run{run.at("x").get<double>(), run.at("baseline").get<double>(),
                                        run.at("size").get<double>(), run.at("text").get<std::string>(),
                                        run.value("font", std::string()), run.value("bold", false)});
            pages.push_back(std::move(spec));
        }
        return pages;
    } catch (const nlohmann::json::exception& e) {
        // One handler covers malformed JSON, missing keys and wrong types, as nlohmann derives its
        // errors from this class.
        return fail("описание PDF: {}", e.what());
    }
}

Result<FontFace> load_face(const std::string& file) {
    // Opening the file first lets a missing font be reported by its path.
    if (!std::ifstream(file)) return fail("описание PDF: нет файла шрифта {}", file);
    Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(pattern.get(), FC_INDEX, 0);
    FontFace face(cairo_ft_font_face_create_for_pattern(pattern.get()), cairo_font_face_destroy);
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS)
        return fail("описание PDF: шрифт {} не загружен", file);
    return face;
}

// Faces are loaded once per render and shared by every run that names them.
class Faces {
public:
    // The cache key is the file path, so runs with an empty font and with "sans" share one face.
    // The returned pointer is borrowed from faces_; it stays valid when the vector grows, because
    // only the owning pointers move, not the faces.
    Result<cairo_font_face_t*> get(const Run& run) {
        auto file = TRY(font_file(run.font, run.bold));
        for (auto& [name, face] : faces_)
            if (name == file) return face.get();
        auto face = TRY(load_face(file));
        faces_.emplace_back(file, std::move(face));
        return faces_.back().second.get();
    }

private:
    std::vector<std::pair<std::string, FontFace>> faces_;
};

// Cairo calls this with each piece of PDF output; out is the string that render() passed as the
// closure.
cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Hinting would round glyph shapes and advances to a pixel grid; without it text widths scale with
// the font size.
void unhinted(cairo_t* cr) {
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        cairo_font_options_create(), cairo_font_options_destroy);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options.get());
}

Status draw_page(cairo_t* cr, const PageSpec& page, Faces& faces) {
    unhinted(cr);
    for (const auto& run : page.runs) {
        cairo_set_font_face(cr, TRY(faces.get(run)));
        cairo_set_font_size(cr, run.size);
        // cairo's y grows downwards from the top edge; the description's grows upwards.
        cairo_move_to(cr, run.x, page.height - run.baseline);
        cairo_show_text(cr, run.text.c_str());
    }
    // Emits the page even if nothing was drawn on it, and leaves the context ready for the next
    // one.
    cairo_show_page(cr);
    // A cairo context keeps its first error and ignores later drawing, so one check here covers
    // every call made for the page.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return fail("описание PDF: {}", cairo_status_to_string(cairo_status(cr)));
    return {};
}

}  // namespace

Result<std::string> render(std::string_view json) {
    auto pages = TRY(read_spec(json));
    // Declared outside the block because the surface writes into it until it is finished.
    std::string out;
    {
        // Declared before the surface and the context, so the faces are destroyed after both.
        Faces faces;
        auto first = pages.empty() ? PageSpec{} : pages.front();
        Surface surface(cairo_pdf_surface_create_for_stream(append, &out, first.width, first.height),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, kCreationDate);
        Context cr(cairo_create(surface.get()), cairo_destroy);
        for (const auto& page : pages) {
            // Has to come before any drawing on the page, since the size applies to the current
            // page and those after it.
            cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
            TRY(draw_page(cr.get(), page, faces));
        }
        // The context is released first, then finishing the surface writes the rest of the PDF.
        // Until then out is incomplete, and errors from that last output show only in the status
        // read afterwards.
        cr.reset();
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return fail("описание PDF: {}", cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    return out;
}

Status render_file(std::string_view json, const std::filesystem::path& pdf) {
    // Rendering comes before the file is opened, so a bad description leaves an existing PDF
    // untouched.
    auto bytes = TRY(render(json));
    std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the single check below catches a failed open, write
    // or flush.
    out.close();
    if (!out) return fail("описание PDF: не записан {}", pdf.string());
    return {};
}

}  // namespace vornelok::pdf_fixture
