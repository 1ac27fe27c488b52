/*
 * Chooses a bit set by testing widths in ascending order: zero or negative gets Int8Bit, 33 first
 * reaches ArrayBit.
 */
#include "core/containers/BitHelp.h"

#include "core/containers/ArrayBit.h"

namespace BF {

std::unique_ptr<IBit> BitHelp::Create(int32_t width) {
    if (width <= 8) return std::make_unique<Int8Bit>();
    if (width <= 16) return std::make_unique<Int16Bit>();
    if (width <= 32) return std::make_unique<Int32Bit>();
    return std::make_unique<ArrayBit>(width);
}

}  // namespace BF
