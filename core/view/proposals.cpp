/*
 * Pairs each stored category proposal with a dry look at its effect on the loaded book, and writes
 * the result as JSON. `proposals` resolves the category, asks `category_effect` for the changes
 * and records either those or the refusal, so one refused proposal doesn't end the list. Only a
 * failure to read the proposals fails the whole call.
 */
#include "core/view/proposals.hpp"

#include <algorithm>
#include <variant>

#include "core/store/proposal.hpp"

namespace vornelok::view::proposals {

namespace {

// A rule target gives false, since it names no single operation. For an operation, account and
// `fp` must match together; in an empty book it counts as missing.
bool missing(const ledger::book::Book& book, const store::proposal::Target& target) {
    const auto* op = std::get_if<store::proposal::Operation>(&target);
    if (!op) return false;
    return std::ranges::none_of(book.ops, [&](const ledger::book::Op& o) {
        return o.account() == op->account && o.fp() == op->fp;
    });
}

}  // namespace

Result<std::vector<ProposalView>> proposals(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                            bool reveal) {
    std::vector<ProposalView> out;
    for (const store::proposal::Proposal& p : TRY(store::proposal::list(db))) {
        auto category = std::ranges::find(book.categories.list, p.category, &category::Category::id);
        if (category == book.categories.list.end()) continue;
        ProposalView view{.id = p.id, .created = p.created, .category_id = p.category, .category = std::string(category->name),
                          .note = p.note, .missing = missing(book, p.target)};
        if (const auto* rule = std::get_if<store::proposal::Rule>(&p.target)) view.pattern = rule->pattern;
        if (auto effect = category_effect::category_effect(book, p.category, p.target, reveal)) {
            view.affected = effect->affected;
            view.changes = std::move(effect->changes);
            view.manual = effect->manual;
        } else {
            // `affected`, `changes` and `manual` keep their defaults here: 0, empty and 0.
            view.refused = effect.error();
        }
        out.push_back(std::move(view));
    }
    return out;
}

void to_json(Json& out, const ProposalView& v) {
    out = Json{{"id", v.id},
               {"created", v.created},
               {"category_id", v.category_id},
               {"category", v.category},
               {"pattern", nullable(v.pattern)},
               {"note", v.note},
               {"affected", v.affected},
               {"changes", v.changes},
               {"manual", v.manual},
               {"missing", v.missing}};
    // Unlike "pattern", this key is left out when there is nothing to say, so a reader must test
    // for its presence.
    if (v.refused) out["refused"] = *v.refused;
}

}  // namespace vornelok::view::proposals
