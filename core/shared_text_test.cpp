/*
 * Checks that shared texts keep their bytes alive and compare by content, and that TextIndex gives
 * equal bytes one number wherever they lie.
 */
#include "core/shared_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornelok {
namespace {

TEST(SharedText, CopiesPointAtOneTextThatOutlivesTheFirst) {
    std::vector<SharedText> copies;
    {
        SharedText first(std::string(1 << 20, 'x'));
        copies.assign(1000, first);
        EXPECT_EQ(copies.back().data(), first.data());
    }
    // The first value is destroyed by now, so the copies alone hold the bytes.
    EXPECT_EQ(copies.front().size(), std::size_t{1} << 20);
    EXPECT_EQ(copies.front().view(), std::string(1 << 20, 'x'));
}

TEST(SharedText, EqualsByAddressOrByBytes) {
    std::string bytes = "Продукты";
    SharedText name(bytes);
    struct Case {
        std::string_view other;
        bool want;
    };
    // The string `bytes` is separate from the shared copy, so its case is settled by content; the
    // three false cases differ in length and are refused before a byte is read.
    for (auto [other, want] : std::initializer_list<Case>{
             {name, true},
             {bytes, true},
             {"Продукты ", false},
             {"Продукт", false},
             {"", false},
         }) {
        SCOPED_TRACE(other);
        EXPECT_EQ(name == other, want);
        EXPECT_EQ(other == name, want);
    }
    // A default value and an empty literal have different addresses but both have length 0, and so
    // are equal.
    EXPECT_TRUE(SharedText() == "");
    EXPECT_TRUE(SharedText("") == SharedText());
}

TEST(SharedText, AViewKeepsItsOwnerAlive) {
    auto block = std::make_shared<const std::string>("Магазин у дома");
    // The cut counts bytes: seven Cyrillic letters of two bytes each make 14.
    SharedText part(std::string_view(*block).substr(0, 14), block);
    block.reset();
    EXPECT_EQ(part, "Магазин");
    SharedText literal(std::string_view("other"), nullptr);
    EXPECT_EQ(literal, "other");
}

TEST(TextIndex, NumbersTextsInFirstMetOrderByAddressThenBytes) {
    SharedText food("Еда"), car("Машина");
    std::string food_again = "Еда";
    TextIndex index;
    EXPECT_EQ(index.add(food), std::pair(std::size_t{0}, true));
    EXPECT_EQ(index.add(car), std::pair(std::size_t{1}, true));
    EXPECT_EQ(index.add(food), std::pair(std::size_t{0}, false));
    // food_again lies at another address, so the lookup by place misses and the one by bytes gives
    // 0.
    EXPECT_EQ(index.add(food_again), std::pair(std::size_t{0}, false));
    EXPECT_EQ(index.add(""), std::pair(std::size_t{2}, true));
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.find("Машина"), 1u);
    EXPECT_EQ(index.find(food), 0u);
    EXPECT_EQ(index.find("Дом"), std::nullopt);
}

TEST(SharedText, PlainCopiesAnOptionalText) {
    EXPECT_EQ(plain(std::optional<SharedText>("own")), std::optional<std::string>("own"));
    EXPECT_EQ(plain(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vornelok
