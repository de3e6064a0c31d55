// Statement-like PDF fixtures rendered from a small JSON description, so that tests keep their
// PDFs as reviewable text and render them when they run. Output is deterministic: the same JSON
// gives the same bytes (fixed creation date, fonts embedded as subsets like real bank PDFs).
//
// JSON format:
//   {
//     "width": 595, "height": 842,          page size in points (optional; A4 by default)
//     "pages": [                            one object per page, in order
//       { "width": 842, "height": 595,      optional per-page size (else the document's)
//         "runs": [                         text runs drawn in this order
//           { "x": 40, "baseline": 800, "size": 9, "text": "Выписка по счёту",
//             "font": "sans",               optional: "sans" (default), "serif" or "mono"
//             "bold": true }                optional: false by default
//         ] }
//     ]
//   }
// Coordinates are PDF points with y growing upwards from the bottom edge of the page, exactly
// what the text layer reports (`pdf::Line`). A run lands in the lines as follows:
//   - x: the line's x is the run's "x" exactly (after rounding to 0.1);
//   - y: the line's y is the top of the glyph boxes, baseline + ascent × size / 1000, where the
//     ascent is the one the embedded font declares: 905 for "sans", 891 for "serif", 832 for
//     "mono" (bold or not). For a sans run of "size": 10 at "baseline": 700 the line's y is
//     709.1 (700 + 9.05, rounded).
// A run's text is one cell only while its words stay close; runs placed far apart (more than
// one font height between them) come back as separate lines. Text is UTF-8 and drawn with
// the font's own advance widths (no kerning, no hinting).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::pdf_fixture {

// The ascents the embedded faces declare, in thousandths of the font size.
inline constexpr double kSansAscent = 905, kSerifAscent = 891, kMonoAscent = 832;

// The PDF bytes for a JSON description, or a Russian error text for malformed input.
Result<std::string> render(std::string_view json);

// Renders `json` into the file `pdf`.
Status render_file(std::string_view json, const std::filesystem::path& pdf);

}  // namespace vornelok::pdf_fixture
