#include "app/cli.hpp"

namespace vornelok::cli {
namespace {

constexpr std::string_view kUsageText =
    "использование:\n"
    "  vrk import [ПУТЬ…]        импортировать выписки (файлы PDF или папки; без пути — папку входящих)\n"
    "  vrk call [--today ГГГГ-ММ-ДД] КОМАНДА [JSON|-]\n"
    "                            выполнить команду и вывести её ответ в JSON (\"-\" — аргументы\n"
    "                            из стандартного ввода; --today — дата, которую команды берут за сегодня)\n"
    "  vrk help                  показать эту справку\n";

bool is_help(std::string_view arg) { return arg == "-h" || arg == "--help" || arg == "help"; }

Result<Invocation> parse_call(std::span<const std::string_view> rest) {
    Call call;
    for (;;) {
        if (!rest.empty() && rest[0] == "--today") {
            if (rest.size() < 2) return fail("vrk call: --today без даты");
            auto day = date::parse_ymd(rest[1]);
            if (!day) return fail("vrk call: --today: не дата {}: {}", rest[1], day.error());
            call.today = *day;
            rest = rest.subspan(2);
            continue;
        }
#ifdef VORNELOK_DEV
        if (!rest.empty() && rest[0] == "--updater") {
            if (rest.size() < 2) return fail("vrk call: --updater без файла");
            call.updater = std::string(rest[1]);
            rest = rest.subspan(2);
            continue;
        }
#endif
        break;
    }
    if (rest.empty()) return fail("vrk call: не указана команда");
    if (rest.size() > 2) return fail("vrk call: лишний аргумент: {}", rest[2]);
    if (rest[0].empty() || rest[0].starts_with('-')) return fail("vrk call: не команда: {}", rest[0]);
    call.command = std::string(rest[0]);
    call.json = rest.size() == 2 ? std::string(rest[1]) : "{}";
    return call;
}

}  // namespace

Result<Invocation> parse(std::span<const std::string_view> args) {
    if (args.empty()) return fail("не указана команда");
    std::string_view command = args[0];
    auto rest = args.subspan(1);
    if (is_help(command)) return Help{};
    if (command == "import") {
        Import import;
        for (std::string_view path : rest) {
            if (path.empty()) return fail("vrk import: пустой путь");
            import.paths.emplace_back(path);
        }
        return import;
    }
    if (command == "call") return parse_call(rest);
    return fail("неизвестная команда: {}", command);
}

std::string_view usage() { return kUsageText; }

}  // namespace vornelok::cli
