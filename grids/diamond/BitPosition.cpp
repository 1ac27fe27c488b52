/*
 * Edits a growing set of cells on a bit layer, encodes it in two byte forms and registers these
 * types with the runtime. Additions first enlarge the layer through CheckPosition and then write
 * bits, while removals leave its size alone. Count_ moves by the number of cells asked for, not by
 * the number of bits that changed. Encoding rewinds the shared stream, loads a layer into a shared
 * encoder, writes the record and returns the bytes, so one encoding must finish before the next
 * begins.
 */
#include "grids/diamond/BitPosition.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"

namespace BF {

ByteBlocks BitPosition::sByteBlocks;
SpaceByteBlocks BitPosition::sSpaceByteBlocks;
zel::DefaultStream BitPosition::sStream(100);

BitPosition::BitPosition(int32_t x, int32_t y) : grid(rt::New<DimaondGridData::Grid>(x, y)) {}

// Doubles the count unless min is larger still: from 32, a need of 33 gives 64 and a need of 100
// gives 100. Doubling is done in 64 bits and then clamped, so a large count cannot wrap to a
// negative one.
int32_t BitPosition::NewSize(int32_t current, int32_t min) {
    if (current >= min) return current;
    return int32_t(std::clamp<int64_t>(std::max<int64_t>(int64_t(current) * 2, min), 0,
                                       std::numeric_limits<int32_t>::max()));
}

void BitPosition::CheckPosition(int32_t x, int32_t y) {
    // Both new counts are settled before the layer is touched, so a cell outside on both axes
    // costs one resize instead of two.
    const int32_t nx = x >= G().xCount ? NewSize(G().xCount, x + 1) : G().xCount;
    const int32_t ny = y >= G().yCount ? NewSize(G().yCount, y + 1) : G().yCount;
    if (nx != G().xCount || ny != G().yCount) G().ResetAndSaveOld(nx, ny);
}

void BitPosition::AddChecked(int32_t x, int32_t y) {
    // Growth has to come before the write, because the bit needs a place in the layer.
    CheckPosition(x, y);
    G().Set(x, y, true);
    ++Count_;
    isDirty = true;
}

// Works out the final length of the run's axis first and resizes to it once, where single
// additions might resize several times. A step below 1 is taken as 1.
void BitPosition::AddRunChecked(int32_t x, int32_t y, int32_t n, bool vertical, int32_t step) {
    if (n <= 0) return;
    const int64_t first = vertical ? y : x, stride = std::max(step, 1);
    // Add of each cell in turn grows the axis at the first cell that does
    // not fit: to twice its count or that cell + 1, whichever is larger.
    int64_t along = vertical ? G().yCount : G().xCount;
    for (;;) {
        // Rounded-up division gives the index of the first cell at or past the current end. With
        // 32 columns, first = 30, step 4 and n = 3 the cells are 30, 34 and 38: k is 1, so the
        // axis grows to max(64, 35) = 64; the next k is 9, which is past the run, and the loop
        // ends.
        const int64_t k = first >= along ? 0 : (along - first + stride - 1) / stride;
        if (k >= n) break;
        along = std::max<int64_t>(along * 2, first + k * stride + 1);
    }
    // Tested before any resize or write, so a run that is too long raises with the layer and
    // Count_ unchanged. NewSize clamps at this limit, whereas a run is refused.
    if (along > std::numeric_limits<int32_t>::max())
        throw rt::ArgumentOutOfRangeException("BitPosition: a run past " + std::to_string(along) + " cells");
    const int32_t across = vertical ? x : y;
    // Passing 0 for the run's own axis leaves its growth to the block below, which uses the length
    // simulated above; this call is for the other axis.
    CheckPosition(vertical ? across : 0, vertical ? 0 : across);
    if (along > (vertical ? G().yCount : G().xCount)) {
        if (vertical)
            G().ResetAndSaveOld(G().xCount, int32_t(along));
        else
            G().ResetAndSaveOld(int32_t(along), G().yCount);
    }
    DimaondGridData::Grid& g = G();
    // Adjacent cells go in as one rectangle, one cell thick; spaced cells need a write each.
    if (stride == 1) {
        if (vertical)
            g.Set(x, y, 1, n, true);
        else
            g.Set(x, y, n, 1, true);
    } else {
        // The index and coordinate stay in 64 bits; the length test above has already shown that
        // each coordinate fits when it is narrowed.
        for (int64_t k = 0; k < n; ++k) {
            const int64_t c = first + k * stride;
            if (vertical)
                g.Set(x, int32_t(c), true);
            else
                g.Set(int32_t(c), y, true);
        }
    }
    Count_ += n;
    isDirty = true;
}

void BitPosition::Add(int32_t x, int32_t y) {
    if (x < 0 || y < 0) {
        Log::Error("BitPosition.Add: cell ({0}, {1}) has a negative coordinate; skipped", x, y);
        return;
    }
    AddChecked(x, y);
}

void BitPosition::Remove(int32_t x, int32_t y) {
    if (G().isVaildPosition(x, y)) G().Set(x, y, false);
    --Count_;
    isDirty = true;
}

// Expects non-negative cells, which SetRect establishes from the corners before calling; growth
// ignores negative coordinates.
void BitPosition::SetRectChecked(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep) {
    if (w <= 0 || h <= 0) return;
    // The extent covers the whole last stride, not just its first cell: x = 2, w = 3 and xStep = 4
    // set cells 2, 6 and 10 but grow the layer to hold 13.
    const int64_t lastX = int64_t(x) + int64_t(w) * xStep - 1, lastY = int64_t(y) + int64_t(h) * yStep - 1;
    // The limit is one below the int32 maximum because CheckPosition adds 1 to a coordinate to get
    // a count.
    if (lastX > std::numeric_limits<int32_t>::max() - 1 || lastY > std::numeric_limits<int32_t>::max() - 1)
        throw rt::ArgumentOutOfRangeException("BitPosition.SetRect: cells past " + std::to_string(lastX) +
                                              ", " + std::to_string(lastY));
    CheckPosition(int32_t(lastX), int32_t(lastY));
    DimaondGridData::Grid& g = G();
    if (xStep == 1 && yStep == 1) {
        g.Set(x, y, w, h, true);
    } else {
        for (int64_t j = 0; j < h; ++j)
            for (int64_t i = 0; i < w; ++i) {
                const int64_t cx = x + i * xStep, cy = y + j * yStep;
                // Steps of 0 or less land inside what was grown.
                if (g.isVaildPosition(int32_t(cx), int32_t(cy))) g.Set(int32_t(cx), int32_t(cy), true);
            }
    }
    // The product is taken in 64 bits before narrowing. Cells that were already set are counted
    // again, so callers must pass absent ones.
    Count_ += int32_t(int64_t(w) * h);
    isDirty = true;
}

void BitPosition::SetRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep) {
    if (w <= 0 || h <= 0) return;
    // Coordinates change steadily along each axis, so the smaller of the first and last is the
    // minimum for either sign of step. For x = 5, w = 3 and xStep = -3 the cells are 5, 2 and -1;
    // lastX is -1, so the cell-by-cell path runs, adding 5 and 2 and skipping -1.
    const int64_t lastX = int64_t(x) + int64_t(w - 1) * xStep, lastY = int64_t(y) + int64_t(h - 1) * yStep;
    if (std::min<int64_t>(x, lastX) >= 0 && std::min<int64_t>(y, lastY) >= 0) {
        SetRectChecked(x, y, w, h, xStep, yStep);
        return;
    }
    // Some cells have a negative coordinate: the others one by one.
    int64_t skipped = 0;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            const int64_t cx = x + i * xStep, cy = y + j * yStep;
            // The upper bound leaves room for the + 1 in CheckPosition. Skipped cells do not reach
            // Count_, since AddChecked counts each cell it adds.
            if (cx < 0 || cy < 0 || cx > std::numeric_limits<int32_t>::max() - 1 ||
                cy > std::numeric_limits<int32_t>::max() - 1)
                ++skipped;
            else
                AddChecked(int32_t(cx), int32_t(cy));
        }
    Log::Error("BitPosition.SetRect: {0} cells with a negative coordinate skipped", skipped);
}

void BitPosition::RemoveRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep) {
    if (w <= 0 || h <= 0) return;
    DimaondGridData::Grid& g = G();
    if (xStep == 1 && yStep == 1) {
        g.Set(x, y, w, h, false);
    } else {
        for (int64_t j = 0; j < h; ++j)
            for (int64_t i = 0; i < w; ++i) {
                const int64_t cx = x + i * xStep, cy = y + j * yStep;
                if (cx >= 0 && cy >= 0 && g.isVaildPosition(int32_t(cx), int32_t(cy)))
                    g.Set(int32_t(cx), int32_t(cy), false);
            }
    }
    // Drops by the full w * h even for cells that were clear or outside, which is why callers
    // remove only present cells.
    Count_ -= int32_t(int64_t(w) * h);
    isDirty = true;
}

void BitPosition::MoveRect(bool isRot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t nx, int32_t ny,
                           int32_t xStep, int32_t yStep) {
    // Removal must come first, because the two places may overlap. Moving a 2 x 1 block from x = 0
    // to x = 1 clears 0 and 1, then sets 1 and 2; the other order would clear cell 1 again.
    RemoveRect(x, y, w, h, xStep, yStep);
    if (isRot)
        SetRect(nx, ny, h, w, xStep, yStep);
    else
        SetRect(nx, ny, w, h, xStep, yStep);
}

void BitPosition::Set(const IDiamondGrid& layer) {
    layer.ForEach([this](int32_t x, int32_t y, bool set) {
        // The layer's walk passes a flag with each cell, so clear cells have to be filtered out
        // here.
        if (set) Add(x, y);
    });
}

void BitPosition::ClearAll() {
    G().SetAllFalse();
    Count_ = 0;
    isDirty = true;
}

// Each encoder entry point calls this first, so its record starts at position 0 rather than after
// the previous call's bytes.
void BitPosition::Begin() {
    sStream.ReadPos(0);
    sStream.WritePos(0);
}

std::vector<uint8_t> BitPosition::ToBytes() const {
    Begin();
    sByteBlocks.Init(G());
    sByteBlocks.Write(sStream);
    return sStream.GetBytes();
}

std::vector<uint8_t> BitPosition::ToBytes(std::span<const rt::Ref<BitPosition>> bits) {
    Begin();
    // Built on the first call and kept. Giving a null entry a record of its own keeps record k
    // matched to entry k, which matters as no index is written.
    static const DimaondGridData::Grid empty;
    for (const rt::Ref<BitPosition>& bit : bits) {
        sByteBlocks.Init(bit ? *bit->grid : empty);
        sByteBlocks.Write(sStream);
    }
    return sStream.GetBytes();
}

std::vector<uint8_t> BitPosition::ToBytes2(int32_t x, int32_t y) const {
    Begin();
    // The spacing stays on the shared encoder after the call, so each encoding that uses it must
    // set both values itself.
    sSpaceByteBlocks.spaceX = x;
    sSpaceByteBlocks.spaceY = y;
    sSpaceByteBlocks.Init(G());
    sSpaceByteBlocks.Write(sStream);
    return sStream.GetBytes();
}

std::vector<uint8_t> BitPosition::ToBytes2(int32_t x, int32_t y, const BitPosition& bit, int32_t flipX,
                                           int32_t flipY, const BitPosition& filpX) {
    Begin();
    sSpaceByteBlocks.spaceX = x;
    sSpaceByteBlocks.spaceY = y;
    sSpaceByteBlocks.Init(*bit.grid);
    sSpaceByteBlocks.Write(sStream);
    // The encoder is reused, so the first record has to be in the stream before these values and
    // the second Init replace its state. There is no rewind in between, which puts the second
    // record straight after the first.
    sSpaceByteBlocks.spaceX = flipX;
    sSpaceByteBlocks.spaceY = flipY;
    sSpaceByteBlocks.Init(*filpX.grid);
    sSpaceByteBlocks.Write(sStream);
    return sStream.GetBytes();
}

}  // namespace BF

namespace {
rt::ArrayOf<uint8_t> ToArray(const std::vector<uint8_t>& bytes) {
    rt::ArrayOf<uint8_t> a = rt::ArrayOf<uint8_t>::New(bytes.size());
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(a.Span().data(), bytes.data(), bytes.size());
    return a;
}
// Turns a null argument into the runtime's null reference error before it is bound to a C++
// reference.
const BF::BitPosition& Need(const rt::Ref<BF::BitPosition>& p) {
    if (!p) throw rt::NullReferenceException();
    return *p;
}
// Registers one encoder type together with its nested position and block types. Both encoders fit
// the same template because they use the same member names.
template <class Blocks>
void RegisterBlocks(rt::ModuleBuilder& m, const char* name, const char* position, const char* block) {
    using P = typename Blocks::Position;
    using B = typename Blocks::Block;
    rt::Class<P>(m, position)
        .template NestedIn<Blocks>()
        .Field("x", &P::x)
        .Field("y", &P::y)
        .template Ctor<int32_t, int32_t>()
        .Method("Equals", &P::Equals)
        .Method("GetHashCode", &P::GetHashCode)
        .Method("ToString", &P::ToString);
    rt::Class<B>(m, block)
        .template NestedIn<Blocks>()
        .Field("position", &B::position)
        .Field("size", &B::size)
        .Method("ToString", &B::ToString);
    rt::Class<Blocks> c(m, name);
    // Checked at compile time, so the spacing fields are registered only for an encoder that has
    // them.
    if constexpr (requires { &Blocks::spaceX; })
        c.Field("spaceX", &Blocks::spaceX).Field("spaceY", &Blocks::spaceY);
    c.Property("rect", &Blocks::rect)
        .Method(
            "Init",
            +[](Blocks& b, const rt::Ref<BF::DimaondGridData::Grid>& grid) {
                if (!grid) throw rt::NullReferenceException();
                b.Init(*grid);
            })
        .Method(
            "To",
            +[](Blocks& b, const rt::Ref<rt::Delegate>& onSet) {
                if (!onSet) throw rt::NullReferenceException();
                // Passes each reported cell on to the runtime delegate as two integers.
                b.To([&](int32_t x, int32_t y) { onSet->Call(x, y); });
            })
        .Method(
            "To",
            +[](Blocks& b, const rt::Ref<BF::DimaondGridData::Grid>& grid) {
                if (!grid) throw rt::NullReferenceException();
                b.To(*grid);
            })
        .Method(
            "To", +[](Blocks& b, const rt::Ref<BF::BitPosition>& set) {
                if (!set) throw rt::NullReferenceException();
                b.To(*set);
            });
}
}  // namespace

// The nested types get their full names spelled out with a plus sign, since the template receives
// names as plain text.
DURU_REGISTER_TYPES(RegisterPositionSets) {
    using BF::BitPosition;
    RegisterBlocks<BF::ByteBlocks>(m, "BF.ByteBlocks", "BF.ByteBlocks+Position", "BF.ByteBlocks+Block");
    RegisterBlocks<BF::SpaceByteBlocks>(m, "BF.SpaceByteBlocks", "BF.SpaceByteBlocks+Position",
                                        "BF.SpaceByteBlocks+Block");
    rt::Class<BitPosition>(m, "BF.BitPosition")
        .Field("grid", &BitPosition::grid)
        .Field("Count_", &BitPosition::Count_)
        .Field("isDirty", &BitPosition::isDirty)
        .Ctor<int32_t, int32_t>()
        .Property("Count", &BitPosition::Count)
        .Method("Has", &BitPosition::Has)
        .Method("Add", &BitPosition::Add)
        .Method("Remove", &BitPosition::Remove)
        .Method("Move", &BitPosition::Move)
        .Method("SetRect", &BitPosition::SetRect)
        .Method("RemoveRect", &BitPosition::RemoveRect)
        .Method("MoveRect", &BitPosition::MoveRect)
        .Method(
            "Set",
            +[](BitPosition& p, const rt::Ref<BF::IDiamondGrid>& grid) {
                if (!grid) throw rt::NullReferenceException();
                p.Set(*grid);
            })
        .Method("ClearAll", &BitPosition::ClearAll)
        .Method(
            "ForEach",
            +[](BitPosition& p, const rt::Ref<rt::Delegate>& onSet) {
                if (!onSet) throw rt::NullReferenceException();
                p.ForEach([&](int32_t x, int32_t y) { onSet->Call(x, y); });
            })
        .Method(
            "ToBytes", +[](BitPosition& p) { return ToArray(p.ToBytes()); })
        .StaticMethod(
            "ToBytes",
            +[](rt::ArrayOf<rt::Ref<BitPosition>> bits) {
                // The native overload takes a span of references, so the runtime array is copied
                // into a vector. Null entries are kept and become empty records.
                std::vector<rt::Ref<BitPosition>> list;
                for (size_t i = 0; i < bits.Count(); ++i) list.push_back(bits[i]);
                return ToArray(BitPosition::ToBytes(list));
            })
        .Method(
            "ToBytes2", +[](BitPosition& p, int32_t x, int32_t y) { return ToArray(p.ToBytes2(x, y)); })
        .StaticMethod(
            "ToBytes2", +[](int32_t x, int32_t y, rt::Ref<BitPosition> bit, int32_t flipX, int32_t flipY,
                            rt::Ref<BitPosition> filpX) {
                // Both sets are required here, unlike in the list form, and are checked before any
                // encoding starts.
                return ToArray(BitPosition::ToBytes2(x, y, Need(bit), flipX, flipY, Need(filpX)));
            });
}
