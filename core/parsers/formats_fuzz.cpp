// Random line lists for the Alfa-Bank, T-Bank, Yandex Bank and Ozon Bank parsers and for format
// detection: each must answer a statement or a non-empty error text, never crash. Input is text,
// one line per run, as pdf_lines prints it: page, y, x and the text separated by tabs; fields
// that do not read as numbers count as 0.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/parsers.hpp"
#include "core/parsers/alfa.hpp"
#include "core/parsers/ozon.hpp"
#include "core/parsers/tbank.hpp"
#include "core/parsers/yandex.hpp"

namespace {

template <class T>
T number(std::string_view field) {
    T value{};
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

std::string_view cut(std::string_view& rest, char separator) {
    auto at = rest.find(separator);
    auto field = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return field;
}

void check(const vornelok::Result<vornelok::statement::Statement>& parsed) {
    if (parsed) {
        for (const auto& op : parsed->operations) (void)op.amount.to_string();
        (void)parsed->reconcile();
    } else if (parsed.error().empty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace parsers = vornelok::parsers;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<vornelok::pdf::Line> lines;
    while (!input.empty()) {
        auto row = cut(input, '\n');
        vornelok::pdf::Line line;
        line.page = number<std::size_t>(cut(row, '\t')) % 8;
        line.y = number<double>(cut(row, '\t'));
        line.x = number<double>(cut(row, '\t'));
        line.text = std::string(row);
        lines.push_back(std::move(line));
    }
    check(parsers::alfa::parse(lines));
    check(parsers::tbank::parse(lines));
    check(parsers::yandex::parse(lines));
    check(parsers::ozon::parse(lines));
    if (auto detected = parsers::parse_lines(lines)) check(*detected);
    return 0;
}
