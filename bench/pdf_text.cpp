// The PDF text layer against `pdftotext -layout` on the same generated 200-page statement
// (45 operation rows a page). Our reading should take at most 0.8 of pdftotext's time. The
// statement is rendered before either side is timed; the ratio sets the whole `pdf_lines`
// process beside the whole `pdftotext` process.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/child.hpp"
#include "core/pdf/native/read_band.hpp"
#include "tools/pdf_fixture/fixture.hpp"
#include "tools/statement_data.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& statement() {
    static const fs::path file = [] {
        auto path = fs::temp_directory_path() / fmt::format("vornelok-bench-statement-{}.pdf", ::getpid());
        auto written = vornelok::pdf_fixture::render_file(vornelok::tools::statement_data::statement_json(), path);
        if (!written) throw std::runtime_error(written.error());
        return path;
    }();
    return file;
}

void BM_TextLayer(benchmark::State& state) {
    const fs::path& file = statement();
    std::size_t lines = 0;
    for (auto _ : state) {
        auto read = vornelok::pdf::native::read_band(file, std::nullopt);
        if (!read) state.SkipWithError(read.error().c_str());
        else lines = read->size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TextLayer)->Unit(benchmark::kMillisecond);

// Each iteration's time is the child's wall time, its start and exit included.
void BM_PdfLinesProcess(benchmark::State& state) {
    fs::path program = fs::path(VORNELOK_BINARY_DIR) / "bin" / "pdf_lines";
    vornelok::bench::time_child(state, {program.string(), statement().string()}, "pdf_lines");
}
BENCHMARK(BM_PdfLinesProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Pdftotext(benchmark::State& state) {
    vornelok::bench::time_child(state, {"/usr/bin/pdftotext", "-layout", statement().string(), "/dev/null"}, "pdftotext");
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vornelok::bench::print_ratio("pdf_lines", "pdftotext");
    std::error_code ec;
    fs::remove(statement(), ec);
    return 0;
}
