#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace Encrypt {

// The byte scrambling of module files: a substitution by two 256-byte tables
// (the build's, shared with the packer), independent of the byte's position.
class BytesSwitch {
public:
    static const std::array<uint8_t, 256>& encrypt() noexcept;
    static const std::array<uint8_t, 256>& decrypt() noexcept;
    static void Encrypt(std::span<uint8_t> bytes) noexcept;
    static void Decrypt(std::span<uint8_t> bytes) noexcept;
};

}  // namespace Encrypt
