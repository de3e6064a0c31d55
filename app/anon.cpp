/*
 * Rewrites finished view records so that they can be shown without account digits or matching
 * patterns. Each rewrite changes its own copy of the record and returns it. Digits are masked one
 * by one, or a whole pattern gives way to a fixed mark. Operation rows and mark samples instead
 * take their texts from the book, one per row id in row order, and get new titles from them. No
 * rewrite asks whether the display is on; that is left to the caller.
 */
#include "app/anon.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/title.hpp"

namespace vornelok::anon {

namespace {
constexpr std::string_view kBullet = "•";
constexpr std::string_view kHidden = "•••";

// The processed text of each of `ids`, in their order, pointing into the book; an id the book
// lacks gets the empty text. One pass over the book looks up only the wanted ids, so a page of
// rows costs no map of every operation.
std::vector<std::string_view> processed_texts(const ledger::book::Book& book, const std::vector<std::int64_t>& ids) {
    // The sorted copy without repeats serves the binary searches, while `ids` keeps the caller's
    // order: ids 7, 3, 7 give `wanted` 3, 7 and, at the end, three texts.
    std::vector<std::int64_t> wanted = ids;
    std::ranges::sort(wanted);
    wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());
    std::vector<std::string_view> found(wanted.size());
    // Wanted ids not met yet; at zero the pass stops early. This counts on an id occurring once in
    // the book, since a repeat would be counted down twice.
    std::size_t left = wanted.size();
    for (auto op = book.ops.begin(); op != book.ops.end() && left > 0; ++op) {
        auto at = std::ranges::lower_bound(wanted, op->id);
        if (at == wanted.end() || *at != op->id) continue;
        found[static_cast<std::size_t>(at - wanted.begin())] = op->description();
        --left;
    }
    std::vector<std::string_view> texts;
    texts.reserve(ids.size());
    // Each id here is also in `wanted`, so the search hits exactly; a slot the pass never filled
    // holds an empty view.
    for (std::int64_t id : ids)
        texts.push_back(found[static_cast<std::size_t>(std::ranges::lower_bound(wanted, id) - wanted.begin())]);
    return texts;
}

template <class Rows>
std::vector<std::int64_t> ids_of(const Rows& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

void hide(std::vector<view::directory::AliasView>& aliases) {
    for (auto& alias : aliases) alias.pattern = kHidden;
}

// `text` with every `secret` in it hidden.
std::string hidden_in(std::string_view text, std::string_view secret) {
    std::string out;
    // The text is cut behind each hit, so the inserted mark is never searched: "a12b12" with the
    // secret "12" becomes "a•••b•••". An empty secret would be found at 0 forever, hence its
    // check.
    for (std::size_t at = text.find(secret); !secret.empty() && at != std::string_view::npos; at = text.find(secret)) {
        out.append(text.substr(0, at)).append(kHidden);
        text.remove_prefix(at + secret.size());
    }
    return out.append(text);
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
    std::vector<std::string_view> processed = processed_texts(book, ids_of(page.items));
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        view::operations::OpView& row = page.items[i];
        // Replaced before the title is made, since the title is built from this field.
        row.description = std::string(processed[i]);
        auto fx = view::operations::fx_title(row);
        row.title = fx ? std::move(*fx) : title::title(row.description, row.kind);
        row.card = mask_digits(row.card);
    }
    return page;
}

view::overview::Overview overview(view::overview::Overview answer) {
    // This kind of warning quotes a pattern, which may hold no digit at all, so its text is built
    // again around the mark.
    for (auto& warning : answer.warnings)
        if (warning.kind == view::overview::kSetAside) warning = view::overview::set_aside_warning(kHidden);
    for (auto& account : answer.accounts) {
        for (auto& statement : account.statements) {
            if (statement.file) statement.file = mask_digits(*statement.file);
            if (statement.name) statement.name = mask_digits(*statement.name);
        }
    }
    return answer;
}

view::mark::MarkPreview mark_preview(view::mark::MarkPreview preview, const ledger::book::Book& book) {
    std::vector<std::string_view> processed = processed_texts(book, ids_of(preview.samples));
    for (std::size_t i = 0; i < preview.samples.size(); ++i)
        preview.samples[i].title = title::title(processed[i], preview.samples[i].kind);
    return preview;
}

std::vector<view::mark::MarkSuggestion> suggestions(std::vector<view::mark::MarkSuggestion> list) {
    // Digits of the expression's own syntax go too, `{0,3}` becoming `{•,•}`, so the result is for
    // display and not for matching.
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
    for (auto& proposal : answer.proposals) {
        // The refusal text may quote the pattern, so it is cleaned while the pattern is still
        // there to search for; the next line overwrites it.
        if (proposal.pattern && proposal.refused) proposal.refused = hidden_in(*proposal.refused, *proposal.pattern);
        if (proposal.pattern) proposal.pattern = std::string(kHidden);
    }
    return answer;
}

}  // namespace vornelok::anon
