/*
 * Turns the arguments of vrk into one of three requests, help, import or call, or into a message
 * about what is wrong with them; it runs nothing itself. parse() picks the form by the first word
 * and hands a call to parse_call(). That reads options in pairs until it meets a word that
 * missing_value() does not know, then expects the command and at most one JSON argument.
 */
#include "app/cli.hpp"

namespace vornelok::cli {
namespace {

constexpr std::string_view kUsageText =
    "использование:\n"
    "  vrk import [ПУТЬ…]        импортировать выписки (файлы PDF или папки; без пути — папку входящих)\n"
    "  vrk call [--today ГГГГ-ММ-ДД] [--broker АДРЕС] [--keychain ПРОГРАММА] КОМАНДА [JSON|-]\n"
    "                            выполнить команду и вывести её ответ в JSON (\"-\" — аргументы\n"
    "                            из стандартного ввода; --today — дата, которую команды берут за сегодня;\n"
    "                            --broker и --keychain — адрес API брокера и программа связки ключей\n"
    "                            вместо настоящих, для проверок)\n"
    "  vrk help                  показать эту справку\n";

bool is_help(std::string_view arg) { return arg == "-h" || arg == "--help" || arg == "help"; }

// The options before the command; each takes the next argument as its value.
Status read_option(std::string_view option, std::string_view value, Call& call) {
    if (option == "--today") {
        auto day = date::parse_ymd(value);
        if (!day) return fail("vrk call: --today: не дата {}: {}", value, day.error());
        call.today = *day;
    } else if (option == "--broker") {
        call.broker = std::string(value);
    } else if (option == "--updater") {
        call.updater = std::string(value);
    } else {
        // Takes any option not named above, so parse_call() must let through only those that
        // missing_value() knows.
        call.keychain = std::string(value);
    }
    return {};
}

std::optional<std::string_view> missing_value(std::string_view option) {
    if (option == "--today") return "vrk call: --today без даты";
    if (option == "--broker") return "vrk call: --broker без адреса";
    if (option == "--keychain") return "vrk call: --keychain без программы";
#ifdef VORNELOK_DEV
    // In other builds --updater is not known as an option, so parse_call() refuses it as a word
    // that is no command.
    if (option == "--updater") return "vrk call: --updater без файла";
#endif
    return std::nullopt;
}

Result<Invocation> parse_call(std::span<const std::string_view> rest) {
    Call call;
    // Options count only before the command, and a repeated one replaces the earlier value.
    while (!rest.empty()) {
        auto missing = missing_value(rest[0]);
        if (!missing) break;
        if (rest.size() < 2) return fail(std::string(*missing));
        TRY(read_option(rest[0], rest[1], call));
        rest = rest.subspan(2);
    }
    if (rest.empty()) return fail("vrk call: не указана команда");
    if (rest.size() > 2) return fail("vrk call: лишний аргумент: {}", rest[2]);
    // Also catches an unknown option, which ended the loop above. The JSON argument is not
    // checked, so a lone dash passes there.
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
    // Whatever follows a help word is ignored.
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
