// A secret-tool stand-in for tests, keeping one keychain item in a file of its own folder: it
// records each call's arguments and standard input; "broken" in the folder makes every call fail
// as without a D-Bus session.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "core/invest/keychain.hpp"
#include "core/testing/db.hpp"

namespace vornelok::testing {

class FakeSecretTool {
public:
    FakeSecretTool() {
        auto script = dir_.path() / "secret-tool";
        std::string d = dir_.path().string();
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$@\" >> '" << d << "/argv'\n"
                              << "if [ -e '" << d << "/broken' ]; then echo 'secret-tool: Cannot autolaunch D-Bus' >&2; exit 1; fi\n"
                              << "case \"$1\" in\n"
                              << "  store) cat > '" << d << "/item' ;;\n"
                              << "  lookup) [ -e '" << d << "/item' ] || exit 1; cat '" << d << "/item' ;;\n"
                              << "  clear) [ -e '" << d << "/item' ] || exit 1; rm '" << d << "/item' ;;\n"
                              << "esac\n";
        ::chmod(script.c_str(), 0755);
        program_.path = script.string();
    }
    const invest::token::keychain::Program& program() const { return program_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::string item() const { return slurp(dir() / "item"); }
    bool has_item() const { return std::filesystem::exists(dir() / "item"); }
    std::string argv() const { return slurp(dir() / "argv"); }
    void store(std::string_view secret) const { std::ofstream(dir() / "item", std::ios::binary) << secret; }
    void break_it() const { std::ofstream(dir() / "broken") << ""; }

private:
    static std::string slurp(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    TempDir dir_;
    invest::token::keychain::Program program_;
};

}  // namespace vornelok::testing
