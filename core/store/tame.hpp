// The save check of every edit that stores a pattern (an alias, a category rule, a mark, and the
// undo edits that restore them): once the edit has stored it, the book is loaded as it now is and
// the pattern is refused with "шаблон слишком сложный: {}" when the judge there refuses it or sets
// it aside with the others (core/judge.hpp), so that what the save accepts the book keeps — judged
// in the place the book gives it (a rule or alias put back under its old id sits where its id puts
// it). A pattern that does not compile is left to the caller's own check.
//
// A check loads a whole book and runs every pattern over it, which is too long to hold the write
// lock for: an edit is first rehearsed on a copy of the database, outside the lock, its checks'
// answers kept (`Ahead`); then it is made under the lock, each check taking the kept answer when
// nothing was committed in between (see core/store/registry_edit.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::store::tame {

// The stored category rules of these ids, each as the book with them judges it.
Status rules(const sqlite::Connection& db, std::span<const std::int64_t> ids);
// The stored alias `alias` of the party labelled `label`.
Status alias(const sqlite::Connection& db, std::string_view alias, std::string_view label);
// The same for a stored alias of a party or of a contract.
Status alias_of(const sqlite::Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract);

// The answers of the save checks of one edit, kept while it is rehearsed and taken in turn when it
// is made. While an `Ahead` lives on a thread, its checks go through it: `record` judges and keeps
// each answer; `replay` takes the kept answer of the same check in the same turn, judging only a
// check it does not hold.
class Ahead {
public:
    enum class Mode { record, replay };
    Ahead(std::vector<std::pair<std::string, Status>>& answers, Mode mode);
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;
    ~Ahead();

    // The answer of the check named `question`, judged by `judge` unless kept.
    Status ask(const std::string& question, const std::function<Status()>& judge);

private:
    std::vector<std::pair<std::string, Status>>& answers_;
    Mode mode_;
    std::size_t next_ = 0;
    Ahead* outer_;
};

// Called each time a save check judges, before it loads the book: only checks of the lock set it.
void on_judging(std::function<void()> hook);

}  // namespace vornelok::store::tame
