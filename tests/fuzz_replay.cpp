// Replays a libFuzzer corpus through its target without libFuzzer: the first argument names the
// target, and every file of the folders named after it is fed once; a crash or sanitizer report
// fails the run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

struct ReplayTarget {
    std::string_view name;
    int (*run)(const uint8_t*, size_t);
};
extern const ReplayTarget kReplayTargets[];  // ends with an empty name

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const ReplayTarget* target = kReplayTargets;
    while (argc > 1 && target->run && target->name != argv[1]) ++target;
    if (argc < 2 || !target->run) {
        std::cerr << "usage: replay TARGET FOLDER...: no such target\n";
        return 2;
    }
    std::size_t runs = 0;
    for (int i = 2; i < argc; ++i) {
        if (!fs::is_directory(argv[i])) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
            if (entry.is_regular_file()) files.push_back(entry.path());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            target->run(bytes.data(), bytes.size());
            ++runs;
        }
    }
    std::cout << "replayed " << runs << " inputs\n";
    return 0;
}
