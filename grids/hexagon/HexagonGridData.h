#pragma once
// One bit per hexagon cell: cell (x, y) is bit p = x + y * xCount, held in
// byte p / 8 under the mask 1 << (p % 8), lowest bit first. An x by y grid
// has ceil(x * y / 8) storage bytes.
//
// Byte form (exchanged with hot code): xCount and yCount as 7-bit varints
// (core's, at most 5 bytes; a negative count takes 5), then the storage
// bytes as they are, without a length prefix. The offset is not part of it.
// A 3 x 2 grid with (0, 0) and (2, 1) set is 03 02 21.
#include <cstdint>

#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"
#include "grids/hexagon/IHexagonData.h"
#include "runtime/BinaryWriter.h"
#include "runtime/Collections.h"
#include "runtime/Stream.h"

namespace BF {

class HexagonGridData final : public IHexagonData {
public:
    engine::Vector2 offset;
    int32_t xCount = 0;
    int32_t yCount = 0;
    // Null until the first Reset.
    rt::ArrayOf<uint8_t> bytes;

    HexagonGridData() = default;

    const rt::ArrayOf<uint8_t>& Bytes() const noexcept { return bytes; }

    engine::Vector2 GetOffset() const override { return offset; }
    void SetOffset(engine::Vector2 value) override { offset = value; }
    int32_t GetXCount() const override { return xCount; }
    void SetXCount(int32_t value) override { xCount = value; }
    int32_t GetYCount() const override { return yCount; }
    void SetYCount(int32_t value) override { yCount = value; }

    // False outside the counts (and past the storage when the counts were
    // written without a Reset).
    bool Get(int32_t x, int32_t y) const override;
    // Sets bit x + y * xCount without checking x and y against the counts (a
    // column past xCount lands in a later row); a bit past the storage is
    // ignored; a negative bit index raises std::out_of_range.
    void Set(int32_t x, int32_t y, bool value) override;
    uint8_t GetByte(int32_t x, int32_t y) const override { return Get(x, y) ? 1 : 0; }
    void Set(int32_t x, int32_t y, uint8_t value) override { Set(x, y, value != 0); }
    // The rectangle clipped to the grid, whole bytes at a time.
    void SetRect(int32_t xMin, int32_t yMin, int32_t xSize, int32_t ySize, bool value);
    // Every storage byte 255 (spare bits of the last byte included) or 0.
    void SetAllTrue();
    void SetAllFalse();
    // Negative counts, or more than 2^31 - 1 cells, raise std::out_of_range
    // and change nothing.
    void Reset(int32_t x, int32_t y) override;
    void MoveX(int32_t dx) override;
    void MoveY(int32_t dy) override;
    rt::Ref<IHexagonData> Clone() const override;
    // True only for another HexagonGridData of the same counts and equal
    // storage bytes; the offset is not compared.
    bool Equals(const IHexagonData* other) const override;

    // Storage bytes of a grid of `size` cells: size / 8, plus 1 when size % 8 != 0.
    static int32_t Create(int32_t size) noexcept { return size / 8 + (size % 8 != 0 ? 1 : 0); }

    // The byte form: the counts, then exactly the storage length the counts
    // give (0 bytes for a negative or oversized product), storage bytes the
    // grid lacks written as 0.
    template <class W>
    void Write(W& writer) const;
    void Write(rt::BinaryWriter& writer) const;

    // Reads the two counts, makes a grid of that size (all clear) and reads
    // up to its storage length of bytes into it; bytes the stream lacks stay
    // clear. A count cut short raises the stream's end error, a varint longer
    // than 5 bytes rt::FormatError("Format_Bad7BitInt32"); negative counts or
    // more than 2^31 - 1 cells are logged and raise rt::FormatError, and no
    // grid is made.
    static rt::Ref<HexagonGridData> Reader(rt::BinaryReader& reader);
    static rt::Ref<HexagonGridData> Reader(ByteReader& reader);

private:
    // The storage length the counts call for; -1 when they are negative or too many.
    static int64_t StorageFor(int64_t x, int64_t y) noexcept;
    uint8_t StoredByte(size_t i) const noexcept;
    static rt::Ref<HexagonGridData> ForCounts(int32_t x, int32_t y);
};

template <class W>
void HexagonGridData::Write(W& writer) const {
    BinaryWRExtensions::Write7BitEncodedInt(writer, xCount);
    BinaryWRExtensions::Write7BitEncodedInt(writer, yCount);
    const int64_t length = StorageFor(xCount, yCount);
    for (int64_t i = 0; i < length; ++i) writer.Write(StoredByte(size_t(i)));
}

}  // namespace BF
