/*
 * Signs module images with Ed25519 and checks signed payloads against a public key. Sign and
 * Verify both build the signed bytes through Message and the key id through KeyId, so a change in
 * either helper changes both sides at once and makes existing payloads fail. Sign appends its
 * trailer behind the image; Verify reads the same layout from the end and hands out the image only
 * after the signature has matched. Failures come back as an empty optional or false with a text in
 * `error`, which takes OpenSSL's own reason from the calling thread's error queue.
 */
#include "runtime/ModuleSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

// The build's public key as 64 hex digits, set by the build from the signing key.
#ifndef DURU_MODULE_PUBLIC_KEY
#error "DURU_MODULE_PUBLIC_KEY must be set by the build"
#endif

namespace rt::ModuleSignature {

namespace {

// What is signed: a fixed prefix, then the image's SHA-256.
constexpr std::string_view Context{"DuruRodev module image\n"};

// These deleters let unique_ptr release the OpenSSL objects on every early return and when an
// exception passes through.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// ERR_get_error takes the oldest queued entry, usually the root cause. The rest is cleared so that
// a later failure on this thread does not report a stale reason.
std::string OpenSslError(const char* what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    // An empty queue gives 0; then `what` stands alone.
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += std::string(": ") + buffer;
    }
    return text;
}

// The prefix ties a signature to this use: one made with the same key over a bare digest or
// another prefix does not match here. The length is fixed at 23 + 32 = 55 bytes whatever the image
// size.
std::array<uint8_t, Context.size() + SHA256_DIGEST_LENGTH> Message(std::span<const uint8_t> image) {
    std::array<uint8_t, Context.size() + SHA256_DIGEST_LENGTH> m{};
    std::memcpy(m.data(), Context.data(), Context.size());
    SHA256(image.data(), image.size(), m.data() + Context.size());
    return m;
}

// Only the first 8 of the digest's 32 bytes are kept. That is enough to name a key in a message;
// it does not replace the signature check.
std::array<uint8_t, KeyIdSize> KeyId(const PublicKey& key) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(key.data(), key.size(), digest);
    std::array<uint8_t, KeyIdSize> id{};
    std::memcpy(id.data(), digest, KeyIdSize);
    return id;
}

constexpr int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The length is tested first so that the index 2 * i + 1 stays inside `hex`. In a constant
// evaluation a reached throw is a compile error, so a malformed key stops the build.
constexpr PublicKey ParseKey(std::string_view hex) {
    PublicKey key{};
    if (hex.size() != 2 * KeySize) throw "the build's public key must be 64 hex digits";
    for (size_t i = 0; i < KeySize; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw "the build's public key must be 64 hex digits";
        // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
        key[i] = uint8_t(hi * 16 + lo);
    }
    return key;
}

// constexpr forces ParseKey to run in the compiler, so nothing is parsed and nothing can fail at
// run time.
constexpr PublicKey Built = ParseKey(DURU_MODULE_PUBLIC_KEY);

}  // namespace

const PublicKey& BuildKey() noexcept { return Built; }

std::string Hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Any 32 bytes are a valid Ed25519 seed, so random bytes need no further test.
std::optional<PrivateKey> NewPrivateKey(std::string& error) {
    PrivateKey key{};
    if (RAND_bytes(key.data(), int(key.size())) != 1) {
        error = OpenSslError("no random bytes for a key");
        return std::nullopt;
    }
    return key;
}

// The BIO reads straight from `pem` without copying it, so the text must stay alive until parsing
// is done. Text above 1 MiB is refused before the PEM parser sees it.
std::optional<PrivateKey> ReadPrivateKey(std::string_view pem, std::string& error) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio || pem.size() > (1u << 20)) {
        error = "cannot read the key text";
        return std::nullopt;
    }
    Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!pkey) {
        error = OpenSslError("not a PEM private key");
        return std::nullopt;
    }
    // The PEM reader accepts other key types too, such as RSA, so the type is tested before the
    // raw bytes are taken.
    if (EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
        error = "not an Ed25519 key";
        return std::nullopt;
    }
    PrivateKey key{};
    size_t size = key.size();
    // `size` goes in as the room in the buffer and comes back as the bytes written; both the call
    // and the length must be right.
    if (EVP_PKEY_get_raw_private_key(pkey.get(), key.data(), &size) != 1 || size != key.size()) {
        error = OpenSslError("cannot read the private key");
        return std::nullopt;
    }
    return key;
}

// OpenSSL computes the public half from the seed when it builds the key object, so the pair cannot
// disagree.
std::optional<PublicKey> PublicKeyOf(const PrivateKey& key, std::string& error) {
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    PublicKey pub{};
    size_t size = pub.size();
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), pub.data(), &size) != 1 || size != pub.size()) {
        error = OpenSslError("cannot make the public key");
        return std::nullopt;
    }
    return pub;
}

std::optional<std::vector<uint8_t>> Sign(std::span<const uint8_t> image, const PrivateKey& key, std::string& error) {
    // Needed only for the key id in the trailer. On failure PublicKeyOf has already filled
    // `error`.
    auto pub = PublicKeyOf(key, error);
    if (!pub) return std::nullopt;
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    const auto message = Message(image);
    uint8_t signature[SignatureSize];
    size_t size = sizeof signature;
    // The digest argument is null because Ed25519 does its own hashing, and it works only through
    // the one-shot EVP_DigestSign, not through update and final calls.
    if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, message.data(), message.size()) != 1 || size != SignatureSize) {
        error = OpenSslError("signing failed");
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(image.size() + TrailerSize);
    out.insert(out.end(), image.begin(), image.end());
    out.insert(out.end(), signature, signature + SignatureSize);
    const auto id = KeyId(*pub);
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), Marker.begin(), Marker.end());
    return out;
}

bool Verify(std::span<const uint8_t> payload, const PublicKey& key, std::span<const uint8_t>& image,
            std::string& error) noexcept {
    // Cleared first, so no failure path leaves old bytes in `image`. On success it is a view into
    // `payload`, which must outlive it.
    image = {};
    try {
        // The size test comes first and keeps the pointer arithmetic inside the payload. Exactly
        // 80 bytes pass it, as a trailer behind an empty image.
        if (payload.size() < TrailerSize ||
            std::memcmp(payload.data() + payload.size() - Marker.size(), Marker.data(), Marker.size()) != 0) {
            error = "it is not signed";
            return false;
        }
        // For a payload of 1080 bytes the image is bytes 0 to 999, the signature starts at 1000,
        // the key id at 1064 and the marker at 1072.
        const auto signed_ = payload.first(payload.size() - TrailerSize);
        const uint8_t* signature = payload.data() + signed_.size();
        const uint8_t* id = signature + SignatureSize;
        const auto expected = KeyId(key);
        // The id is compared before the signature so that another key is reported as such and not
        // as damage. A match proves nothing yet, since the id is not part of the signed message.
        if (std::memcmp(id, expected.data(), KeyIdSize) != 0) {
            error = "it is signed with another key (key id " + Hex({id, KeyIdSize}) + ", this build trusts " +
                    Hex(expected) + ")";
            return false;
        }
        Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
        MdCtx ctx(EVP_MD_CTX_new());
        if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
            error = OpenSslError("the signature check could not start");
            return false;
        }
        const auto message = Message(signed_);
        // Only 1 means a match; 0 is a mismatch and a negative value an error, and both are
        // refused.
        if (EVP_DigestVerify(ctx.get(), signature, SignatureSize, message.data(), message.size()) != 1) {
            ERR_clear_error();
            error = "its signature does not match its bytes (damaged or altered)";
            return false;
        }
        image = signed_;
        return true;
    } catch (...) {
        error = "the signature check failed";
        return false;
    }
}

}  // namespace rt::ModuleSignature
