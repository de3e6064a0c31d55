#include "app/anon.hpp"

#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "core/title.hpp"

namespace vornelok::anon {

namespace {
constexpr std::string_view kBullet = "•";
constexpr std::string_view kHidden = "•••";

// Every operation of the book by id with its processed text, pointing into the book.
std::unordered_map<std::int64_t, std::string_view> processed_texts(const ledger::book::Book& book) {
    std::unordered_map<std::int64_t, std::string_view> processed;
    processed.reserve(book.ops.size());
    for (const ledger::book::Op& op : book.ops) processed.insert_or_assign(op.id, op.description());
    return processed;
}

std::string_view processed_text(const std::unordered_map<std::int64_t, std::string_view>& processed,
                                std::int64_t id) {
    auto found = processed.find(id);
    return found == processed.end() ? std::string_view() : found->second;
}

void hide(std::vector<view::directory::AliasView>& aliases) {
    for (auto& alias : aliases) alias.pattern = kHidden;
}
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
    auto processed = processed_texts(book);
    for (view::operations::OpView& row : page.items) {
        row.description = std::string(processed_text(processed, row.id));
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

view::mark::MarkPreview mark_preview(view::mark::MarkPreview preview, const ledger::book::Book& book) {
    auto processed = processed_texts(book);
    for (auto& sample : preview.samples) sample.title = title::title(processed_text(processed, sample.id), sample.kind);
    return preview;
}

std::vector<view::mark::MarkSuggestion> suggestions(std::vector<view::mark::MarkSuggestion> list) {
    for (auto& suggestion : list) suggestion.pattern = mask_digits(suggestion.pattern);
    return list;
}

view::directory::Directory directory(view::directory::Directory answer) {
    for (auto& account : answer.accounts) {
        for (auto& contract : account.contracts) {
            contract.number = mask_digits(contract.number);
            hide(contract.aliases);
        }
    }
    for (auto& party : answer.parties) hide(party.aliases);
    for (auto& category : answer.categories)
        for (auto& rule : category.rules) rule.pattern = kHidden;
    for (auto& proposal : answer.proposals)
        if (proposal.pattern) proposal.pattern = std::string(kHidden);
    return answer;
}

}  // namespace vornelok::anon
