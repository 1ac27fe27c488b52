/*
 * Computes a running CRC-32 over bytes, spans, files and streams. The kept value is a finished
 * CRC-32 after every step, so data fed in pieces gives the same result as in one go. Files and
 * streams are read in blocks that pass through the span form, and the routine gives control back
 * after each block.
 */
#include "resources/transfer/Crc32.h"

#include <zlib.h>

#include "core/log/Log.h"
#include "runtime/FileStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

const std::array<uint32_t, 256>& Crc32::CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight shifts, one for each bit of n. For n = 128 seven shifts leave 1, and the
            // eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void Crc32::Update(int32_t value) noexcept { crc = ComputeCrc32(crc, uint8_t(value)); }

void Crc32::Update(std::span<const uint8_t> buffer) noexcept {
    // zlib's sliced form gives the same values as the byte table, faster.
    size_t done = 0;
    while (done < buffer.size()) {
        // zlib takes the length as uInt, so larger buffers go in parts of 1 GiB. An empty buffer
        // skips the loop and keeps the value; zlib would return 0 for a null pointer.
        const size_t part = std::min<size_t>(buffer.size() - done, 1u << 30);
        crc = uint32_t(::crc32(crc, buffer.data() + done, uInt(part)));
        done += part;
    }
}

void Crc32::Update(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
    if (count < 0) throw rt::ArgumentOutOfRangeException("Count cannot be less than zero (Parameter 'count')");
    // A negative offset is ruled out before the casts, which would make it huge.
    if (offset < 0 || size_t(offset) + size_t(count) > buffer.size())
        throw rt::ArgumentOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'offset')");
    Update(buffer.subspan(size_t(offset), size_t(count)));
}

bool Crc32::Update(const std::string& file) {
    rt::Ref<rt::FileStream> f;
    try {
        f = rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::Read, 1);
        std::vector<uint8_t> buffer(1 << 20);
        for (int32_t n; (n = f->Read(buffer)) > 0;) Update(std::span<const uint8_t>(buffer.data(), size_t(n)));
        f->Close();
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        if (f) f->Close();
        return false;
    }
}

bool Crc32::Update(rt::Stream& stream, int32_t& length) {
    length = 0;
    std::vector<uint8_t> buffer(1 << 20);
    int64_t total = 0;
    for (int32_t n; (n = stream.Read(buffer)) > 0;) {
        Update(std::span<const uint8_t>(buffer.data(), size_t(n)));
        total += n;
    }
    // Only the reported length is capped; the CRC-32 covers every byte.
    length = int32_t(std::min<int64_t>(total, INT32_MAX));
    return true;
}

// The file name and info are held by value because the routine outlives the call. This object must
// outlive it too. An empty file finishes without a yield.
rt::Routine Crc32::UpdateEnumerator(std::string file, std::shared_ptr<Info> info, std::span<uint8_t> bytes) {
    auto f = rt::MakeRef<rt::FileStream>(file, rt::FileMode::Open, rt::FileAccess::Read, 1);
    info->size = f->Length();
    for (;;) {
        const int32_t n = f->Read(bytes);
        if (n <= 0) break;
        Update(std::span<const uint8_t>(bytes.data(), size_t(n)));
        info->current += n;
        co_yield nullptr;
    }
    info->crc32 = Value();
    f->Close();
}

uint32_t Crc32OfFile(const std::string& path) {
    Crc32 crc;
    crc.Update(path);  // a failure is logged; the value fed so far stays
    return crc.Value();
}

}  // namespace BF
