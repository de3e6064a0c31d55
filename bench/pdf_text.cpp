// The PDF text layer against `pdftotext -layout` on the same generated 200-page statement
// (45 operation rows a page). Our reading should take at most 0.8 of pdftotext's time.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/pdf/native/read_band.hpp"
#include "tools/pdf_fixture/fixture.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 200;
constexpr int kRowsPerPage = 45;

std::string statement_json() {
    nlohmann::json pages = nlohmann::json::array();
    for (int p = 0; p < kPages; ++p) {
        nlohmann::json runs = nlohmann::json::array();
        runs.push_back({{"x", 40}, {"baseline", 800}, {"size", 11}, {"text", "Выписка по счёту 40817810099910004312"}, {"bold", true}});
        runs.push_back({{"x", 40}, {"baseline", 785}, {"size", 8}, {"text", fmt::format("Страница {} из {}", p + 1, kPages)}});
        for (int r = 0; r < kRowsPerPage; ++r) {
            double y = 760 - r * 16;
            int n = p * kRowsPerPage + r;
            runs.push_back({{"x", 40}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{:02}.{:02}.2024", n % 28 + 1, n % 12 + 1)}});
            runs.push_back({{"x", 95}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{:06}", 100000 + n)}});
            runs.push_back({{"x", 140}, {"baseline", y}, {"size", 8},
                            {"text", fmt::format("Оплата товаров и услуг MAGAZIN {} Москва RUS", n % 97)}});
            runs.push_back({{"x", 420}, {"baseline", y}, {"size", 8}, {"text", fmt::format("-{} {:03},{:02}", n % 9 + 1, n % 1000, n % 100)}});
            runs.push_back({{"x", 500}, {"baseline", y}, {"size", 8}, {"text", fmt::format("{} {:03},{:02}", n % 90 + 10, n % 1000, n % 97)}});
        }
        pages.push_back({{"runs", runs}});
    }
    return nlohmann::json{{"pages", pages}}.dump();
}

const fs::path& statement() {
    static const fs::path file = [] {
        auto path = fs::temp_directory_path() / fmt::format("vornelok-bench-statement-{}.pdf", ::getpid());
        auto written = vornelok::pdf_fixture::render_file(statement_json(), path);
        if (!written) throw std::runtime_error(written.error());
        return path;
    }();
    return file;
}

void BM_TextLayer(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state) {
        auto read = vornelok::pdf::native::read_band(statement(), std::nullopt);
        if (!read) state.SkipWithError(read.error().c_str());
        else lines = read->size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TextLayer)->Unit(benchmark::kMillisecond);

void BM_Pdftotext(benchmark::State& state) {
    std::string program = "/usr/bin/pdftotext", layout = "-layout", file = statement().string(), out = "/dev/null";
    std::vector<char*> argv = {program.data(), layout.data(), file.data(), out.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("pdftotext не запустился");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(statement(), ec);
    return 0;
}
