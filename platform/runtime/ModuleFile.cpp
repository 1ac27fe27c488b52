/*
 * Wraps a payload between a flag byte and a trailing zero byte, and takes it out again. Pack and
 * Unpack share one pair of tables, each the inverse of the other, so a scrambled payload comes
 * back unchanged when both sides use the same seed.
 */
#include "runtime/ModuleFile.h"

#include <numeric>

#ifndef DURU_SCRAMBLE_SEED
#define DURU_SCRAMBLE_SEED 0x6D2B79F5A1C3E5ull
#endif

namespace rt {

ScrambleTables MakeScrambleTables(uint64_t seed) noexcept {
    ScrambleTables t{};
    std::iota(t.encrypt.begin(), t.encrypt.end(), 0);
    // splitmix64 drives a Fisher-Yates shuffle: a fixed permutation per seed.
    uint64_t s = seed;
    auto next = [&s] {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // Swaps keep each byte value present once, so the table can be inverted. Changing the draw
    // order or the constants makes files packed earlier unpack to other bytes, with no error.
    for (size_t i = 255; i > 0; --i) std::swap(t.encrypt[i], t.encrypt[next() % (i + 1)]);
    // With encrypt[3] = 200, decrypt[200] = 3.
    for (size_t i = 0; i < 256; ++i) t.decrypt[t.encrypt[i]] = uint8_t(i);
    return t;
}

const ScrambleTables& BuildScrambleTables() noexcept {
    static const ScrambleTables tables = MakeScrambleTables(uint64_t(DURU_SCRAMBLE_SEED));
    return tables;
}

namespace ModuleFile {

std::vector<uint8_t> Pack(std::span<const uint8_t> payload, uint8_t flag) {
    std::vector<uint8_t> out;
    out.reserve(payload.size() + 2);
    out.push_back(flag);
    if (flag == FlagScrambled) {
        const auto& enc = BuildScrambleTables().encrypt;
        for (uint8_t b : payload) out.push_back(enc[b]);
    } else {
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.push_back(0);
    return out;
}

std::optional<std::vector<uint8_t>> Unpack(std::span<const uint8_t> file, std::string& error) {
    if (file.size() < 2) {
        error = "module file too short: " + std::to_string(file.size()) + " bytes";
        return std::nullopt;
    }
    const uint8_t flag = file[0];
    if (flag != FlagPlain && flag != FlagScrambled) {
        error = "bad module flag " + std::to_string(flag);
        return std::nullopt;
    }
    // The size check keeps this range valid: a two-byte file gives an empty payload. The last byte
    // is dropped unchecked.
    std::vector<uint8_t> payload(file.begin() + 1, file.end() - 1);
    if (flag == FlagScrambled) {
        const auto& dec = BuildScrambleTables().decrypt;
        for (auto& b : payload) b = dec[b];
    }
    return payload;
}

}  // namespace ModuleFile
}  // namespace rt
