/*
 * Reads a pack's data again and compares the CRC-32 of each entry with the one stored in the pack.
 * An empty result means no damage was found and text describes a failure, so callers must not read
 * a value as success.
 */
#include "resources/packs/PackCheck.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "resources/packs/Archive.h"
#include "resources/packs/MicroendPack.h"
#include "resources/transfer/Crc32.h"
#include "runtime/FileStream.h"

namespace BF {

std::optional<std::string> PackCheck::Verify(const Archive& archive) {
    const std::vector<Archive::FileItem>* items = archive.fileItems();
    if (!items) return "the table cannot be read";
    std::optional<std::vector<uint32_t>> crcs;
    if (!MicroendPack::ReadCrc32(archive, *items, crcs) || !crcs) return std::nullopt;
    try {
        // One handle, read in table order (the data lies back to back).
        rt::FileStream in(archive.data_file(), rt::FileMode::Open, rt::FileAccess::Read);
        std::vector<uint8_t> buffer(1 << 20);
        // Value i belongs to table entry i, so both must stay in table order.
        for (size_t i = 0; i < crcs->size(); ++i) {
            const Archive::FileItem& item = (*items)[i];
            in.Position(int64_t(archive.data_offset()) + item.offset);
            Crc32 crc;
            int64_t left = item.size;
            while (left > 0) {
                // The request stops at the entry's end, so no byte of the next entry enters this
                // CRC: 2.5 MiB is asked for as 1, 1 and 0.5 MiB when reads come back full. A short
                // read only lowers `left` by what came.
                const size_t want = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
                const int32_t n = in.Read(std::span<uint8_t>(buffer.data(), want));
                if (n <= 0) return "entry " + item.name + ": the pack ends inside it";
                crc.Update(std::span<const uint8_t>(buffer.data(), size_t(n)));
                left -= n;
            }
            if (crc.Value() != (*crcs)[i])
                return "entry " + item.name + ": stored crc32 " + std::to_string((*crcs)[i]) + ", read " +
                       std::to_string(crc.Value());
        }
    } catch (const std::exception& e) {
        return std::string("the pack cannot be read: ") + e.what();
    }
    return std::nullopt;
}

std::optional<std::string> PackCheck::VerifyFile(const std::string& file) {
    try {
        Archive archive(file, 0);
        archive.InitDefault();
        auto result = Verify(archive);
        archive.Close();
        return result;
    } catch (const std::exception& e) {
        return std::string("the pack cannot be opened: ") + e.what();
    }
}

}  // namespace BF
