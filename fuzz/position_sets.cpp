// Both position-set readers (ByteBlocks and SpaceByteBlocks) over arbitrary
// bytes, record after record. Every record ends read or in the stream's or
// the form's error; what was read replays inside its bounding rectangle,
// sets nothing outside a layer, and a layer's cells encode and read back to
// the same cells with either form.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzCheck.h"
#include "app/host/DefaultStream.h"
#include "core/log/Log.h"
#include "grids/diamond/BitPosition.h"
#include "grids/diamond/ByteBlocks.h"
#include "grids/diamond/SpaceByteBlocks.h"

namespace {

constexpr int32_t kSide = 64;

template <class Blocks>
int64_t CellCount(const Blocks& b) {
    int64_t n = int64_t(b.singles.size());
    for (const auto& r : b.xblocks) n += r.size;
    for (const auto& r : b.yblocks) n += r.size;
    return n;
}

// The layer's cells through one encoder and back.
template <class Blocks>
void CheckRoundTrip(const BF::DimaondGridData::Grid& layer, int32_t sx, int32_t sy) {
    Blocks enc;
    if constexpr (requires { enc.spaceX; }) {
        enc.spaceX = sx;
        enc.spaceY = sy;
    }
    enc.Init(layer);
    zel::DefaultStream out(16);
    enc.Write(out);
    Blocks dec;
    dec.Reader(out);
    fuzz::Check(out.ReadSize() == 0);
    BF::DimaondGridData::Grid back(layer.xCount, layer.yCount);
    dec.To(back);
    fuzz::Check(back.bytes == layer.bytes);
}

template <class Blocks>
void Replay(const Blocks& b) {
    const BF::xRectInt r = b.rect();
    if (CellCount(b) <= 200000) {
        b.To([&](int32_t x, int32_t y) { fuzz::Check(r.isContain(x, y)); });
    }
    BF::DimaondGridData::Grid layer(kSide, kSide - 3);
    b.To(layer);
    // Cells past the layer's last cell would land in the spare bits.
    const int64_t cells = int64_t(layer.xCount) * layer.yCount;
    for (int64_t p = cells; p < int64_t(layer.bytes.size()) * 8; ++p)
        fuzz::Check(((layer.bytes[size_t(p >> 3)] >> (p & 7)) & 1) == 0);
    CheckRoundTrip<BF::ByteBlocks>(layer, 1, 1);
    CheckRoundTrip<BF::SpaceByteBlocks>(layer, 1, 1);
    CheckRoundTrip<BF::SpaceByteBlocks>(layer, 2, 3);
    // Into a set, when it stays small: it grows to hold the cells.
    if (r.xMax < 4096 && r.yMax < 4096 && CellCount(b) <= 200000) {
        BF::BitPosition set;
        b.To(set);
        if (r.xMin >= 0 && r.yMin >= 0) fuzz::Check(set.Count() == CellCount(b));
    }
}

template <class Blocks>
void ReadAll(const std::vector<uint8_t>& bytes) {
    zel::DefaultStream s = zel::DefaultStream::CreateReader(bytes);
    for (int record = 0; record < 16 && s.ReadSize() > 0; ++record) {
        Blocks b;
        bool failed = false;
        try {
            b.Reader(s);
        } catch (const std::exception&) {
            failed = true;
        }
        Replay(b);
        if (failed) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log::Set(nullptr), true);
    (void)quiet;
    const std::vector<uint8_t> bytes(data, data + size);
    ReadAll<BF::ByteBlocks>(bytes);
    ReadAll<BF::SpaceByteBlocks>(bytes);
    return 0;
}
