/*
 * Parses minisign keys and signatures and verifies a file against them. `verify` reads the key,
 * then the signature text, and compares their key ids before it opens the file. It then checks the
 * signature over the file's content or hash, and last the one over that signature and the trusted
 * comment. The comment is returned only after both checks pass; the first step that fails ends the
 * run with its own message. `public_key` and `signature_of` only parse, and prove nothing about
 * who signed.
 */
#include "core/sys/minisign.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include <sodium.h>

#include "core/sys/process.hpp"
#include "core/text.hpp"

namespace vornelok::sys::minisign {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kUntrusted = "untrusted comment:";

// The header spells out these sizes itself; a mismatch with libsodium would make the copies below
// disagree with the length checks.
static_assert(kKeyBytes == crypto_sign_PUBLICKEYBYTES && kSignatureBytes == crypto_sign_BYTES);

// What the signature covers: the BLAKE2b-512 hash of the file, read in pieces, or the file itself.
Result<std::vector<unsigned char>> signed_bytes(const fs::path& file, bool prehashed) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("пакет не прочитан");
    std::vector<char> buffer(1 << 16);
    std::vector<unsigned char> whole;
    crypto_generichash_state state;
    // No key and the largest output size: the plain 64-byte hash.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail bit, but its bytes still count,
        // so they are added before the loop tests the stream again.
        auto n = static_cast<std::size_t>(in.gcount());
        auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        if (prehashed) crypto_generichash_update(&state, bytes, n);
        else whole.insert(whole.end(), bytes, bytes + n);
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a read error from a
    // finished file.
    if (in.bad()) return fail("пакет не прочитан");
    if (!prehashed) return whole;
    std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

}  // namespace

Result<PublicKey> public_key(std::string_view key) {
    // Trimmed first because `base64_decode` refuses any stray character, a final newline included.
    auto file = base64_decode(text::trim(key));
    if (!file) return fail("открытый ключ не в base64");
    for (auto line : sys::lines(*file)) {
        if (line.empty() || line.starts_with(kUntrusted)) continue;
        auto raw = base64_decode(line);
        // 42 bytes in all: 2 of algorithm, 8 of key id and 32 of key.
        if (!raw || raw->size() != 2 + kKeyId + crypto_sign_PUBLICKEYBYTES || !raw->starts_with("Ed"))
            return fail("открытый ключ не в форме minisign");
        PublicKey parsed;
        parsed.id = raw->substr(2, kKeyId);
        std::memcpy(parsed.key.data(), raw->data() + 2 + kKeyId, parsed.key.size());
        return parsed;
    }
    return fail("открытый ключ не в форме minisign");
}

Result<Signature> signature_of(std::string_view text) {
    auto lines = sys::lines(text);
    // The size test must come first, as the lines are then read by index. Lines after the fourth
    // are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("подпись не в форме minisign");
    auto raw = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // The second line holds 2 + 8 + 64 = 74 bytes, the fourth a bare 64-byte signature. The exact
    // sizes are what keep the copies below within bounds.
    if (!raw || raw->size() != 2 + kKeyId + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        return fail("подпись не в форме minisign");
    Signature parsed;
    auto algorithm = raw->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") return fail("подпись не в форме minisign");
    parsed.prehashed = algorithm == "ED";
    parsed.id = raw->substr(2, kKeyId);
    std::memcpy(parsed.sig.data(), raw->data() + 2 + kKeyId, parsed.sig.size());
    parsed.trusted = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(parsed.global.data(), global->data(), parsed.global.size());
    return parsed;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (sodium_init() < 0) return std::nullopt;
    // Four characters give at most three bytes, and the extra 3 covers an incomplete group: "YWJj"
    // gets room for 6 and is cut to 3 afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given `end`, libsodium may stop at a foreign character and still succeed: "YWJj*" yields
    // three bytes and stops at the star. Comparing `end` with the end of the text refuses that.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string base64_encode(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

Result<std::string> verify(const fs::path& file, std::string_view signature, std::string_view key) {
    if (sodium_init() < 0) return fail("libsodium не запустилась");
    auto trusted_key = TRY(public_key(key));
    auto sig = TRY(signature_of(signature));
    // Compared before the file is read, so a wrong key gets its own message rather than looking
    // like a damaged package.
    if (sig.id != trusted_key.id) return fail("подпись сделана другим ключом");
    auto message = TRY(signed_bytes(file, sig.prehashed));
    if (crypto_sign_verify_detached(sig.sig.data(), message.data(), message.size(), trusted_key.key.data()) != 0)
        return fail("подпись не сходится");
    // The second signature covers the 64 raw signature bytes followed directly by the comment text
    // without its prefix; any other layout would fail to verify.
    std::string global(reinterpret_cast<const char*>(sig.sig.data()), sig.sig.size());
    global += sig.trusted;
    if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), trusted_key.key.data()) != 0)
        return fail("подпись комментария не сходится");
    return sig.trusted;
}

}  // namespace vornelok::sys::minisign
