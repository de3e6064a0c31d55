// gen_statement PDF: writes the generated 200-page benchmark statement.
#include <fmt/format.h>

#include "tools/pdf_fixture/fixture.hpp"
#include "tools/statement_data.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "использование: gen_statement ВЫХОД.pdf\n");
        return 2;
    }
    // The description is built in memory and passed straight on, so the output path is the only
    // input. Exit code 1 means rendering or writing failed.
    auto written = vornelok::pdf_fixture::render_file(vornelok::tools::statement_data::statement_json(), argv[1]);
    if (!written) {
        fmt::print(stderr, "{}\n", written.error());
        return 1;
    }
    return 0;
}
