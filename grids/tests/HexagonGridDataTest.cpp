// Hexagon grid data: cells, resizing and shifting, and the byte form read
// from well-formed and damaged bytes.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/util/ByteStream.h"
#include "engine/log/EngineLog.h"
#include "grids/hexagon/HexagonGridData.h"
#include "runtime/Registry.h"

namespace {

using BF::HexagonGridData;
using BF::IHexagonData;
using Bytes = std::vector<uint8_t>;

// Makes a grid of x by y cells. Reset allocates one bit per cell, rounded up to whole bytes, and
// the tests count on a new grid having a zero offset and clear cells.
rt::Ref<HexagonGridData> Grid(int32_t x, int32_t y) {
    auto g = rt::New<HexagonGridData>();
    g->Reset(x, y);
    return g;
}

Bytes Written(const HexagonGridData& g) {
    BF::ByteWriter w;
    g.Write(w);
    return w.bytes;
}

// Uses the Write overload for a runtime stream, so tests can require the same bytes from it as
// from the ByteWriter overload behind Written.
Bytes WrittenToStream(const HexagonGridData& g) {
    rt::MemoryStream stream;
    rt::BinaryWriter w(stream);
    g.Write(w);
    return stream.ToArray();
}

// Clone returns the interface type, and the cast back holds because a HexagonGridData clones to
// its own type. The Ref from Clone lives to the end of the full expression, so the pointer stays
// valid while the new Ref is built.
rt::Ref<HexagonGridData> Copy(const rt::Ref<HexagonGridData>& g) {
    return rt::Ref<HexagonGridData>(static_cast<HexagonGridData*>(g->Clone().get()));
}

rt::Ref<HexagonGridData> Read(const Bytes& bytes) {
    BF::ByteReader r(bytes);
    return HexagonGridData::Reader(r);
}

rt::Ref<HexagonGridData> ReadFromStream(const Bytes& bytes) {
    rt::MemoryStream stream{std::span<const uint8_t>(bytes)};
    rt::BinaryReader r(stream);
    return HexagonGridData::Reader(r);
}

// Error lines of the engine log while it lives.
struct ErrorLines {
    std::vector<std::string> lines;
    engine::EngineLog::Token token;
    ErrorLines() {
        token = engine::EngineLog::Subscribe(
            [this](const std::string& text, const std::string&, engine::LogType t) {
                if (t == engine::LogType::Error) lines.push_back(text);
            });
    }
    // Without this the log would keep calling a lambda that pushes into a destroyed vector.
    ~ErrorLines() { engine::EngineLog::Unsubscribe(token); }
};

TEST(HexagonGridData, ByteFormExamples) {
    auto g = Grid(3, 2);
    g->Set(0, 0, true);
    g->Set(2, 1, true);
    g->offset = {5, 6};
    // Two varint counts come first, then the cells, lowest bit first, at index y * xCount + x.
    // Cell (0, 0) is bit 0 and (2, 1) is bit 1 * 3 + 2 = 5, giving 0x01 | 0x20 = 0x21. The offset
    // is not written, so a grid read back has offset (0, 0).
    EXPECT_EQ(Written(*g), (Bytes{0x03, 0x02, 0x21}));
    EXPECT_EQ(WrittenToStream(*g), (Bytes{0x03, 0x02, 0x21}));
    for (auto read : {&Read, &ReadFromStream}) {
        const rt::Ref<HexagonGridData> back = read({0x03, 0x02, 0x21});
        EXPECT_EQ(back->xCount, 3);
        EXPECT_EQ(back->yCount, 2);
        EXPECT_EQ(back->offset, engine::Vector2(0, 0));
        EXPECT_TRUE(back->Equals(g.get()));
        EXPECT_TRUE(back->Get(0, 0));
        EXPECT_TRUE(back->Get(2, 1));
        EXPECT_FALSE(back->Get(1, 0));
    }

    const Bytes wide = Written(*Grid(200, 1));
    // 200 needs two varint bytes: the low seven bits, 72, with the continuation bit give 0xC8,
    // then 0x01. The row count takes one byte and 200 cells take 25.
    ASSERT_EQ(wide.size(), 2u + 1 + 25);
    EXPECT_EQ(wide[0], 0xC8);
    EXPECT_EQ(wide[1], 0x01);
    EXPECT_EQ(wide[2], 0x01);
    EXPECT_EQ(Written(HexagonGridData()), (Bytes{0, 0}));
    EXPECT_EQ(Read({0, 0})->bytes.Count(), 0u);

    // Spare bits of the last byte are written as they are.
    auto all = Grid(3, 1);
    all->SetAllTrue();
    EXPECT_EQ(Written(*all), (Bytes{3, 1, 0xFF}));
}

TEST(HexagonGridData, RoundTripsOfRandomGrids) {
    std::mt19937 rng(241);
    for (int n = 0; n < 60; ++n) {
        // Either count can be 0, so grids without cells may go through the round trip too.
        auto g = Grid(int32_t(rng() % 40), int32_t(rng() % 40));
        for (int32_t y = 0; y < g->yCount; ++y)
            for (int32_t x = 0; x < g->xCount; ++x) g->Set(x, y, rng() % 3 == 0);
        const Bytes bytes = Written(*g);
        EXPECT_EQ(WrittenToStream(*g), bytes);
        EXPECT_TRUE(Read(bytes)->Equals(g.get()));
        EXPECT_TRUE(ReadFromStream(bytes)->Equals(g.get()));
    }
}

TEST(HexagonGridData, CellsOutsideAndPastTheCounts) {
    auto g = Grid(4, 3);
    // Get checks x and y against the counts, while Set checks only the resulting bit index. That
    // is why (4, 0) reads as false here and yet can be written below.
    EXPECT_FALSE(g->Get(-1, 0));
    EXPECT_FALSE(g->Get(4, 0));
    EXPECT_FALSE(g->Get(0, 3));
    // Index 0 * 4 + 4 = 4 is the same bit as (0, 1).
    g->Set(4, 0, true);  // a column past xCount lands in the next row
    EXPECT_TRUE(g->Get(0, 1));
    EXPECT_EQ(g->GetByte(0, 1), 1);
    g->Set(0, 1, uint8_t(0));
    EXPECT_EQ(g->GetByte(0, 1), 0);
    // Any nonzero byte sets the cell; the value 7 itself is not kept, as a cell has one bit.
    g->Set(1, 2, uint8_t(7));
    EXPECT_TRUE(g->Get(1, 2));
    // Index 4 * 4 + 0 = 16, while 12 cells take two bytes, which hold bits 0 to 15.
    g->Set(0, 4, true);  // past the storage: ignored
    EXPECT_EQ(g->bytes.Count(), 2u);
    EXPECT_THROW(g->Set(-1, 0, true), std::out_of_range);
    EXPECT_THROW(g->Set(0, -1, true), std::out_of_range);

    // Counts written without a Reset keep the old storage: nothing outside it is touched.
    auto s = Grid(2, 2);
    s->SetAllTrue();
    s->xCount = 100;
    s->yCount = 100;
    // Four cells take one byte, and SetAllTrue filled all eight bits. With the larger counts, bit
    // 7 becomes the visible cell (7, 0), while (99, 99) is bit 9999, outside the storage.
    EXPECT_TRUE(s->Get(7, 0));
    EXPECT_FALSE(s->Get(99, 99));
    s->Set(99, 99, true);
    s->SetRect(0, 0, 100, 100, true);
    EXPECT_EQ(s->bytes.Count(), 1u);
    const Bytes padded = Written(*s);  // the counts' full storage length, the rest as 0
    ASSERT_EQ(padded.size(), 2u + 1250);
    EXPECT_EQ(padded[2], 0xFF);
    EXPECT_EQ(padded[3], 0);
    // Walks stop at the storage, however large the written counts.
    s->xCount = 100000;
    s->yCount = 100000;
    s->MoveX(1);
    s->MoveY(1);
    s->SetRect(0, 0, 100000, 100000, false);
    EXPECT_EQ(s->bytes.Count(), 1u);
    EXPECT_FALSE(s->Get(0, 0));

    // A default grid has no storage at all, and Set and MoveX must leave it that way instead of
    // allocating.
    HexagonGridData empty;
    EXPECT_FALSE(empty.Get(0, 0));
    empty.Set(0, 0, true);
    empty.MoveX(1);
    EXPECT_FALSE(empty.bytes);
}

TEST(HexagonGridData, ResetKeepsTheCellsBothSizesHave) {
    auto g = Grid(10, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) g->Set(x, y, (x * 7 + y * 3) % 4 == 0);
    auto grown = Copy(g);
    grown->Reset(12, 12);
    auto shrunk = Copy(g);
    shrunk->Reset(5, 5);
    // 144 cells take 18 bytes and 25 cells take 4, rounded up. A new width changes each cell's bit
    // index, so Reset must move cells by coordinate: (0, 1) goes from bit 10 to bit 12 in the
    // grown grid.
    EXPECT_EQ(grown->bytes.Count(), 18u);
    EXPECT_EQ(shrunk->bytes.Count(), 4u);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // For x or y of 10 and up, g itself reads false, so this also checks that the added
            // cells are clear.
            EXPECT_EQ(grown->Get(x, y), g->Get(x, y)) << x << "," << y;
            EXPECT_EQ(shrunk->Get(x, y), x < 5 && y < 5 && g->Get(x, y)) << x << "," << y;
        }
    // Same size: the storage is copied whole, spare bits included.
    auto full = Grid(3, 1);
    full->SetAllTrue();
    full->Reset(3, 1);
    EXPECT_EQ(full->bytes.Span()[0], 0xFF);

    // Sizes no grid can have raise and change nothing.
    EXPECT_THROW(g->Reset(-1, 3), std::out_of_range);
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic and pass for an empty
    // grid.
    EXPECT_THROW(g->Reset(65536, 65536), std::out_of_range);
    EXPECT_EQ(g->xCount, 10);
    EXPECT_EQ(g->bytes.Count(), 13u);
    // Create turns a cell count into a byte count, rounding up: 8 cells fit one byte, 9 need two.
    EXPECT_EQ(HexagonGridData::Create(0), 0);
    EXPECT_EQ(HexagonGridData::Create(8), 1);
    EXPECT_EQ(HexagonGridData::Create(9), 2);
}

std::vector<int> Row(const HexagonGridData& g, int32_t y) {
    std::vector<int> out;
    for (int32_t x = 0; x < g.xCount; ++x) out.push_back(g.Get(x, y));
    return out;
}

TEST(HexagonGridData, MoveShiftsWithClearCellsFromOutside) {
    auto g = Grid(3, 2);
    g->Set(0, 0, true);
    g->Set(2, 0, true);
    g->Set(1, 1, true);
    auto left = Copy(g);
    // A positive shift takes each cell from x + 1, so row 0 goes from 1, 0, 1 to 0, 1, 0. MoveY
    // follows the same rule with y + 1.
    left->MoveX(1);
    EXPECT_EQ(Row(*left, 0), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Row(*left, 1), (std::vector<int>{1, 0, 0}));
    auto right = Copy(g);
    right->MoveX(-1);
    EXPECT_EQ(Row(*right, 0), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Row(*right, 1), (std::vector<int>{0, 0, 1}));
    auto down = Copy(g);
    down->MoveY(1);
    EXPECT_EQ(Row(*down, 0), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Row(*down, 1), (std::vector<int>{0, 0, 0}));
    auto up = Copy(g);
    up->MoveY(-1);
    EXPECT_EQ(Row(*up, 1), (std::vector<int>{1, 0, 1}));
    auto gone = Copy(g);
    // INT32_MIN has no positive counterpart in 32 bits, so a shift that negates its argument would
    // overflow. A shift wider than the grid clears it.
    gone->MoveX(INT32_MIN);
    EXPECT_EQ(Row(*gone, 0), (std::vector<int>{0, 0, 0}));
}

// Another implementation of the interface, for Equals.
class OtherData final : public IHexagonData {
public:
    engine::Vector2 GetOffset() const override { return {}; }
    void SetOffset(engine::Vector2) override {}
    int32_t GetXCount() const override { return 3; }
    void SetXCount(int32_t) override {}
    int32_t GetYCount() const override { return 2; }
    void SetYCount(int32_t) override {}
    bool Get(int32_t, int32_t) const override { return false; }
    void Set(int32_t, int32_t, bool) override {}
    uint8_t GetByte(int32_t, int32_t) const override { return 0; }
    void Set(int32_t, int32_t, uint8_t) override {}
    void Reset(int32_t, int32_t) override {}
    void MoveX(int32_t) override {}
    void MoveY(int32_t) override {}
    rt::Ref<IHexagonData> Clone() const override { return rt::MakeRef<OtherData>(); }
    bool Equals(const IHexagonData*) const override { return false; }
};

TEST(HexagonGridData, EqualsAndClone) {
    auto a = Grid(3, 2), b = Grid(3, 2);
    a->Set(1, 1, true);
    b->Set(1, 1, true);
    a->offset = {1, 2};
    b->offset = {-4, 9};
    // The offsets differ on purpose: Equals compares counts and cells only, while Clone carries
    // the offset over.
    EXPECT_TRUE(a->Equals(b.get()));
    b->Set(0, 0, true);
    EXPECT_FALSE(a->Equals(b.get()));
    EXPECT_FALSE(a->Equals(Grid(2, 3).get()));  // same storage, other counts
    OtherData other;
    EXPECT_FALSE(Grid(3, 2)->Equals(&other));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(HexagonGridData().Equals(rt::New<HexagonGridData>().get()));

    auto copy = Copy(a);
    EXPECT_EQ(copy->offset, engine::Vector2(1, 2));
    EXPECT_TRUE(copy->Equals(a.get()));
    copy->Set(2, 0, true);
    EXPECT_FALSE(a->Get(2, 0));  // a deep copy
}

// Keeps a plain array, one char per cell, as the model and applies each rectangle to it cell by
// cell. Odd rounds start with all cells set, so clearing is tested as well as setting.
TEST(HexagonGridData, SetRectMatchesCellByCell) {
    std::mt19937 rng(4241);
    for (int n = 0; n < 300; ++n) {
        const int32_t w = 1 + int32_t(rng() % 37), h = 1 + int32_t(rng() % 9);
        auto g = Grid(w, h);
        std::vector<char> want(size_t(w * h));
        if (n % 2) {
            g->SetAllTrue();
            std::fill(want.begin(), want.end(), 1);
        }
        for (int k = 0; k < 4; ++k) {
            // Origins start up to 5 columns or 3 rows before the grid and can lie past its far
            // edges. Sizes go down to -1, and a size of 0 or less must change nothing.
            const int32_t x0 = int32_t(rng() % (w + 10)) - 5, y0 = int32_t(rng() % (h + 6)) - 3;
            const int32_t xs = int32_t(rng() % (w + 4)) - 1, ys = int32_t(rng() % (h + 4)) - 1;
            const bool v = rng() % 2;
            g->SetRect(x0, y0, xs, ys, v);
            for (int32_t y = std::max(y0, 0); y < std::min(y0 + ys, h); ++y)
                for (int32_t x = std::max(x0, 0); x < std::min(x0 + xs, w); ++x) want[size_t(y * w + x)] = v;
        }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(g->Get(x, y), bool(want[size_t(y * w + x)])) << n;
        // Spare bits of the last byte keep what SetAllTrue gave them.
        if ((w * h) % 8) {
            // Get cannot reach these bits, so the raw byte is checked. With 11 cells, 3 bits of
            // the last byte are used and the other 5 must read 0xFF >> 3 = 0x1F in odd rounds, or
            // 0 in even ones.
            const uint8_t last = g->bytes.Span().back();
            EXPECT_EQ(last >> ((w * h) % 8), n % 2 ? 0xFF >> ((w * h) % 8) : 0) << n;
        }
    }
    auto g = Grid(3, 3);
    g->SetAllTrue();
    g->SetAllFalse();
    EXPECT_EQ(g->bytes.Span()[1], 0);
}

TEST(HexagonGridData, DamagedBytesGiveAnErrorAndNoGrid) {
    for (auto read : {&Read, &ReadFromStream}) {
        {
            // The inner block ends the subscription before the later reads, so only the three
            // rejected headers are counted.
            ErrorLines log;
            // -1 columns (5 bytes), 1 row.
            EXPECT_THROW(read({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}), rt::FormatError);
            // 1 column, -2 rows.
            EXPECT_THROW(read({0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F}), rt::FormatError);
            // 65536 x 32768 cells: one more than 2^31 - 1.
            EXPECT_THROW(read({0x80, 0x80, 0x04, 0x80, 0x80, 0x02}), rt::FormatError);
            ASSERT_EQ(log.lines.size(), 3u);
            EXPECT_NE(log.lines[2].find("65536 x 32768"), std::string::npos) << log.lines[2];
        }
        // A sixth varint byte.
        try {
            // Five bytes already cover 32 bits, so a fifth byte with its continuation bit still
            // set is refused. Both readers must give the same message.
            read({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x01});
            ADD_FAILURE() << "no error";
        } catch (const rt::FormatError& e) {
            EXPECT_STREQ(e.what(), "Format_Bad7BitInt32");
        }
        // Counts cut short: the stream's end.
        EXPECT_ANY_THROW(read({0x03}));
        EXPECT_ANY_THROW(read({0x83}));
        // Cell bytes cut short stay clear; extra bytes are left unread.
        const rt::Ref<HexagonGridData> part = read({0x10, 0x02, 0xFF});
        // 16 * 2 = 32 cells need 4 bytes though only one was given: bits 0 to 7 come from it, and
        // bit 8 onward is clear.
        ASSERT_EQ(part->bytes.Count(), 4u);
        EXPECT_TRUE(part->Get(7, 0));
        EXPECT_FALSE(part->Get(8, 0));
        EXPECT_EQ(read({0x02, 0x01, 0x03, 0xAA})->bytes.Count(), 1u);
    }
    // The end of the stream is the stream's own error.
    EXPECT_THROW(Read({0x03}), BF::EndOfStreamError);
    EXPECT_THROW(ReadFromStream({0x03}), rt::EndOfStreamException);
    // A 65535 x 2 grid from five bytes: its whole storage, the one byte given, the rest clear.
    const rt::Ref<HexagonGridData> big = Read({0xFF, 0xFF, 0x03, 0x02, 0xAB});
    // 127 + 127 * 128 + 3 * 16384 = 65535 columns; times 2 rows that is 131070 bits, rounded up to
    // 16384 bytes.
    EXPECT_EQ(big->bytes.Count(), 16384u);
    EXPECT_EQ(big->bytes.Span()[0], 0xAB);
    EXPECT_EQ(big->bytes.Span()[1], 0);
}

TEST(HexagonGridData, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    const rt::Type* type = reg.FindType("BF.HexagonGridData");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(reg.FindType("BF.IHexagonData"), nullptr);
    for (const char* field : {"offset", "xCount", "yCount", "bytes"})
        EXPECT_NE(type->GetField(field), nullptr) << field;
    auto g = Grid(3, 2);
    const rt::Object boxed{g};
    const rt::Type* iface = reg.FindType("BF.IHexagonData");
    EXPECT_NE(iface->GetMethod("MoveX"), nullptr);
    ASSERT_NE(iface->GetProperty("xCount"), nullptr);
    ASSERT_NE(iface->GetMethod("Get"), nullptr);
    g->Set(2, 1, true);
    // The method is looked up on the interface but called on a boxed HexagonGridData, so the call
    // must reach the concrete grid's cell.
    EXPECT_TRUE(iface->GetMethod("Get")->Call(boxed, 2, 1).As<bool>());
}

}  // namespace
