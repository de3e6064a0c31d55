// parse_statement FILE: the statement in a PDF as JSON (with each operation's fingerprint), or
// the error text and exit code 1. For debugging parsers and writing fixtures.
#include <cstdio>

#include <fmt/format.h>

#include "core/parsers.hpp"
#include "tools/parse_statement/statement_json.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "использование: parse_statement ВЫПИСКА.pdf\n");
        return 2;
    }
    auto statement = vornelok::parsers::parse_pdf(argv[1]);
    if (!statement) {
        fmt::print(stderr, "{}\n", statement.error());
        return 1;
    }
    fmt::print("{}\n", vornelok::parse_statement::to_json(*statement).dump(2));
    return 0;
}
