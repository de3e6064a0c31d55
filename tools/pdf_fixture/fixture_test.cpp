/*
 * Exercises render through its public interface alone. A well-formed description must give the
 * same bytes twice and carry a few known markers, and each broken description must come back as an
 * error with a fixed prefix.
 */
#include "tools/pdf_fixture/fixture.hpp"

#include <gtest/gtest.h>

namespace vornelok::pdf_fixture {
namespace {

// Between them the two pages use all three fonts, bold and a per-page size, so the byte comparison
// covers these too.
constexpr auto kStatement = R"({"pages":[
  {"runs":[{"x":40,"baseline":800,"size":10,"text":"Выписка по счёту"},
           {"x":300,"baseline":700,"size":9,"text":"1 234,56","bold":true,"font":"serif"}]},
  {"width":842,"height":595,"runs":[{"x":10,"baseline":100,"size":12,"text":"Итого","font":"mono"}]}]})";

TEST(PdfFixture, SameDescriptionGivesSameBytes) {
    auto first = render(kStatement);
    auto second = render(kStatement);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);
    EXPECT_TRUE(first->starts_with("%PDF-"));
    EXPECT_NE(first->find("/CreationDate (20240101000000Z)"), std::string::npos);
    EXPECT_NE(first->find("/FontFile2"), std::string::npos) << "fonts are embedded";
}

TEST(PdfFixture, MalformedDescriptionsAreRefused) {
    // In order: an unknown font, a run without its baseline, no "pages" key, and JSON cut short.
    for (std::string_view json : {
             R"({"pages":[{"runs":[{"x":1,"baseline":2,"size":3,"text":"a","font":"comic"}]}]})",
             R"({"pages":[{"runs":[{"x":1,"size":3,"text":"a"}]}]})",
             R"({"runs":[]})",
             R"({"pages":[)",
         }) {
        SCOPED_TRACE(json);
        auto pdf = render(json);
        ASSERT_FALSE(pdf);
        EXPECT_TRUE(pdf.error().starts_with("описание PDF: ")) << pdf.error();
    }
}

}  // namespace
}  // namespace vornelok::pdf_fixture
