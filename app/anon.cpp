#include "app/anon.hpp"

#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "core/title.hpp"

namespace vornelok::anon {

namespace {
constexpr std::string_view kBullet = "•";
}

bool enabled() {
    const char* value = std::getenv("VORNELOK_ANON");
    return value != nullptr && std::string_view(value) == "1";
}

std::string mask_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // An ASCII byte never occurs inside a multi-byte UTF-8 sequence.
        if (c >= '0' && c <= '9')
            out += kBullet;
        else
            out += c;
    }
    return out;
}

view::operations::OpsPage operations(view::operations::OpsPage page, const ledger::book::Book& book) {
    // The processed texts stay in the book; only the page's rows get copies.
    std::unordered_map<std::int64_t, std::string_view> processed;
    processed.reserve(book.ops.size());
    for (const ledger::book::Op& op : book.ops) processed.insert_or_assign(op.id, op.description());
    for (view::operations::OpView& row : page.items) {
        auto found = processed.find(row.id);
        row.description = found == processed.end() ? std::string() : std::string(found->second);
        auto fx = view::operations::fx_title(row);
        row.title = fx ? std::move(*fx) : title::title(row.description, row.kind);
        row.card = mask_digits(row.card);
    }
    return page;
}

view::overview::Overview overview(view::overview::Overview answer) {
    for (auto& account : answer.accounts) {
        for (auto& statement : account.statements) {
            if (statement.file) statement.file = mask_digits(*statement.file);
            if (statement.name) statement.name = mask_digits(*statement.name);
        }
    }
    return answer;
}

}  // namespace vornelok::anon
