// vrk: the command-line companion of the desktop application.
//   vrk import [PATH…]      imports statement files or folders (the inbox when none is given)
//   vrk call COMMAND [JSON] runs one command and prints its JSON answer
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

namespace {

constexpr std::string_view kUsage =
    "использование:\n"
    "  vrk import [ПУТЬ…]        импортировать выписки (файлы PDF или папки; без пути — папку входящих)\n"
    "  vrk call КОМАНДА [JSON]   выполнить команду и вывести её ответ в JSON\n";

int usage(int code) {
    fmt::print(code == 0 ? stdout : stderr, "{}", kUsage);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(2);
    std::string_view command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") return usage(0);
    if (command == "import") {
        fmt::print(stderr, "импорт ещё не собран\n");
        return 1;
    }
    if (command == "call") {
        fmt::print(stderr, "команды ещё не собраны\n");
        return 1;
    }
    fmt::print(stderr, "неизвестная команда: {}\n", command);
    return usage(2);
}
