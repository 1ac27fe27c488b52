// The hexagon grid byte form over arbitrary bytes, through both readers:
// every input ends in a grid, the stream's end or a format error, never a
// read or write out of bounds. Both readers agree, and a grid read back from
// its own bytes is the same grid.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "core/util/ByteStream.h"
#include "engine/log/EngineLog.h"
#include "grids/hexagon/HexagonGridData.h"
#include "runtime/Stream.h"

namespace {

using BF::HexagonGridData;

// Null for the errors damaged bytes may give; anything else escapes and is a finding.
template <class Read>
rt::Ref<HexagonGridData> Try(Read&& read) {
    try {
        return read();
    } catch (const BF::EndOfStreamError&) {
    } catch (const rt::EndOfStreamException&) {
    } catch (const rt::FormatError&) {
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::EngineLog::SetConsole(false), true);
    (void)quiet;
    const std::span<const uint8_t> bytes(data, size);
    const rt::Ref<HexagonGridData> a = Try([&] {
        BF::ByteReader r(bytes);
        return HexagonGridData::Reader(r);
    });
    const rt::Ref<HexagonGridData> b = Try([&] {
        rt::MemoryStream stream(bytes);
        rt::BinaryReader r(stream);
        return HexagonGridData::Reader(r);
    });
    fuzz::Check(bool(a) == bool(b));
    if (!a) return 0;
    fuzz::Check(a->Equals(b.get()));
    fuzz::Check(a->bytes.Count() == size_t(HexagonGridData::Create(a->xCount * a->yCount)));
    // The rest walks every cell: only for grids of moderate size.
    if (a->bytes.Count() > (1u << 16)) return 0;

    BF::ByteWriter w;
    a->Write(w);
    BF::ByteReader again(w.bytes);
    const rt::Ref<HexagonGridData> c = HexagonGridData::Reader(again);
    fuzz::Check(c->Equals(a.get()) && again.Remaining() == 0);

    // Shifting, resizing, reading and filling stay inside the storage.
    const int32_t dx = a->xCount > 0 ? int32_t(size % 3) - 1 : 0;
    a->MoveX(dx);
    a->MoveY(-dx);
    a->Reset(a->yCount, a->xCount);
    for (int32_t y = -1; y <= a->yCount; ++y)
        for (int32_t x = -1; x <= a->xCount; ++x) (void)a->Get(x, y);
    a->SetRect(-1, -1, a->xCount / 2 + 1, a->yCount + 2, true);
    return 0;
}
