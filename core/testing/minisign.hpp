// Test support: a minisign key pair made at test time with libsodium, and signatures in
// minisign's own file format, prehashed ("ED") or legacy ("Ed").
#pragma once

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sodium.h>

#include "core/sys/minisign.hpp"

namespace vornelok::testing {

class MinisignKey {
public:
    MinisignKey() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_.data(), secret_.data());
        randombytes_buf(id_.data(), id_.size());
    }

    // The base64 of the public-key file, as the updater is configured with it.
    std::string public_key() const {
        std::string raw = "Ed" + id() + std::string(reinterpret_cast<const char*>(public_.data()), public_.size());
        return sys::minisign::base64_encode("untrusted comment: minisign public key\n" +
                                            sys::minisign::base64_encode(raw) + "\n");
    }

    // The text of a .minisig file for `data` with the trusted comment `trusted`.
    std::string sign(std::string_view data, std::string_view trusted, bool prehashed = true) const {
        std::string message(data);
        if (prehashed) {
            message.assign(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
        }
        std::string sig = detached(message);
        std::string global = detached(sig + std::string(trusted));
        return "untrusted comment: signature from minisign secret key\n" +
               sys::minisign::base64_encode((prehashed ? "ED" : "Ed") + id() + sig) + "\ntrusted comment: " +
               std::string(trusted) + "\n" + sys::minisign::base64_encode(global) + "\n";
    }

private:
    std::string id() const { return std::string(reinterpret_cast<const char*>(id_.data()), id_.size()); }

    std::string detached(std::string_view message) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_.data());
        return sig;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_;
    std::array<unsigned char, 8> id_;
};

}  // namespace vornelok::testing
