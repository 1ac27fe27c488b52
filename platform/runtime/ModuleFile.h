#pragma once
// The module file form: a flag byte (0 plain, 2 scrambled), the payload, and
// one trailing byte that no reader hands on. The scrambling is a byte
// substitution whose two 256-byte tables come from the build setting
// DURU_SCRAMBLE_SEED, shared by the packer and the framework.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rt {

struct ScrambleTables {
    std::array<uint8_t, 256> encrypt;
    std::array<uint8_t, 256> decrypt;
};
// The build's tables, made once from the seed.
const ScrambleTables& BuildScrambleTables() noexcept;
// Tables for another seed (tests, tools).
ScrambleTables MakeScrambleTables(uint64_t seed) noexcept;

namespace ModuleFile {
inline constexpr uint8_t FlagPlain = 0;
inline constexpr uint8_t FlagScrambled = 2;

// The file bytes for a payload; the trailing byte is 0.
std::vector<uint8_t> Pack(std::span<const uint8_t> payload, uint8_t flag);
// The payload of a file; nullopt with `error` set for a bad flag or a file
// shorter than two bytes.
std::optional<std::vector<uint8_t>> Unpack(std::span<const uint8_t> file, std::string& error);
}  // namespace ModuleFile

}  // namespace rt
