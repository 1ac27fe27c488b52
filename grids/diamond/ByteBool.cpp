/*
 * Writes one bit of the byte and reports only real changes.
 */
#include "grids/diamond/ByteBool.h"

namespace BF {

void ByteBool::Set(int32_t pos, bool v) {
    const uint32_t bit = uint32_t(pos) & 31u;
    if (bit >= 8) return;
    const uint8_t mask = uint8_t(1u << bit);
    const uint8_t next = v ? uint8_t(value | mask) : uint8_t(value & ~mask);
    if (next == value) return;
    // Stored before the callback runs, so a callback that reads the byte sees the new state.
    value = next;
    if (onValueChange) onValueChange(value == 255);
}

}  // namespace BF
