// pdf_fixture JSON PDF: renders a fixture description (see fixture.hpp) into a PDF file.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/pdf_fixture/fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "использование: pdf_fixture ОПИСАНИЕ.json ВЫХОД.pdf\n";
        return 2;
    }
    // Binary mode keeps the bytes as they are in the file on every platform.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "описание PDF: нет файла " << argv[1] << "\n";
        return 1;
    }
    // The empty braces give the end-of-stream iterator, so the whole file is read. An empty file
    // gives an empty string and is left to render_file to judge.
    std::string json((std::istreambuf_iterator<char>(in)), {});
    auto written = vornelok::pdf_fixture::render_file(json, argv[2]);
    if (!written) {
        std::cerr << written.error() << "\n";
        return 1;
    }
    return 0;
}
