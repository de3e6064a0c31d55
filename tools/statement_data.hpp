// The generated 200-page benchmark statement (45 operation rows a page) as a fixture description
// for pdf_fixture: the PDF text layer is measured on it against `pdftotext -layout`.
#pragma once

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vornelok::tools::statement_data {

// Together these give 9000 rows, so the row number n below runs from 0 to 8999.
inline constexpr int kPages = 200;
inline constexpr int kRowsPerPage = 45;

inline std::string statement_json() {
    nlohmann::json pages = nlohmann::json::array();
    for (int p = 0; p < kPages; ++p) {
        nlohmann::json runs = nlohmann::json::array();
        runs.push_back({{"x", 40}, {"baseline", 800}, {"size", 11}, {"text", "Выписка по счёту 40817810099910004312"}, {"bold", true}});
        runs.push_back({{"x", 40}, {"baseline", 785}, {"size", 8}, {"text", fmt::format("Страница {} из {}", p + 1, kPages)}});
        for (int r = 0; r < kRowsPerPage; ++r) {
            // Rows step down 16 points from 760; the last one, r = 44, sits at 56, still above the
            // bottom edge of the page.
            double y = 760 - r * 16;
            // All row values derive from this document-wide number, so the statement is the same
            // on every call. For p = 27, r = 19, n is 1234 and the row reads 03.11.2024, 101234,
            // MAGAZIN 70, -2 234,34 and 74 234,70.
            int n = p * kRowsPerPage + r;
            // Days stop at 28, so the date is valid in every month.
            runs.push_back({{"x", 40}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{:02}.{:02}.2024", n % 28 + 1, n % 12 + 1)}});
            runs.push_back({{"x", 95}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{:06}", 100000 + n)}});
            runs.push_back({{"x", 140}, {"baseline", y}, {"size", 8},
                            {"text", fmt::format("Оплата товаров и услуг MAGAZIN {} Москва RUS", n % 97)}});
            runs.push_back({{"x", 420}, {"baseline", y}, {"size", 8}, {"text", fmt::format("-{} {:03},{:02}", n % 9 + 1, n % 1000, n % 100)}});
            runs.push_back({{"x", 500}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{} {:03},{:02}", n % 90 + 10, n % 1000, n % 97)}});
        }
        // No width or height is set, so the pages take the default A4 size.
        pages.push_back({{"runs", runs}});
    }
    return nlohmann::json{{"pages", pages}}.dump();
}

}  // namespace vornelok::tools::statement_data
