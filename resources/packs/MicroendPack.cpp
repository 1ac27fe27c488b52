#include "resources/packs/MicroendPack.h"

#include "core/log/Log.h"

namespace BF {

bool MicroendPack::ReadCrc32(const Archive& archive, const std::vector<Archive::FileItem>& items,
                             std::optional<std::vector<uint32_t>>& crcs) {
    crcs.reset();
    if (items.empty() || items.back().name != crc32) return false;
    const Archive::FileItem& entry = items.back();
    const size_t count = items.size() - 1;
    if (uint64_t(entry.size) < uint64_t(count) * 4) {
        Log::Error("file:{0} crc32 entry holds {1} bytes for {2} entries!", archive.data_file(), entry.size, count);
        return false;
    }
    try {
        auto stream = entry.GetStream(archive);
        std::vector<uint8_t> bytes(count * 4);
        size_t got = 0;
        while (got < bytes.size()) {
            const int32_t n = stream->Read(std::span<uint8_t>(bytes).subspan(got));
            if (n <= 0) break;
            got += size_t(n);
        }
        stream->Close();
        if (got < bytes.size()) throw rt::EndOfStreamException();
        std::vector<uint32_t> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                        uint32_t(bytes[4 * i + 3]) << 24;
        crcs = std::move(values);
        return true;
    } catch (const std::exception& e) {
        Log::Error("file:{0} crc32 entry unreadable!", archive.data_file());
        Log::Exception(e);
        return false;
    }
}

}  // namespace BF
