/*
 * Keeps one bit per cell, packed row after row without padding: cell (x, y) is bit x + y * xCount,
 * lowest bit of a byte first. Reset makes the storage fit the counts, and both readers go through
 * it by way of ForCounts before they fill in the bytes. The counts can also change on their own,
 * so reads, fills and moves are bounded by the storage actually held as well. Reset and the moves
 * rebuild the cells from the old bits through BitAt and Set, each with the row width that belongs
 * to its storage.
 */
#include "grids/hexagon/HexagonGridData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/log/EngineLog.h"
#include "runtime/Builder.h"

namespace BF {

namespace {

// Sets or clears bits [from, to) of the storage, whole bytes at a time.
void FillBits(std::span<uint8_t> data, int64_t from, int64_t to, bool value) {
    // Clips the end to the storage; from must not be negative, which SetRect ensures.
    to = std::min<int64_t>(to, int64_t(data.size()) * 8);
    if (from >= to) return;
    auto apply = [&](size_t i, uint8_t mask) {
        if (value)
            data[i] |= mask;
        else
            data[i] &= uint8_t(~mask);
    };
    size_t first = size_t(from / 8), last = size_t((to - 1) / 8);
    // head keeps the bits from `from` upwards, tail those up to to - 1. For [3, 13) head is 0xF8
    // in byte 0 and tail 0x1F in byte 1, so bits 3 to 12 change.
    const uint8_t head = uint8_t(0xFFu << (from % 8));
    const uint8_t tail = uint8_t(0xFFu >> (7 - (to - 1) % 8));
    // With both ends in one byte the masks must be joined: [2, 5) gives 0xFC & 0x1F = 0x1C, bits 2
    // to 4. Applying them separately would touch the neighbours.
    if (first == last) {
        apply(first, uint8_t(head & tail));
        return;
    }
    apply(first, head);
    if (last > first + 1) std::memset(data.data() + first + 1, value ? 0xFF : 0, last - first - 1);
    apply(last, tail);
}

// Outside the storage a cell reads as clear. Bit 10 is bit 2 of byte 1.
bool BitAt(std::span<const uint8_t> data, int64_t p) {
    if (p < 0 || p >= int64_t(data.size()) * 8) return false;
    return (data[size_t(p / 8)] >> (p % 8)) & 1u;
}

// A null array becomes an empty span, so callers need only bounds checks and no test for null.
std::span<uint8_t> SpanOf(const rt::ArrayOf<uint8_t>& a) {
    if (!a) return {};
    return a.Span();
}

}  // namespace

// The product is taken in 64 bits, where two 32-bit counts cannot overflow. 65536 x 32768 is one
// cell past the int32_t limit and gives -1, as does a negative count.
int64_t HexagonGridData::StorageFor(int64_t x, int64_t y) noexcept {
    if (x < 0 || y < 0) return -1;
    const int64_t cells = x * y;
    if (cells > std::numeric_limits<int32_t>::max()) return -1;
    return Create(int32_t(cells));
}

uint8_t HexagonGridData::StoredByte(size_t i) const noexcept {
    return bytes && i < bytes.Count() ? bytes.Span()[i] : 0;
}

bool HexagonGridData::Get(int32_t x, int32_t y) const {
    // x needs its own check, since the bit index alone would run on into the next row: with xCount
    // 5, (5, 0) has the index of (0, 1).
    if (x < 0 || y < 0 || x >= xCount || y >= yCount) return false;
    return BitAt(SpanOf(bytes), int64_t(x) + int64_t(y) * xCount);
}

void HexagonGridData::Set(int32_t x, int32_t y, bool value) {
    // Only the combined index is checked here, so the caller keeps x within 0 to xCount - 1. With
    // xCount 5, (-1, 1) gives index 4, which is cell (4, 0).
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0)
        throw std::out_of_range("HexagonGridData.Set: cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is before the storage");
    const std::span<uint8_t> data = SpanOf(bytes);
    // Past the storage the write is dropped, while an index before it throws.
    if (p >= int64_t(data.size()) * 8) return;
    const uint8_t mask = uint8_t(1u << (p % 8));
    if (value)
        data[size_t(p / 8)] |= mask;
    else
        data[size_t(p / 8)] &= uint8_t(~mask);
}

namespace {
// The rows whose cells start inside `storageBytes`: counts written without
// a Reset may claim more, and walks never go past what is held.
int64_t RowsHeld(int32_t xCount, int32_t yCount, size_t storageBytes) {
    // Also guards the division below against an xCount of 0.
    if (xCount <= 0 || yCount <= 0) return 0;
    // Rounded up, so the last row may be held only in part: 2 bytes at xCount 5 give (16 + 4) / 5
    // = 4 rows, and row 3 has just bit 15.
    return std::min<int64_t>(yCount, (int64_t(storageBytes) * 8 + xCount - 1) / xCount);
}
}  // namespace

void HexagonGridData::SetRect(int32_t xMin, int32_t yMin, int32_t xSize, int32_t ySize, bool value) {
    // The sums are 64-bit, so a large xMin + xSize cannot overflow. With xMin -2, xSize 5 and
    // xCount 10 the columns are 0 to 2; a size of zero or less leaves nothing.
    const int64_t x0 = std::max<int64_t>(xMin, 0), x1 = std::min<int64_t>(int64_t(xMin) + xSize, xCount);
    const int64_t y0 = std::max<int64_t>(yMin, 0),
                  y1 = std::min<int64_t>(int64_t(yMin) + ySize,
                                         RowsHeld(xCount, yCount, SpanOf(bytes).size()));
    if (x0 >= x1 || y0 >= y1) return;
    const std::span<uint8_t> data = SpanOf(bytes);
    // One run per row, as the rows of a rectangle do not touch in the storage. FillBits cuts off a
    // last row held only in part.
    for (int64_t j = y0; j < y1; ++j) FillBits(data, j * xCount + x0, j * xCount + x1, value);
}

void HexagonGridData::SetAllTrue() {
    const std::span<uint8_t> data = SpanOf(bytes);
    // Whole bytes, so spare bits after the last cell are set as well. Get does not see them, but
    // Equals and Write work on bytes.
    std::memset(data.data(), 0xFF, data.size());
}

void HexagonGridData::SetAllFalse() {
    const std::span<uint8_t> data = SpanOf(bytes);
    std::memset(data.data(), 0, data.size());
}

void HexagonGridData::Reset(int32_t x, int32_t y) {
    // Checked first, so a throw leaves the grid unchanged.
    const int64_t length = StorageFor(x, y);
    if (length < 0)
        throw std::out_of_range("HexagonGridData.Reset: no grid of " + std::to_string(x) + " x " +
                                std::to_string(y) + " cells");
    // Holds the old array while bytes is replaced; the overlap is copied out of it below.
    const rt::ArrayOf<uint8_t> old = bytes;
    const int32_t oldX = xCount, oldY = yCount;
    bytes = rt::ArrayOf<uint8_t>::New(size_t(length));
    xCount = x;
    yCount = y;
    if (!old) return;
    const std::span<const uint8_t> from = old.Span();
    const std::span<uint8_t> to = bytes.Span();
    // Bytes can be copied as they are only if the row width is the same. The sizes are compared
    // too, because the old storage need not match its counts.
    if (oldX == x && oldY == y && from.size() == to.size()) {
        std::memcpy(to.data(), from.data(), to.size());
        return;
    }
    // Only the overlap survives: 5 x 3 to 4 x 6 keeps 4 x 3 cells. Bits are read with oldX and
    // written through Set, which uses the new xCount, so the counts had to be stored before this
    // loop.
    const int32_t w = std::min(oldX, x), h = std::min(oldY, y);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            if (BitAt(from, int64_t(i) + int64_t(j) * oldX)) Set(i, j, true);
}

void HexagonGridData::MoveX(int32_t dx) {
    if (!bytes) return;
    // Reads come from a copy, as Set overwrites cells that later ones still need.
    const std::vector<uint8_t> old(bytes.Span().begin(), bytes.Span().end());
    const int64_t rows = RowsHeld(xCount, yCount, old.size());
    // Limits the walk in a partly held last row: with xCount 5 and 16 bits, row 3 has min(5, 16 -
    // 15) = 1 cell.
    const int64_t bits = int64_t(old.size()) * 8;
    for (int64_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < std::min<int64_t>(xCount, bits - y * xCount); ++x) {
            // Each cell takes the value dx to its right, so a positive dx moves the picture
            // towards x = 0. With xCount 5 and dx 1, cell 0 takes cell 1 and cell 4 is cleared.
            // The range check keeps bits from crossing into another row.
            const int64_t sx = int64_t(x) + dx;
            Set(x, y, sx >= 0 && sx < xCount && BitAt(old, sx + int64_t(y) * xCount));
        }
}

void HexagonGridData::MoveY(int32_t dy) {
    if (!bytes) return;
    const std::vector<uint8_t> old(bytes.Span().begin(), bytes.Span().end());
    const int64_t rows = RowsHeld(xCount, yCount, old.size());
    const int64_t bits = int64_t(old.size()) * 8;
    for (int64_t y = 0; y < rows; ++y) {
        // Row y takes row y + dy: with dy -1, row 1 takes row 0 and row 0 is cleared. A source row
        // inside yCount but past the storage reads as clear through BitAt.
        const int64_t sy = int64_t(y) + dy;
        for (int32_t x = 0; x < std::min<int64_t>(xCount, bits - y * xCount); ++x)
            Set(x, y, sy >= 0 && sy < yCount && BitAt(old, x + sy * xCount));
    }
}

rt::Ref<IHexagonData> HexagonGridData::Clone() const {
    auto copy = rt::New<HexagonGridData>();
    copy->offset = offset;
    copy->xCount = xCount;
    copy->yCount = yCount;
    // The copy gets an array of its own, so editing either grid leaves the other alone; a null
    // array stays null.
    if (bytes) {
        copy->bytes = rt::ArrayOf<uint8_t>::New(bytes.Count());
        std::memcpy(copy->bytes.Span().data(), bytes.Span().data(), bytes.Count());
    }
    return copy;
}

// Null or another kind of data is unequal. offset takes no part, and a null array equals an empty
// one.
bool HexagonGridData::Equals(const IHexagonData* other) const {
    const auto* o = dynamic_cast<const HexagonGridData*>(other);
    if (!o || o->xCount != xCount || o->yCount != yCount) return false;
    const std::span<const uint8_t> a = SpanOf(bytes), b = SpanOf(o->bytes);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void HexagonGridData::Write(rt::BinaryWriter& writer) const {
    BinaryWRExtensions::Write7BitEncodedInt(writer, xCount);
    BinaryWRExtensions::Write7BitEncodedInt(writer, yCount);
    const int64_t length = StorageFor(xCount, yCount);
    // Without cells, or with counts that no grid can have, the two counts are all that is written.
    if (length <= 0) return;
    const std::span<const uint8_t> data = SpanOf(bytes);
    // The byte count follows from xCount and yCount, not from the array: extra bytes are left out
    // and missing ones written as 0. The readers size their storage from the same counts, so the
    // stream stays in step. offset is not written.
    const size_t stored = std::min<size_t>(data.size(), size_t(length));
    writer.Write(data.first(stored));
    for (size_t i = stored; i < size_t(length); ++i) writer.Write(uint8_t(0));
}

rt::Ref<HexagonGridData> HexagonGridData::ForCounts(int32_t x, int32_t y) {
    // Tested ahead of Reset so that bad counts in a stream are logged and end in a FormatError,
    // not in the out_of_range that Reset throws.
    if (StorageFor(x, y) < 0) {
        const std::string message = rt::Format("HexagonGridData.Reader: bad grid size {0} x {1}", x, y);
        engine::EngineLog::LogError(message);
        throw rt::FormatError(message);
    }
    auto grid = rt::New<HexagonGridData>();
    grid->Reset(x, y);
    return grid;
}

rt::Ref<HexagonGridData> HexagonGridData::Reader(ByteReader& reader) {
    const int32_t x = BinaryWRExtensions::Read7BitEncodedInt(reader);
    const int32_t y = BinaryWRExtensions::Read7BitEncodedInt(reader);
    rt::Ref<HexagonGridData> grid = ForCounts(x, y);
    const std::span<uint8_t> data = grid->bytes.Span();
    // Short data fills the front and leaves the other bytes as Reset made them; bytes beyond the
    // grid stay in the reader.
    const size_t n = std::min(data.size(), reader.Remaining());
    for (size_t i = 0; i < n; ++i) data[i] = reader.ReadByte();
    return grid;
}

rt::Ref<HexagonGridData> HexagonGridData::Reader(rt::BinaryReader& reader) {
    const int32_t x = BinaryWRExtensions::Read7BitEncodedInt(reader);
    const int32_t y = BinaryWRExtensions::Read7BitEncodedInt(reader);
    rt::Ref<HexagonGridData> grid = ForCounts(x, y);
    const std::span<uint8_t> data = grid->bytes.Span();
    // In bounded pieces, so a stream shorter than the grid costs no more than it holds.
    constexpr size_t kPiece = 1 << 16;
    size_t done = 0;
    while (done < data.size()) {
        const std::vector<uint8_t> piece = reader.ReadBytes(int32_t(std::min(kPiece, data.size() - done)));
        std::memcpy(data.data() + done, piece.data(), piece.size());
        // Advances by what arrived, not by what was asked for, so a short piece is followed by
        // another read.
        done += piece.size();
        // An empty piece means the stream has ended; without this stop done would no longer grow
        // and the loop would not end.
        if (piece.empty()) break;
    }
    return grid;
}

}  // namespace BF

// Makes the interface and the class known to the runtime under their "BF." names. Set is
// registered twice and needs Overload to pick the bool or the byte form. Equals goes through a
// lambda because the method takes a bare pointer while the runtime passes a reference.
DURU_REGISTER_TYPES(RegisterHexagonGridData) {
    using BF::HexagonGridData;
    using BF::IHexagonData;
    rt::Class<IHexagonData>(m, "BF.IHexagonData")
        .Interface()
        .Property("offset", &IHexagonData::GetOffset, &IHexagonData::SetOffset)
        .Property("xCount", &IHexagonData::GetXCount, &IHexagonData::SetXCount)
        .Property("yCount", &IHexagonData::GetYCount, &IHexagonData::SetYCount)
        .Method("Get", &IHexagonData::Get)
        .Method("Set", rt::Overload<int32_t, int32_t, bool>(&IHexagonData::Set))
        .Method("GetByte", &IHexagonData::GetByte)
        .Method("Set", rt::Overload<int32_t, int32_t, uint8_t>(&IHexagonData::Set))
        .Method("Reset", &IHexagonData::Reset)
        .Method("MoveX", &IHexagonData::MoveX)
        .Method("MoveY", &IHexagonData::MoveY)
        .Method("Clone", &IHexagonData::Clone)
        .Method(
            "Equals",
            +[](IHexagonData& self, rt::Ref<IHexagonData> other) { return self.Equals(other.get()); });
    // xCount, yCount and bytes are separate serialized fields, so they can be filled in without
    // Reset; this is why the methods above check the storage size and not just the counts.
    rt::Class<HexagonGridData>(m, "BF.HexagonGridData")
        .Implements<IHexagonData>()
        .Serializable()
        .Field("offset", &HexagonGridData::offset)
        .Field("xCount", &HexagonGridData::xCount)
        .Field("yCount", &HexagonGridData::yCount)
        .Field("bytes", &HexagonGridData::bytes)
        .Property("Bytes", &HexagonGridData::Bytes)
        .Method("SetRect", &HexagonGridData::SetRect)
        .Method("SetAllTrue", &HexagonGridData::SetAllTrue)
        .Method("SetAllFalse", &HexagonGridData::SetAllFalse);
}
