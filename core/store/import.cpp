#include "core/store/import.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sodium.h>

#include "core/store.hpp"

namespace vornelok::store::import {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

std::string decimal_text(const std::optional<Decimal>& value) { return value ? value->to_string() : "None"; }

}  // namespace

Date covered_to(const statement::Statement& statement) {
    if (statement.created && *statement.created < statement.period_to) return *statement.created;
    return statement.period_to;
}

std::string fingerprint(const statement::Operation& op) {
    auto text = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}", iso(op.date), op.book_date ? iso(*op.book_date) : "None",
                            op.time.value_or("None"), op.amount.to_string(), decimal_text(op.op_amount),
                            op.op_currency.value_or("None"), op.doc_id.value_or("None"), op.description);
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(digest);
}

Result<std::string> sha256_file(const std::filesystem::path& file) {
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> in(std::fopen(file.c_str(), "rb"));
    if (!in) return fail("{}: {}", file.string(), std::strerror(errno));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> chunk(kReadChunk);
    while (auto got = std::fread(chunk.data(), 1, chunk.size(), in.get())) {
        crypto_hash_sha256_update(&state, chunk.data(), got);
    }
    if (std::ferror(in.get())) return fail("{}: {}", file.string(), std::strerror(errno));
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return hex(digest);
}

std::string hex(std::span<const unsigned char> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace vornelok::store::import
