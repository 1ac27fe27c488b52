#pragma once
// The router's key of a module and a command: module << 16 | (cmdid & 0xFFFF).
// Handler tables and the protocol comments are keyed by it.
#include <cstdint>

namespace BF::Network {

class NetMgr {
public:
    static constexpr int32_t Combine(int32_t module, int32_t cmdid) {
        return int32_t((uint32_t(module) << 16) | (uint32_t(cmdid) & 0xFFFFu));
    }
    // The inverse of Combine: the high and the low 16 bits.
    static constexpr void Get(int32_t key, int16_t& module, int16_t& cmdid) {
        module = int16_t(uint32_t(key) >> 16);
        cmdid = int16_t(uint32_t(key) & 0xFFFFu);
    }
};

}  // namespace BF::Network
