// Stored pattern sets against the plain book: the whole `vrk call overview` process for all time
// on the generated 100,000-operation book, with each set stored beside the book's own patterns
// (saved by an older version, by hand, or accepted one by one), beside the same process on the
// plain book; the ratios of wall time, CPU time and peak memory are printed at the end. The sets:
// one and ten costly rules of each costly shape, ten costly aliases, an alias that renames every
// text with a long ASCII label and with a short label outside ASCII and Cyrillic, a chain of marks
// that grow their texts, and twelve ordinary rules with look-arounds for scale; and one, ten and
// thirty rules and aliases of each shape whose units were dear: capture groups copied at every
// call back, large classes, graphemes, long look-behinds, back references by name, rules that
// match nothing, rules of large compiled code, script runs, skips to a mark; and a thousand and ten
// thousand rules that match nothing, ten thousand of them with a plain text most texts nearly hold
// and ten thousand with a plain text of one character.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/child.hpp"
#include "bench/loaded_book.hpp"

namespace {

using namespace vornelok;
namespace fs = std::filesystem;

std::string sql_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string rule(const std::string& pattern) {
    return fmt::format(
        "INSERT INTO category_rule (category, pattern) SELECT id, {} FROM category WHERE name = 'Развлечения';",
        sql_literal(pattern));
}

std::string alias(const std::string& pattern, const std::string& label) {
    return fmt::format("INSERT OR IGNORE INTO party (label) VALUES ({0});"
                       "INSERT INTO alias (pattern, party) SELECT {1}, id FROM party WHERE label = {0};",
                       sql_literal(label), sql_literal(pattern));
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Letter pairs no generated text holds, one per pattern of a set of ten.
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"ѣ", "ѥ"}, {"ѳ", "ѵ"}, {"ѧ", "ѩ"}, {"ѫ", "ѭ"}, {"ѯ", "ѱ"},
    {"ҁ", "ҋ"}, {"ҍ", "ҏ"}, {"ґ", "ғ"}, {"ҕ", "җ"}, {"ҙ", "қ"},
};

// The work of a screening run the engine's own count never showed.
std::string wide(std::size_t i) { return fmt::format("re:[^#]{{0,45}}\\X{{40}}[#{}{}]", kPairs[i].first, kPairs[i].second); }
// Looks over the rest of the text, each under its own old budget.
std::string ahead(std::size_t i) {
    return fmt::format("re:(?=[^#]*[#{}])|(?=[^#]{{0,10}}[#{}])", kPairs[i].first, kPairs[i].second);
}

// Capture groups defined and never used: the engine copies them at every call back.
std::string groups(std::size_t i) { return fmt::format("re:(?(DEFINE){}).{}", repeated("(a)", 2500), kPairs[i % 10].first); }
// One class of twenty thousand properties and letters (past every bound), and one of 8,806 bytes.
std::string huge_class(std::size_t i) {
    return fmt::format(R"(re:\b[{}\w\s\p{{P}}\p{{S}}]*+{})", repeated(R"(\p{Greek})", 20'000), kPairs[i % 10].first);
}
std::string large_class(std::size_t i) {
    std::string members;
    for (std::size_t k = 0; members.size() < 8'790; ++k) members += fmt::format("\\x{{{:X}}}", 0x4E00 + 3 * k);
    return fmt::format("re:[{}\\w\\s]*+{}", members, kPairs[i % 10].first);
}
std::string graphemes(std::size_t i) { return fmt::format(R"(re:\X{{0,60}}{}{})", kPairs[i % 10].first, i); }
std::string behind(std::size_t i) { return fmt::format("re:(?<={}){}", repeated("[^#]", 250), kPairs[i % 10].first); }
std::string named_back(std::size_t i) { return fmt::format(R"(re:(?P<w>\w+) (?P=w){})", kPairs[i % 10].first); }
// A script run over the words of a text, which reads again all it took at every length it backtracks
// to, and a skip that looks for a mark no verb bears, back over a verb per character it took.
std::string script_run(std::size_t i) { return fmt::format(R"(re:(*sr:[\w ]+)[#{}])", kPairs[i % 10].first); }
std::string skip(std::size_t i) { return fmt::format(R"(re:(?:(*MARK:A)[\w ])+(*SKIP:B)[#{}])", kPairs[i % 10].first); }
std::string nothing(std::size_t i) { return fmt::format(R"(re:\x{{1F600}}{})", i); }
// A rule whose plain text most transfers nearly hold: every pair of its letters but the last.
std::string nearly(std::size_t i) { return fmt::format(R"(re:Перевод\x{{1F600}}{})", i); }
// A rule whose plain text is one character, which no pair shows: every text is searched for it.
std::string one_character(std::size_t i) { return fmt::format(R"(re:\x{{1F600}}(?:{})?)", i); }
// A rule of large compiled and JIT code: an alternation of two hundred words.
std::string large_code(std::size_t i) {
    std::string words;
    for (std::size_t k = 0; k < 200; ++k) words += fmt::format("{}СЛОВО{}Ж{}", k == 0 ? "" : "|", i, k);
    return fmt::format("re:(?:{}){}", words, kPairs[i % 10].first);
}

struct Set {
    std::string name;
    std::string sql;
};

std::vector<Set> sets() {
    std::vector<Set> out;
    auto rules = [](auto shape, std::size_t count) {
        std::string sql;
        for (std::size_t i = 0; i < count; ++i) sql += rule(shape(i));
        return sql;
    };
    out.push_back({"one wide rule", rules(wide, 1)});
    out.push_back({"ten wide rules", rules(wide, 10)});
    out.push_back({"one look-ahead rule", rules(ahead, 1)});
    out.push_back({"ten look-ahead rules", rules(ahead, 10)});
    std::string aliases;
    for (std::size_t i = 0; i < 10; ++i) aliases += alias(wide(i), fmt::format("Дорогая сторона {}", i));
    out.push_back({"ten wide aliases", aliases});
    out.push_back({"renaming alias, long ASCII label", alias("re:^(?:[^#]|#)", repeated("Pushkin ", 41) + "Pu")});
    out.push_back({"renaming alias, label outside ASCII", alias("re:^(?:[^#]|#)", "Café Pushkin")});
    std::string chain = alias("PYATEROCHKA", repeated("Ж", 500));
    for (std::size_t k = 10; k >= 3; --k) chain += alias(repeated("Ж", k), repeated("Ж", 4 * k));
    out.push_back({"chain of growing marks", chain});
    std::string ordinary;
    for (const char* pattern : {R"(re:(?<!без )кешб[эе]к)", R"(re:(?<=Оплата в )PYATEROCHKA)", R"(re:KFC(?= \d))",
                                R"(re:(?<!\d)5411(?!\d))", R"(re:TAXI(?!.*ВОЗВРАТ))", R"(re:(?<=YANDEX\*)\d+)",
                                R"(re:\bMVIDEO\b(?=.*RUS))", R"(re:(?<=Перевод )себе)", R"(re:(?=.*OZON)OZON\.RU)",
                                R"(re:APTEKA(?! \d{5}))", R"(re:(?<=\s)TULA(?=\s))", R"(re:MAGNIT(?= MM))"})
        ordinary += rule(pattern);
    out.push_back({"twelve ordinary rules", ordinary});
    struct Shape {
        std::string_view name;
        std::string (*pattern)(std::size_t);
    };
    for (Shape shape : {Shape{"groups", groups}, Shape{"20,000-item class", huge_class},
                        Shape{"8,806-byte class", large_class}, Shape{"grapheme", graphemes},
                        Shape{"long look-behind", behind}, Shape{"(?P=) back reference", named_back},
                        Shape{"large code", large_code}, Shape{"script run", script_run},
                        Shape{"skip to a mark", skip}})
        for (std::size_t count : {1, 10, 30}) {
            out.push_back({fmt::format("{} {} rules", count, shape.name), rules(shape.pattern, count)});
            std::string as_aliases;
            for (std::size_t i = 0; i < count; ++i)
                as_aliases += alias(shape.pattern(i), fmt::format("Сторона {} {}", shape.name, i));
            out.push_back({fmt::format("{} {} aliases", count, shape.name), as_aliases});
        }
    out.push_back({"1,000 rules matching nothing", rules(nothing, 1000)});
    out.push_back({"10,000 rules matching nothing", rules(nothing, 10'000)});
    out.push_back({"10,000 rules most texts nearly hold", rules(nearly, 10'000)});
    out.push_back({"10,000 rules of one character", rules(one_character, 10'000)});
    return out;
}

const fs::path& vrk() {
    static const fs::path program = fs::path(VORNELOK_BINARY_DIR) / "bin" / "vrk";
    return program;
}

void overview(benchmark::State& state, const bench::BookFiles& files, const std::string& figure) {
    bench::time_child(state, {vrk().string(), "call", "overview", R"({"start":"2015-01-01","end":"2025-12-31"})"},
                      figure, {"VORNELOK_DATA=" + files.data_dir.string()});
}

std::string figure(const std::string& set, bench::Distinct variant) {
    return fmt::format("overview, {} ({})", set, tools::book_data::distinct_name(variant));
}

void register_all() {
    for (bench::Distinct variant : bench::kVariants) {
        std::string plain = figure("plain", variant);
        benchmark::RegisterBenchmark(plain.c_str(), [variant, plain](benchmark::State& state) {
            overview(state, bench::made_book("book", variant), plain);
        })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
        std::size_t n = 0;
        for (const Set& set : sets()) {
            std::string name = figure(set.name, variant), sql = set.sql;
            std::string stem = fmt::format("patterns-{}", n++);
            benchmark::RegisterBenchmark(name.c_str(), [variant, name, sql, stem](benchmark::State& state) {
                auto files = bench::made_book(stem, variant, [&](const store::sqlite::Connection& db) {
                    return bool(db.exec(sql));
                });
                overview(state, files, name);
            })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (bench::Distinct variant : bench::kVariants)
        for (const Set& set : sets()) bench::print_ratio(figure(set.name, variant), figure("plain", variant));
    return 0;
}
