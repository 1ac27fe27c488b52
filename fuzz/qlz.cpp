// QuickLZ level 1: arbitrary bytes as a block decode to their header's size
// or fail, never touching memory outside the buffers; the same bytes as an
// input compress to a block that decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "net/codec/QuickLZ.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BF::Network::QuickLZ qlz;  // reused, as the network's decoder is
    static std::vector<uint8_t> out, block, back;
    std::span<const uint8_t> bytes(data, size);

    // Exactly sized output, so any write past the header's size is caught.
    BF::Network::QuickLZHeader h;
    if (BF::Network::QuickLZ::ReadHeader(bytes, h) == BF::Network::QuickLZError::None) {
        std::vector<uint8_t> exact(h.decompressedSize);
        const auto r = qlz.Decompress(bytes, std::span<uint8_t>(exact));
        if (r) fuzz::Check(r.size == h.decompressedSize && size == h.compressedSize);
    } else {
        fuzz::Check(!qlz.Decompress(bytes, out));
    }

    const auto c = qlz.Compress(bytes, block);
    fuzz::Check(bool(c));
    if (size == 0) return 0;
    fuzz::Check(c.size <= BF::Network::QuickLZ::CompressBound(size));
    std::vector<uint8_t> exactBlock(block.begin(), block.begin() + std::ptrdiff_t(c.size));
    const auto d = qlz.Decompress(exactBlock, back);
    fuzz::Check(bool(d) && d.size == size && std::memcmp(back.data(), data, size) == 0);
    return 0;
}
