/*
 * Searches statement text and positioned lines for single values. A search that finds nothing
 * returns nullopt, which need() can turn into an error, while period() builds its own error
 * quoting the text. right_of() works on page coordinates; the other routines work on plain text
 * and know nothing of layout.
 */
#include "core/parsers/common.hpp"

#include <cmath>

#include "core/date.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::common {

namespace {
constexpr double kRowTolerance = 4.0;  // a value cell lies less than this in y from its label

// A group missing from the match reads as empty text, so first() can yield an empty string as well
// as nullopt.
std::string_view group_text(const Captures& captures, std::size_t index) {
    auto group = captures.group(index);
    return group ? group->text : std::string_view();
}
}  // namespace

std::optional<std::string> first(const Regex& pattern, const std::vector<std::string_view>& texts) {
    for (auto text : texts) {
        if (auto m = pattern.captures(text)) return std::string(group_text(*m, 1));
    }
    return std::nullopt;
}

std::string tail(std::string_view text, std::size_t n) {
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0 && taken < n) {
        --start;
        // UTF-8 continuation bytes look like 10xxxxxx and are not counted, so the cut falls on a
        // lead byte: four letters of "Счёт карты" step back eight bytes.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++taken;
    }
    return std::string(text.substr(start));
}

Result<Period> period(const Regex& pattern, std::string_view text) {
    auto m = pattern.captures(text);
    if (!m) return fail("нет периода в {}", text::quote(text));
    auto read = [](std::string_view group) -> Result<std::chrono::year_month_day> {
        auto day = date::parse_dmy(text::trim(group));
        if (!day) return fail("не дата {}: {}", text::quote(group), day.error());
        return *day;
    };
    auto from = TRY(read(group_text(*m, 1)));
    auto to = TRY(read(group_text(*m, 2)));
    return Period{from, to};
}

bool is_date(std::string_view text) {
    static const auto pattern = Regex::constant(R"(^\d\d\.\d\d\.\d{4}$)");
    return pattern.matches(text);
}

std::optional<std::string> right_of(const std::vector<pdf::Line>& lines, std::string_view label) {
    for (const auto& line : lines) {
        if (line.text == label) {
            const pdf::Line* best = nullptr;
            for (const auto& cell : lines) {
                // The strict x test keeps the label from picking itself.
                if (cell.page != line.page || !(std::abs(cell.y - line.y) < kRowTolerance) || !(cell.x > line.x)) continue;
                if (!best || cell.x < best->x) best = &cell;
            }
            if (best) return best->text;
            // A label with no cell beside it is passed over for a later one.
            continue;
        }
        if (line.text.size() > label.size() && line.text.starts_with(label) && line.text[label.size()] == ' ')
            return std::string(text::trim(std::string_view(line.text).substr(label.size() + 1)));
    }
    return std::nullopt;
}

}  // namespace vornelok::parsers::common
