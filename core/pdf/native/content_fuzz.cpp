// Fuzzes the content-stream interpreter with raw content bytes, run against resources that
// offer a simple font, a composite font with a character map and a form that draws itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pdf/assemble.hpp"
#include "core/pdf/native/content.hpp"

namespace {

using namespace vornelok::pdf::native;
using vornelok::Result;

// Offsets are left for the reader to reconstruct: it repairs a missing cross-reference table.
constexpr std::string_view kResources = R"(%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj << /Font << /F1 4 0 R /F2 5 0 R /D << /Subtype /Type1 /Encoding << /Differences [65 /afii10017 /uni0411 /g1] >> >> >>
  /XObject << /X 7 0 R /Y 8 0 R >> >> endobj
4 0 obj << /Type /Font /Subtype /TrueType /FirstChar 32 /Widths [250 500 500 500] /FontDescriptor << /Ascent 905 /Descent -211 >> >> endobj
5 0 obj << /Type /Font /Subtype /Type0 /DescendantFonts [<< /DW 600 /W [1 [500 600] 10 20 700] >>] /ToUnicode 6 0 R >> endobj
6 0 obj << /Length 118 >> stream
begincodespacerange <0000> <FFFF> endcodespacerange beginbfrange <0001> <0010> <0410> endbfrange beginbfchar <20> <0020> endbfchar
endstream endobj
7 0 obj << /Type /XObject /Subtype /Form /Matrix [1 0 0 1 5 5] /Length 30 >> stream
BT /F1 10 Tf (A B) Tj ET /X Do
endstream endobj
8 0 obj << /Type /XObject /Subtype /Form /Resources << >> /Length 22 >> stream
BT /F1 10 Tf (x) Tj ET
endstream endobj
trailer << /Root 1 0 R >>
%%EOF
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept for the life of the process and never destroyed: the reader's own statics may be
    // gone by the time static destructors would run.
    static const auto* doc = new Result<Doc>(Doc::from_bytes(std::string(kResources)));
    static const auto* resources = new Object(*doc ? (*doc)->deref([] {
        Object ref;
        ref.kind = Object::Kind::ref;
        ref.ref = Ref{3, 0};
        return ref;
    }()) : Object{});
    if (!*doc) return 0;
    content::Page page(**doc);
    page.run(std::string_view(reinterpret_cast<const char*>(data), size), *resources, content::M{}, 0);
    vornelok::pdf::assemble::lines(vornelok::pdf::assemble::cells(page.glyphs, std::nullopt), 0);
    return 0;
}
