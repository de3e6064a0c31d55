/*
 * Turns a statement PDF into a Statement by asking format detectors in turn. parse_pdf reads the
 * lines without a band, handles the one format that needs extra column reads itself, and hands the
 * rest to parse_lines, which walks a table of detect and parse pairs. bank_name is a separate
 * lookup of display names by bank code.
 */
#include "core/parsers.hpp"

#include <array>
#include <utility>

#include "core/file_name.hpp"
#include "core/parsers/alfa.hpp"
#include "core/parsers/cifra.hpp"
#include "core/parsers/domrf.hpp"
#include "core/parsers/domrf_archive.hpp"
#include "core/parsers/freedom.hpp"
#include "core/parsers/ozon.hpp"
#include "core/parsers/rshb.hpp"
#include "core/parsers/sber.hpp"
#include "core/parsers/tbank.hpp"
#include "core/parsers/yandex.hpp"
#include "core/pdf/native/read_band.hpp"

namespace vornelok::parsers {

namespace {

// parse is called only on lines that the detect beside it has accepted.
struct Format {
    bool (*detect)(const std::vector<pdf::Line>&);
    Result<statement::Statement> (*parse)(const std::vector<pdf::Line>&);
};

// Detection order matters: when two detectors accept the same lines, the earlier one wins.
constexpr std::array kFormats{
    Format{freedom::detect, freedom::parse},
    Format{tbank::detect, tbank::parse},
    Format{cifra::detect, cifra::parse},
    Format{alfa::detect, alfa::parse},
    Format{domrf::detect, domrf::parse},
    Format{yandex::detect, yandex::parse},
    Format{rshb::detect, rshb::parse},
    Format{ozon::detect, ozon::parse},
    Format{sber::detect, sber::parse},
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kBankNames{{
    {"freedom", "Freedom"},
    {"t-bank", "Т-Банк"},
    {"cifra", "Цифра банк"},
    {"alfa", "Альфа-Банк"},
    {"dom-rf", "ДОМ.РФ"},
    {"yandex", "Яндекс Банк"},
    {"rshb", "РСХБ"},
    {"ozon", "Озон Банк"},
    {"sber", "Сбербанк"},
    {"t-invest", "Т-Инвестиции"},
}};

}  // namespace

Result<statement::Statement> parse_pdf(const std::filesystem::path& file) {
    auto lines = TRY(pdf::native::read_band(file, std::nullopt));
    // The archive statement prints debit and credit alike; only their columns tell them apart.
    if (domrf_archive::detect(lines)) {
        // This parser takes three sets of lines, so it does not fit Format, and parse_lines never
        // tries it.
        auto debit = TRY(pdf::native::read_band(file, domrf_archive::kDebitBand));
        auto credit = TRY(pdf::native::read_band(file, domrf_archive::kCreditBand));
        return domrf_archive::parse(lines, debit, credit);
    }
    // The optional tells whether a format was recognised; the Result inside may still be an error,
    // which is returned as it stands instead of the unknown format message.
    if (auto parsed = parse_lines(lines)) return std::move(*parsed);
    return fail("неизвестный формат выписки: {}", file_name(file));
}

std::optional<Result<statement::Statement>> parse_lines(const std::vector<pdf::Line>& lines) {
    for (const auto& format : kFormats) {
        // An error from the chosen parser is final: later formats are not tried.
        if (format.detect(lines)) return format.parse(lines);
    }
    return std::nullopt;
}

std::string bank_name(std::string_view code) {
    // For example, alfa gives Альфа-Банк, while a code that is not in the table comes back as it
    // was.
    for (auto [known, name] : kBankNames) {
        if (code == known) return std::string(name);
    }
    return std::string(code);
}

}  // namespace vornelok::parsers
