// Where two of the Alfa-Bank, T-Bank, Yandex Bank and Ozon Bank signatures meet in one document,
// the earlier format of the detection table reads it.
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parsers.hpp"

namespace vornelok::parsers {
namespace {

pdf::Line at(std::string text, double y) { return pdf::Line{.text = std::move(text), .page = 0, .y = y, .x = 40}; }

TEST(Detection, EarlierFormatWins) {
    struct Case {
        const char* name;
        std::vector<pdf::Line> lines;
        std::string want;  // the error of the parser that read the lines
    };
    for (const auto& c : std::initializer_list<Case>{
             {"T-Bank before Ozon",
              {at("АО «ТБАНК» и ООО «ОЗОН Банк»", 800), at("Справка о движении средств", 790)},
              "в выписке нет: период"},
             {"Ozon alone",
              {at("ООО «ОЗОН Банк»", 800), at("Справка о движении средств", 790)},
              "в выписке нет: Номер лицевого счёта:"},
             {"Alfa-Bank before Yandex Bank",
              {at("Выписка по договору", 800), at("Выписка по счету", 790), at("АЛЬФА-БАНК, Яндекс Банк", 780),
               at("Выписка по Договору за период с 01.03.2024 по 31.03.2024", 770)},
              "в выписке нет: период"},
             {"Yandex Bank alone",
              {at("Выписка по договору", 800), at("Яндекс Банк", 780),
               at("Выписка по Договору за период с 01.03.2024 по 31.03.2024", 770)},
              "в выписке нет: номер счёта"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse_lines(c.lines);
        ASSERT_TRUE(got);
        ASSERT_FALSE(*got);
        EXPECT_EQ(got->error(), c.want);
    }
}

}  // namespace
}  // namespace vornelok::parsers
