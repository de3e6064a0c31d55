// Reading the arguments of "import_pdf": a 10 MiB statement arrives as a JSON array of numbers
// (about 36 MB of text). The streamed reader puts the bytes straight into a vector; beside it,
// the same text read as a whole JSON tree and then converted. Both report their peak of heap
// memory above what was allocated before the reading began ("peak_MiB").
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/commands/args.hpp"

namespace {

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    std::size_t now = g_current += malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    g_current -= malloc_usable_size(p);
    std::free(p);
}

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

const std::string& import_text() {
    static const std::string text = [] {
        std::string out = R"({"name": "Выписка.pdf", "data": [)";
        out.reserve(kFileBytes * 4);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < kFileBytes; ++i) {
            seed = seed * 1664525 + 1013904223;
            if (i > 0) out += ',';
            out += std::to_string(seed >> 24);
        }
        out += "]}";
        return out;
    }();
    return text;
}

// Runs `read` once per iteration and reports the highest heap use above the starting point.
template <class Read>
void measure(benchmark::State& state, Read read) {
    const std::string& text = import_text();
    std::size_t peak_above = 0;
    for (auto _ : state) {
        std::size_t base = g_current.load();
        g_peak = base;
        auto bytes = read(text);
        benchmark::DoNotOptimize(bytes);
        if (bytes != kFileBytes) state.SkipWithError("wrong byte count");
        peak_above = std::max(peak_above, g_peak.load() - base);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak_above) / (1024.0 * 1024.0);
    state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ImportArgsStreamed(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        static const std::vector<std::string_view> keys{"data"};
        auto args = vornelok::commands::args::parse(text, keys);
        return args ? args->bytes.at("data")->data.size() : 0;
    });
}
BENCHMARK(BM_ImportArgsStreamed)->Unit(benchmark::kMillisecond);

void BM_ImportArgsWholeTree(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        auto tree = nlohmann::json::parse(text);
        auto bytes = vornelok::commands::args::ByteArray::read(tree["data"]);
        return bytes ? bytes->data.size() : 0;
    });
}
BENCHMARK(BM_ImportArgsWholeTree)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

BENCHMARK_MAIN();
