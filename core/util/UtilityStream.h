#pragma once
// Copying between runtime streams.
#include <cstdint>
#include <span>

#include "runtime/Stream.h"

namespace Utility {

// Reads chunks of at most the buffer's length from `input` and writes each to
// `output` until a read returns 0 or less; true. A failure is logged and
// gives false; what was written stays. Neither stream is closed.
bool CopyStream(rt::Stream& input, rt::Stream& output, std::span<uint8_t> buffer);
// The same, also counting the bytes copied and their CRC-32 (zlib's); on a
// failure `size` and `crc32` are 0. More than 2147483647 bytes is a failure
// (the count could not hold them), logged before the chunk past it is written.
bool CopyStream(rt::Stream& input, rt::Stream& output, std::span<uint8_t> buffer, int32_t& size, uint32_t& crc32);

}  // namespace Utility
