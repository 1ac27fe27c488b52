#include "core/util/UtilityStream.h"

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
    uLong crc = ::crc32(0L, Z_NULL, 0);
    int32_t total = 0;
    try {
        for (;;) {
            const int32_t n = input.Read(buffer);
            if (n <= 0) break;
            output.Write(buffer.first(size_t(n)));
            crc = ::crc32(crc, buffer.data(), uInt(n));
            total += n;
        }
        size = total;
        crc32 = uint32_t(crc);
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace Utility
