#pragma once
// Signatures of hot-module images. The packer signs the image the loader
// will map (Ed25519 over its SHA-256, through OpenSSL) and appends the
// signature to the payload; the loader checks it against the public key
// compiled into the framework before it reads anything else of the image.
//
// Signed payload: image, 64-byte signature, 8-byte key id (the first bytes of
// the SHA-256 of the signer's public key, so a log can tell "another key"
// from "damaged"), then the 8-byte marker "DuruSig1".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt::ModuleSignature {

inline constexpr size_t KeySize = 32;
inline constexpr size_t SignatureSize = 64;
inline constexpr size_t KeyIdSize = 8;
inline constexpr std::string_view Marker{"DuruSig1", 8};
inline constexpr size_t TrailerSize = SignatureSize + KeyIdSize + 8;

using PublicKey = std::array<uint8_t, KeySize>;
using PrivateKey = std::array<uint8_t, KeySize>;  // the Ed25519 seed

// The key the framework accepts modules from, set when it was built.
const PublicKey& BuildKey() noexcept;

// A new random private key.
std::optional<PrivateKey> NewPrivateKey(std::string& error);
// The private key of a PEM file's text ("openssl genpkey -algorithm ed25519").
std::optional<PrivateKey> ReadPrivateKey(std::string_view pem, std::string& error);
std::optional<PublicKey> PublicKeyOf(const PrivateKey& key, std::string& error);

// The signed payload of an image.
std::optional<std::vector<uint8_t>> Sign(std::span<const uint8_t> image, const PrivateKey& key, std::string& error);
// Checks a signed payload against `key`; true with `image` set to the signed
// bytes, false with the reason.
bool Verify(std::span<const uint8_t> payload, const PublicKey& key, std::span<const uint8_t>& image,
            std::string& error) noexcept;

// Lower-case hex of bytes (key ids in messages, keys in build settings).
std::string Hex(std::span<const uint8_t> bytes);

}  // namespace rt::ModuleSignature
