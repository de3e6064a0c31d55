// Pattern matching at the scale of a book: fifty case-insensitive aliases tried on operation
// texts (the masking bar is 100,000 texts × 50 aliases), plus a program pattern scanned over them.
// And the table of constructs: every kind of item a user pattern can hold, looked at over the same
// texts in its measured form, its time per unit of work printed beside a literal's (the bar: 3×),
// and what its compiled forms hold in memory beside what its footprint counts (the bar: no less).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/accounts.hpp"
#include "core/category/seeds.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/registry.hpp"

namespace {

using vornelok::Regex;

std::vector<std::string> operation_texts(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(fmt::format("Перевод по СБП от ИВАНОВ{} ИВАН ИВАНОВИЧ +7 916 {:07} счёт 40817810{:012} "
                                  "оплата в магазине ПЯТЁРОЧКА {}",
                                  i % 97, i * 31 % 10000000, i, i % 1000));
    return out;
}

std::vector<Regex> aliases() {
    std::vector<Regex> out;
    for (int i = 0; i < 40; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("Контрагент номер {}", i)));
    for (int i = 0; i < 5; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("re:иванов{}\\b", i)));
    for (int i = 0; i < 5; ++i) out.push_back(*vornelok::registry::pattern(fmt::format("phone:7916{:07}", i * 31)));
    return out;
}

void BM_FiftyAliases(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    auto patterns = aliases();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& t : texts)
            for (const auto& p : patterns) hits += p.matches(t);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * texts.size() * patterns.size());
}
BENCHMARK(BM_FiftyAliases)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AccountNumbers(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& t : texts) found += vornelok::accounts::account_pattern().find_all(t).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_AccountNumbers)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
    auto texts = operation_texts(int(state.range(0)));
    Regex digits = Regex::constant(R"(\d{4,})");
    for (auto _ : state)
        for (const auto& t : texts) benchmark::DoNotOptimize(digits.replace_all(t, "<N>"));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ReplaceAll)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string groups(std::size_t n) { return "(?(DEFINE)" + repeated("(a)", n) + ").ѣ"; }

// A class of `n` items, each a letter outside the texts or a Unicode property.
std::string wide_class(std::size_t n, bool properties) {
    static constexpr std::string_view kProperties[] = {R"(\p{Greek})", R"(\p{Armenian})", R"(\p{Hebrew})",
                                                       R"(\p{Arabic})", R"(\p{Thai})", R"(\p{Georgian})"};
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (properties)
            out += kProperties[i % std::size(kProperties)];
        else
            out += fmt::format("\\x{{{:X}}}", 0x4E00 + 3 * i);
    }
    return out + "\\w\\s]";
}

// Each construct, looked at over texts that end in " ѣ" (or the construct's own ending, which holds
// what the construct needs to meet at its dearest) and hold it nowhere else: where `ѣ` ends
// a construct, the look tries it from every place of its text (the engine skips a look at a text
// without a character the pattern needs, so the texts must hold it).
struct Construct {
    std::string name;
    std::string pattern;
    std::string ending = " ѣ";
};

const std::vector<Construct>& constructs() {
    static const std::string long_word = " " + repeated("Иванов", 20) + " ѣ";
    static const std::string long_letter_run = " " + repeated("ж", 120) + " ѣ";
    static const std::vector<Construct> all = {
        {"literal", "ПЯТЁРОЧКА 7"},
        {"literal matching nothing", R"(\x{1F600}17)"},
        {"dot", ".{0,60}ѣ"},
        {"dot repeated to the end", ".*ѣ"},
        {"lazy dot", ".*?ѣ"},
        {"small class", "[а-яё]+ѣ"},
        {"negated class", "[^#]*ѣ"},
        {"class of 100 letters", wide_class(100, false) + "*+ѣ"},
        {"class of 300 letters", wide_class(300, false) + "*+ѣ"},
        {"class of 100 properties", wide_class(100, true) + "*+ѣ"},
        {"class of 30 properties", wide_class(30, true) + "*+ѣ"},
        {"property", R"(\p{Cyrillic}+ѣ)"},
        {"POSIX class", "[[:alnum:][:space:]]+ѣ"},
        {"grapheme", R"(\X{0,40}ѣ)"},
        {"grapheme repeated", R"(\X*ѣ)"},
        {"digits and words", R"(\d+\s\w+ѣ)"},
        {"word boundary", R"(\bѣ|\b\w+\bѣ)"},
        {"anchors", R"(^\w+ѣ|ѣ$)"},
        {"newline classes", R"(\R\h\v\N+ѣ)"},
        {"look-ahead", "(?=[^#]*ѣ)"},
        {"negative look-ahead", "(?![^#]*ПЯТЁРОЧКА)ѣ"},
        {"short look-behind", "(?<=а)ѣ"},
        {"long look-behind", "(?<=" + repeated("а", 200) + ")ѣ"},
        {"long look-behind of classes", "(?<=" + repeated("[^ѣ]", 200) + ")ѣ"},
        {"back reference", R"((\w+) \1ѣ)"},
        {"back reference by name", R"((?<n>\w+) \k<n>ѣ)"},
        {"back reference by P=", R"((?P<n>\w+) (?P=n)ѣ)"},
        {"back reference repeated", R"((\w+) \1{3}ѣ)"},
        {"caseless back reference", R"((?i)(\w+) \1ѣ)"},
        // long words: each back reference compares a long group, letter by letter
        {"caseless back reference over a long word", R"((?i)(\w+)\1ѣ)", long_letter_run},
        {"back reference over a long word", R"((\w+)\1ѣ)", long_letter_run},
        {"10 capture groups", groups(10)},
        {"64 capture groups", groups(64)},
        {"groups taking text", R"((\w)(\w)(\w)(\w)(\w)(\w)(\w)(\w)ѣ)"},
        {"subroutine", R"((?(DEFINE)(?<w>\w+))(?&w) ѣ)"},
        {"recursion", R"(\((?:[^()]|(?R))*\)|ѣ)"},
        {"condition", R"((\w)?(?(1)ѣ|\d))"},
        {"atomic group", R"((?>\w+)ѣ)"},
        {"possessive", R"(\w++ѣ)"},
        {"alternation", "ПЯТЁРОЧКА|МАГНИТ|ПЕРЕКРЁСТОК|ЛЕНТА|АШАН|ОКЕЙ|ДИКСИ|ВКУСВИЛЛ|ѣ"},
        {"nested quantifiers", R"((\w+\s?)+ѣ)"},
        {"caseless", "(?i)пятёрочка 7"},
        {"caseless class", "(?i)[а-я]+ѣ"},
        {"reset start", R"(\w+\Kѣ)"},
        {"verbs", R"(\d+(*SKIP)(*FAIL)|ѣ)"},
        {"quoted", R"(\QПЯТЁРОЧКА\E ѣ)"},
        {"character by number", R"(\x{41F}\N{U+042F}\o{2074}ѣ)"},
        {"empty match", "(?:)"},
        {"skip to a mark", R"((?:(*MARK:A)\w)+(*SKIP:A)ѣ)"},
        // a long word: the skip looks back over a verb per letter every time it is backtracked onto
        {"skip to a mark not there", R"((?:(*MARK:A)\w)+(*SKIP:B)ѣ)", long_word},
        {"skip past verbs of another kind", R"((?:(*THEN)\w|б)+(*SKIP:B)ѣ)", long_word},
        {"script run", R"((*sr:\w+)ѣ)"},
        {"script run of digits", R"((*sr:[\d ]+)ѣ)"},
        {"atomic script run", R"((*asr:[\w ]+)ѣ)"},
        // a name in two scripts: the run's check fails at every length the group takes
        {"script run failing", R"((*sr:\w+)ѣ)", " ИвановIvanovИвановIvanovИвановIvanov ѣ"},
    };
    return all;
}

void construct(benchmark::State& state, const Construct& c) {
    auto re = Regex::compile(c.pattern, {.user = true});
    if (!re || !re->runnable()) {
        state.SkipWithError(fmt::format("{}: не выполняется", c.name).c_str());
        return;
    }
    auto texts = operation_texts(200);
    for (auto& t : texts) t += c.ending;
    double units = 0;
    for (auto _ : state)
        for (const auto& t : texts) {
            vornelok::Look look = re->look(t);
            units += double(look.work);
            benchmark::DoNotOptimize(look);
        }
    state.counters["units"] = units / double(state.iterations() * texts.size());
    state.counters["ns_per_unit"] =
        benchmark::Counter(units, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Google Benchmark reports the rate; the table divides the time by the units itself.
class Table : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto at = run.counters.find("ns_per_unit");
            if (at != run.counters.end()) rows_.push_back({run.benchmark_name(), at->second.value * 1e9});
        }
    }
    void print() const {
        if (rows_.empty()) return;
        double literal = rows_.front().second;
        fmt::print("\n{:<60} {:>10} {:>8}\n", "construct", "ns/unit", "× literal");
        for (const auto& [name, ns] : rows_) fmt::print("{:<60} {:>10.3f} {:>8.2f}\n", name, ns, ns / literal);
    }

private:
    std::vector<std::pair<std::string, double>> rows_;
};

// The process's resident bytes.
long resident() {
    long pages = 0, in_memory = 0;
    std::ifstream("/proc/self/statm") >> pages >> in_memory;
    return in_memory * sysconf(_SC_PAGESIZE);
}

// Each construct compiled a thousand times and kept (every copy stays to the end, so that none
// takes memory another one freed): the resident memory the copies add, against the footprints
// they report. The JIT keeps its code in blocks of its own, which no allocator counter shows.
void print_held() {
    constexpr std::size_t kCopies = 1000;
    std::vector<std::vector<Regex>> kept;
    kept.reserve(kCopies + constructs().size());
    fmt::print("\n{:<60} {:>10} {:>10} {:>8}\n", "construct, bytes a pattern", "footprint", "resident", "counted");
    double least = 1e9;
    // The first patterns compiled take the allocators' first blocks: a set of them goes first, uncounted.
    for (std::size_t i = 0; i < kCopies; ++i) kept.emplace_back().push_back(Regex::constant("ѣ", {.user = true}));
    for (const Construct& c : constructs()) {
        std::vector<Regex>& copies = kept.emplace_back();
        copies.reserve(kCopies);
        long before = resident();
        std::size_t counted = 0;
        for (std::size_t i = 0; i < kCopies; ++i) {
            auto re = Regex::compile(c.pattern, {.user = true});
            if (!re) break;
            counted += re->footprint();
            copies.push_back(std::move(*re));
        }
        double grown = double(resident() - before) / kCopies, footprint = double(counted) / kCopies;
        least = std::min(least, footprint / grown);
        fmt::print("{:<60} {:>10.0f} {:>10.0f} {:>8.2f}\n", c.name, footprint, grown, footprint / grown);
    }
    fmt::print("least footprint against resident: {:.2f}\n", least);
}

void register_constructs() {
    for (const Construct& c : constructs())
        benchmark::RegisterBenchmark(("construct/" + c.name).c_str(), [&c](benchmark::State& state) { construct(state, c); })
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_constructs();
    benchmark::Initialize(&argc, argv);
    Table table;
    benchmark::RunSpecifiedBenchmarks(&table);
    table.print();
    print_held();
    benchmark::Shutdown();
    return 0;
}
