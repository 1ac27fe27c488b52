/*
 * Copies one stream to another through the caller's buffer, turning exceptions into a log entry
 * and false. The counting overload keeps its totals in locals and hands them out only after the
 * last read.
 */
#include "core/util/UtilityStream.h"

#include <limits>
#include <stdexcept>

#include <zlib.h>

#include "core/log/Logger.h"

namespace Utility {

bool CopyStream(rt::Stream& input, rt::Stream& output, std::span<uint8_t> buffer) {
    try {
        for (;;) {
            const int32_t n = input.Read(buffer);
            if (n <= 0) break;
            output.Write(buffer.first(size_t(n)));
        }
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

bool CopyStream(rt::Stream& input, rt::Stream& output, std::span<uint8_t> buffer, int32_t& size, uint32_t& crc32) {
    size = 0;
    crc32 = 0;
    // The running value is passed back in for each chunk, so the result does not depend on how the
    // reads split the data.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    int64_t total = 0;
    try {
        for (;;) {
            const int32_t n = input.Read(buffer);
            if (n <= 0) break;
            // The count is an int32: a longer copy cannot report its size.
            if (total + n > std::numeric_limits<int32_t>::max())
                throw std::length_error("CopyStream: more than 2147483647 bytes to count");
            output.Write(buffer.first(size_t(n)));
            // Only the first n bytes belong to this read; the rest of the buffer may be left from
            // an earlier one.
            crc = ::crc32(crc, buffer.data(), uInt(n));
            total += n;
        }
        size = int32_t(total);
        crc32 = uint32_t(crc);
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace Utility
