// gen_book DATABASE [JOURNAL] [OPERATIONS]: writes the generated benchmark ledger.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "tools/book_data.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        fmt::print(stderr, "использование: gen_book БАЗА [ЖУРНАЛ_LEDGER] [ОПЕРАЦИЙ]\n");
        return 2;
    }
    std::size_t count = argc > 3 ? std::stoul(argv[3]) : 100000;
    auto done = vornelok::tools::book_data::generate(argv[1], argc > 2 ? argv[2] : "", count);
    if (!done) {
        fmt::print(stderr, "{}\n", done.error());
        return 1;
    }
    fmt::print("операций {}, выписок {}\n", done->operations, done->statements);
    return 0;
}
