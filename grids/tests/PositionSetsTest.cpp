// Position sets on a growing bit layer and their two byte forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "app/host/DefaultStream.h"
#include "grids/diamond/BitPosition.h"
#include "grids/diamond/ByteBlocks.h"
#include "grids/diamond/SpaceByteBlocks.h"
#include "runtime/Collections.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace {

using BF::BitPosition;
using BF::ByteBlocks;
using BF::SpaceByteBlocks;
using Bytes = std::vector<uint8_t>;
using Cells = std::set<std::pair<int, int>>;

// Cells go in one by one through Add, so the layer grows and Count is kept as in normal use.
rt::Ref<BitPosition> SetOf(const Cells& cells) {
    auto p = rt::New<BitPosition>();
    for (auto [x, y] : cells) p->Add(x, y);
    return p;
}

// Collecting into a set drops order and repeats, so callers that care about them check the
// visiting order or Count separately.
Cells CellsOf(const BitPosition& p) {
    Cells c;
    p.ForEach([&](int32_t x, int32_t y) { c.emplace(x, y); });
    return c;
}

// Works for both block types, which share the callback form of To. A cell replayed twice would not
// show here, since the set merges it.
template <class Blocks>
Cells Replayed(const Blocks& b) {
    Cells c;
    b.To([&](int32_t x, int32_t y) { c.emplace(x, y); });
    return c;
}

zel::DefaultStream Reading(const Bytes& bytes) {
    return zel::DefaultStream::CreateReader(bytes);
}

// The examples and edge cases of the form, byte for byte, both ways.
TEST(ByteBlocksForm, KnownVectors) {
    struct Case {
        const char* name;
        Cells cells;
        Bytes bytes;
    };
    // A record is three lists, each led by its count: single cells (x, y), horizontal runs (x, y,
    // length), vertical runs (x, y, length). "mixed" reads as 1 single (5, 1), 1 horizontal run of
    // 3 from (0, 0), 1 vertical run of 2 from (7, 3). Numbers are var-ints, 7 bits to a byte, low
    // bits first: 200 becomes 0xC8, 1, that is 72 + 128. The square could be cut either way and
    // must come out as two horizontal runs.
    const Case cases[] = {
        {"mixed", {{0, 0}, {1, 0}, {2, 0}, {5, 1}, {7, 3}, {7, 4}}, {1, 5, 1, 1, 0, 0, 3, 1, 7, 3, 2}},
        {"empty", {}, {0, 0, 0}},
        {"one cell", {{3, 200}}, {1, 3, 0xC8, 1, 0, 0}},
        {"square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 2, 0, 0, 2, 0, 1, 2, 0}},
        {"column", {{4, 1}, {4, 2}, {4, 3}}, {0, 0, 1, 4, 1, 3}},
    };
    for (const Case& c : cases) {
        auto set = SetOf(c.cells);
        EXPECT_EQ(set->ToBytes(), c.bytes) << c.name;
        ByteBlocks b;
        auto s = Reading(c.bytes);
        b.Reader(s);
        EXPECT_EQ(Replayed(b), c.cells) << c.name;
        // Nothing may be left over, since the next record would start at the first unread byte.
        EXPECT_EQ(s.ReadSize(), 0) << c.name;
        auto back = rt::New<BitPosition>();
        b.To(*back);
        EXPECT_EQ(CellsOf(*back), c.cells) << c.name;
        EXPECT_EQ(back->Count(), int32_t(c.cells.size())) << c.name;
    }
}

TEST(SpaceByteBlocksForm, KnownVectors) {
    auto set = SetOf({{0, 0}, {2, 0}, {4, 0}, {1, 1}});
    // The spaced form puts the two spacings before the three lists. With a spacing of 2 the cells
    // 0, 2 and 4 of row 0 make one run of 3, and (1, 1) stays single.
    EXPECT_EQ(set->ToBytes2(2, 2), (Bytes{2, 2, 1, 1, 1, 1, 0, 0, 3, 0}));
    EXPECT_EQ(SetOf({})->ToBytes2(1, 1), (Bytes{1, 1, 0, 0, 0}));
    SpaceByteBlocks b;
    auto s = Reading({2, 2, 1, 1, 1, 1, 0, 0, 3, 0});
    b.Reader(s);
    EXPECT_EQ(b.spaceX, 2);
    EXPECT_EQ(Replayed(b), (Cells{{0, 0}, {2, 0}, {4, 0}, {1, 1}}));
    // A spacing below 1 is taken as 1 when encoding.
    EXPECT_EQ(SetOf({{0, 0}, {1, 0}})->ToBytes2(0, -3), (Bytes{1, 1, 0, 1, 0, 0, 2, 0}));
}

TEST(ByteBlocksForm, ANegativeCellTakesTenBytes) {
    // A negative number is written sign-extended to 64 bits: nine bytes of 7 bits and a tenth for
    // the last bit. Here -1 is nine 0xFF and 0x01, followed by y = 2 and two empty run lists.
    const Bytes bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0, 0};
    ByteBlocks b;
    auto s = Reading(bytes);
    b.Reader(s);
    ASSERT_EQ(b.singles.size(), 1u);
    EXPECT_EQ(b.singles[0], ByteBlocks::Position(int16_t(-1), int16_t(2)));
    zel::DefaultStream out(8);
    b.Write(out);
    EXPECT_EQ(out.GetBytes(), bytes);
}

TEST(BitPositionSet, GrowthCountAndMoves) {
    // A side that is too short grows to the larger of its double and the size needed. For x = 40,
    // 32 doubles to 64; for x = 200, double would be 128, so the side becomes exactly 201. The
    // other side keeps its length.
    BitPosition p;
    EXPECT_EQ(p.grid->size(), engine::Vector2Int(32, 32));
    p.Add(40, 3);
    EXPECT_EQ(p.grid->size(), engine::Vector2Int(64, 32));
    p.Add(200, 3);
    EXPECT_EQ(p.grid->size(), engine::Vector2Int(201, 32));
    p.Add(5, 5);
    EXPECT_EQ(p.grid->size(), engine::Vector2Int(201, 32));
    EXPECT_TRUE(p.Has(40, 3) && p.Has(200, 3) && p.Has(5, 5));
    EXPECT_EQ(p.Count(), 3);
    EXPECT_TRUE(p.isDirty);

    // Has is false while Count is 0, whatever is still set.
    BitPosition q;
    // Writing to the layer directly bypasses Add, so the count stays 0.
    q.grid->Set(1, 1, true);
    EXPECT_FALSE(q.Has(1, 1));

    BitPosition r;
    // The arguments are the start cell, the number of cells across and down, then the spacing on
    // both axes.
    r.SetRect(0, 0, 3, 1, 1, 1);
    EXPECT_EQ(r.Count(), 3);
    // With the first argument true the rectangle is turned as it moves: the row of 3 arrives as a
    // column of 3 at (10, 10).
    r.MoveRect(true, 0, 0, 3, 1, 10, 10, 1, 1);
    EXPECT_EQ(CellsOf(r), (Cells{{10, 10}, {10, 11}, {10, 12}}));
    EXPECT_EQ(r.Count(), 3);
    // The 2 x 2 counts cells, not distance: spacings of 3 and 2 give x = 1 and 4, y = 1 and 3.
    // That adds four cells to the three already set.
    r.SetRect(1, 1, 2, 2, 3, 2);
    EXPECT_EQ(r.Count(), 7);
    EXPECT_TRUE(r.Has(1, 1) && r.Has(4, 1) && r.Has(1, 3) && r.Has(4, 3) && !r.Has(2, 1));
    r.RemoveRect(1, 1, 2, 2, 3, 2);
    r.Move(10, 10, 0, 40);
    EXPECT_EQ(CellsOf(r), (Cells{{0, 40}, {10, 11}, {10, 12}}));
    // Moving to y = 40 grows the height from 32 to 64, and ClearAll below empties the layer
    // without shrinking it back.
    EXPECT_EQ(r.grid->size(), engine::Vector2Int(32, 64));
    r.ClearAll();
    EXPECT_EQ(r.Count(), 0);
    EXPECT_TRUE(CellsOf(r).empty());
    EXPECT_EQ(r.grid->size(), engine::Vector2Int(32, 64));
}

TEST(BitPositionSet, ForEachFromTheTopAndWithinATerrain) {
    auto p = SetOf({{0, 0}, {3, 0}, {1, 2}, {2, 5}});
    std::vector<std::pair<int, int>> seen;
    p->ForEach([&](int32_t x, int32_t y) { seen.emplace_back(x, y); });
    // Rows come from the highest y down, while inside a row x runs upwards.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 5}, {1, 2}, {0, 0}, {3, 0}}));
    struct Size {
        int xMin, yMin, xMax, yMax;
        // The upper bounds are exclusive. With the terrain below, (3, 0) fails on x < 3 and (2, 5)
        // on y < 5, leaving two of the four cells.
        bool Contaion(int x, int y) const { return xMin <= x && x < xMax && yMin <= y && y < yMax; }
    };
    struct Terrain {
        Size size;
    } terrain{{0, 0, 3, 5}};
    seen.clear();
    p->ForEach(&terrain, [&](int32_t x, int32_t y) { seen.emplace_back(x, y); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {0, 0}}));
    // Set adds every set cell of a layer.
    BitPosition q;
    q.Set(*p->grid);
    EXPECT_EQ(CellsOf(q), CellsOf(*p));
    EXPECT_EQ(q.Count(), 4);
}

// rect is the true bounding rectangle of the encoded cells.
TEST(ByteBlocksForm, RectIsTheBoundingRectangle) {
    ByteBlocks b;
    EXPECT_TRUE(b.rect().Equals(BF::xRectInt()));
    // Single (-3, 2), horizontal run (1, -4) of 3, vertical run (6, 0) of 2.
    auto s = Reading({1, 0x7D, 2, 1, 1, 0x7C, 3, 1, 6, 0, 2});
    b.Reader(s);
    ASSERT_EQ(b.singles.size(), 1u);
    EXPECT_EQ(b.singles[0].x, 0x7D);  // 125: a one-byte var-int is never negative
    auto neg = Reading({1,    0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 2, 1, 1, 0xFC,
                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 3,    1,    6, 0, 2});
    // Reading again replaces the earlier content; if it added to it, the cell at x = 125 would
    // stretch the rectangle.
    b.Reader(neg);
    // Width and height are the last cell minus the first, not a count of cells: x runs from -3 to
    // 6 and gives 9, y from -4 to 2 gives 6.
    EXPECT_EQ(b.rect().ToString(), BF::xRectInt(-3, -4, 9, 6).ToString());
    SpaceByteBlocks sb;
    // Spacings 3 and 2, no singles, a horizontal run of 4 from (2, 5) and a vertical run of 2 from
    // (1, 1). The rectangle must reach the run's last cell at 2 + 3 * 3 = 11.
    auto sp = Reading({3, 2, 0, 1, 2, 5, 4, 1, 1, 1, 2});
    sb.Reader(sp);
    EXPECT_EQ(Replayed(sb), (Cells{{2, 5}, {5, 5}, {8, 5}, {11, 5}, {1, 1}, {1, 3}}));
    EXPECT_EQ(sb.rect().ToString(), BF::xRectInt(1, 1, 10, 4).ToString());
}

TEST(ByteBlocksForm, SeveralSetsAreRecordsBackToBack) {
    auto a = SetOf({{0, 0}, {1, 0}});
    auto b = SetOf({{3, 200}});
    const Bytes one = a->ToBytes(), two = b->ToBytes();
    const std::vector<rt::Ref<BitPosition>> sets{a, b};
    // Records need no separator or total, because the counts inside each one tell the reader where
    // it ends.
    Bytes both = BitPosition::ToBytes(sets);
    Bytes joined = one;
    joined.insert(joined.end(), two.begin(), two.end());
    EXPECT_EQ(both, joined);
    auto s = Reading(both);
    ByteBlocks r;
    r.Reader(s);
    EXPECT_EQ(Replayed(r), (Cells{{0, 0}, {1, 0}}));
    // The stream stands at the second record now, and the same object drops the first set's cells
    // when it reads on.
    r.Reader(s);
    EXPECT_EQ(Replayed(r), (Cells{{3, 200}}));
    EXPECT_EQ(s.ReadSize(), 0);
    // A null set writes an empty record.
    const std::vector<rt::Ref<BitPosition>> withNull{a, nullptr};
    Bytes tail = BitPosition::ToBytes(withNull);
    EXPECT_EQ(Bytes(tail.end() - 3, tail.end()), (Bytes{0, 0, 0}));

    // Each set is encoded with its own spacing, which its record carries, so the reader is told
    // nothing.
    const Bytes pair = BitPosition::ToBytes2(2, 2, *SetOf({{0, 0}, {2, 0}}), 1, 1, *b);
    auto ps = Reading(pair);
    SpaceByteBlocks sb;
    sb.Reader(ps);
    EXPECT_EQ(Replayed(sb), (Cells{{0, 0}, {2, 0}}));
    sb.Reader(ps);
    EXPECT_EQ(sb.spaceX, 1);
    EXPECT_EQ(Replayed(sb), (Cells{{3, 200}}));
}

// Random sets of runs, lines, blocks and lone cells read back to the same cells.
TEST(PositionForms, RandomSetsRoundTrip) {
    // The fixed seed, with plain remainders instead of library distributions, gives the same sets
    // on every run, so a reported round can be repeated.
    std::mt19937 rng(4503);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 70);
        Cells cells;
        const int shapes = int(rng() % 25);
        for (int i = 0; i < shapes; ++i) {
            const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
            const int kind = int(rng() % 4), len = 1 + int(rng() % 12), step = 1 + int(rng() % 3);
            for (int k = 0; k < len; ++k) {
                // Kind 0 is a horizontal line and kind 1 a vertical one, both with gaps of step;
                // kind 2 is a lone cell; kind 3 fills a block three cells wide, row by row.
                const int cx = kind == 0 ? x + k * step : kind == 3 ? x + k % 3 : x;
                const int cy = kind == 1 ? y + k * step : kind == 3 ? y + k / 3 : y;
                if (cx < w && cy < h) cells.emplace(cx, cy);
                if (kind == 2) break;
            }
        }
        auto set = SetOf(cells);
        {
            auto s = Reading(set->ToBytes());
            ByteBlocks b;
            b.Reader(s);
            ASSERT_EQ(Replayed(b), cells) << "round " << round;
            // Horizontal runs never share a row with a vertical run's cells.
            for (const auto& v : b.yblocks)
                for (const auto& x : b.xblocks)
                    ASSERT_FALSE(x.position.y >= v.position.y && x.position.y < v.position.y + v.size &&
                                 v.position.x >= x.position.x && v.position.x < x.position.x + x.size);
            // This layer has a fixed size, but w x h holds every cell, as those beyond it were
            // dropped above.
            auto layer = rt::New<BF::DimaondGridData::Grid>(w, h);
            b.To(*layer);
            BitPosition fromLayer;
            fromLayer.Set(*layer);
            ASSERT_EQ(CellsOf(fromLayer), cells);
        }
        for (auto [sx, sy] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}}) {
            auto s = Reading(set->ToBytes2(sx, sy));
            SpaceByteBlocks b;
            b.Reader(s);
            ASSERT_EQ(Replayed(b), cells) << "round " << round << " spacing " << sx << "," << sy;
            // A run of one must be stored as a single, whatever the spacing.
            for (const auto& x : b.xblocks) ASSERT_GE(x.size, 2);
            for (const auto& y : b.yblocks) ASSERT_GE(y.size, 2);
            BitPosition back;
            b.To(back);
            ASSERT_EQ(CellsOf(back), cells);
            ASSERT_EQ(back.Count(), int32_t(cells.size()));
        }
    }
}

// Damaged bytes: the error of the stream or the form, the cells read so far kept.
TEST(PositionForms, DamagedBytesRaiseAndKeepWhatWasRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t singles, xblocks;
        bool format;  // a format error of the form, else the stream's
    };
    // Singles and horizontal runs finished before the damage must remain. In "run of 0" the single
    // and the first run stay and the second run raises. "huge count" announces 2147483647 cells
    // and must still deliver the one that is there. In "run past 16 bits" x is 32766, so a run of
    // 3 would end at 32768, one past the largest 16-bit value.
    const Case cases[] = {
        {"cut inside a single", {2, 1, 1, 4}, 1, 0, false},
        {"count past the bytes", {0x7F, 1, 2}, 1, 0, false},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 3, 3}, 1, 0, false},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0, 0, true},
        {"run of 0", {1, 1, 1, 2, 0, 0, 3, 5, 5, 0}, 1, 1, true},
        {"negative run",
         {0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         0,
         0,
         true},
        {"run past 16 bits", {0, 1, 0xFE, 0xFF, 0x01, 0, 3}, 0, 0, true},
        {"varint of eleven bytes",
         {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         0,
         0,
         false},
    };
    for (const Case& c : cases) {
        ByteBlocks b;
        auto s = Reading(c.bytes);
        if (c.format)
            EXPECT_THROW(b.Reader(s), rt::FormatError) << c.name;
        else
            EXPECT_ANY_THROW(b.Reader(s)) << c.name;
        EXPECT_EQ(b.singles.size(), c.singles) << c.name;
        EXPECT_EQ(b.xblocks.size(), c.xblocks) << c.name;
    }
    // A truncated record is the stream's error, not ours.
    ByteBlocks b;
    auto cut = Reading({1, 3});
    EXPECT_THROW(b.Reader(cut), std::out_of_range);
    SpaceByteBlocks sb;
    // A spacing of 0 is refused on reading, although the encoder takes it as 1.
    auto zero = Reading({0, 1, 0, 0, 0});
    EXPECT_THROW(sb.Reader(zero), rt::FormatError);
    // The run starts at x = 32752 with spacing 4, so its fifth cell lies at 32752 + 4 * 4 = 32768.
    // The limit applies to the spaced position, not to start plus length.
    auto wide = Reading({4, 1, 0, 1, 0xF0, 0xFF, 0x01, 0, 5, 0});
    EXPECT_THROW(sb.Reader(wide), rt::FormatError);
}

// A replay grows the set as adding its cells one by one does, whatever the spacing.
TEST(PositionForms, ReplayGrowsTheSetLikeSingleAdds) {
    struct Case {
        Bytes bytes;
        engine::Vector2Int size;
    };
    // In the second case the first three bytes are a spacing of 40000, which a run of one cell
    // never uses.
    const Case cases[] = {
        // Horizontal run (30, 0) of 3 with spacing 20: 32 fits 30, 50 gives 64, 70 gives 128.
        {{20, 1, 0, 1, 30, 0, 3, 0}, {128, 32}},
        // One cell with a spacing far past every grid: only the cell counts.
        {{0xC0, 0xB8, 0x02, 1, 0, 1, 5, 5, 1, 1, 6, 7, 1}, {32, 32}},
        // Vertical run (2, 10) of 4 with spacing 9: 37 gives 64.
        {{1, 9, 0, 0, 1, 2, 10, 4}, {32, 64}},
    };
    for (const Case& c : cases) {
        SpaceByteBlocks b;
        auto s = Reading(c.bytes);
        b.Reader(s);
        BitPosition replayed, added;
        b.To(replayed);
        b.To([&](int32_t x, int32_t y) { added.Add(x, y); });
        // Growth must pass through the cells in turn. In the first case, jumping from 32 straight
        // to x = 70 would give 71, while stepping over x = 50 gives 64 and then 128.
        EXPECT_EQ(replayed.grid->size(), c.size);
        EXPECT_EQ(added.grid->size(), c.size);
        EXPECT_EQ(CellsOf(replayed), CellsOf(added));
        EXPECT_EQ(replayed.Count(), added.Count());
    }
}

TEST(PositionForms, NegativeCellsAreSkippedWithOneErrorLine) {
    testsupport::LogCapture log;
    ByteBlocks b;
    // Singles (-1, 2) and (1, 1), horizontal run (-2, 3) of 4, vertical run (5, -1) of 3.
    const Bytes minus1{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    const Bytes minus2{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // The pieces are joined around the ten-byte negatives: each short insert finishes the cell or
    // run begun before it and carries on to the next negative number.
    Bytes bytes{2};
    bytes.insert(bytes.end(), minus1.begin(), minus1.end());
    bytes.insert(bytes.end(), {2, 1, 1, 1});
    bytes.insert(bytes.end(), minus2.begin(), minus2.end());
    bytes.insert(bytes.end(), {3, 4, 1, 5});
    bytes.insert(bytes.end(), minus1.begin(), minus1.end());
    bytes.push_back(3);
    auto s = Reading(bytes);
    b.Reader(s);
    BitPosition p;
    b.To(p);
    EXPECT_EQ(CellsOf(p), (Cells{{1, 1}, {0, 3}, {1, 3}, {5, 0}, {5, 1}}));
    EXPECT_EQ(p.Count(), 5);
    EXPECT_EQ(log.Errors(), 1u);
    // The four are (-1, 2), the run's cells at x = -2 and -1, and (5, -1). The rest of both runs
    // is still set.
    EXPECT_EQ(log.Errors("4 cells with a negative coordinate"), 1u);

    // Into a layer: nothing outside it is set, one error line.
    log.Clear();
    auto layer = rt::New<BF::DimaondGridData::Grid>(2, 2);
    b.To(*layer);
    // Of the nine cells only (1, 1) fits. In a layer 2 wide it is bit 1 + 1 * 2 = 3, hence 0x08,
    // and the other eight are reported together.
    EXPECT_EQ(layer->bytes, (Bytes{0x08}));
    EXPECT_EQ(log.Errors(), 1u);
    EXPECT_EQ(log.Errors("8 cells outside the layer of 2 x 2"), 1u);

    // Adding a negative cell directly changes nothing.
    log.Clear();
    BitPosition q;
    q.Add(-1, 3);
    q.SetRect(-1, 0, 3, 1, 1, 1);
    EXPECT_EQ(CellsOf(q), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(q.Count(), 2);
    // One line for each of the two calls; the rectangle loses only its cell at x = -1.
    EXPECT_EQ(log.Errors(), 2u);
}

TEST(PositionForms, HotCodeReachesTheSetsByName) {
    auto& reg = rt::Registry::Instance();
    const rt::Type* t = reg.FindType("BF.BitPosition");
    ASSERT_NE(t, nullptr);
    for (const char* name :
         {"BF.ByteBlocks", "BF.SpaceByteBlocks", "BF.ByteBlocks+Position", "BF.ByteBlocks+Block",
          "BF.SpaceByteBlocks+Position", "BF.SpaceByteBlocks+Block"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    rt::Object set = t->CreateInstance();
    t->GetMethod("Add")->Call(set, int32_t(3), int32_t(200));
    EXPECT_EQ(t->GetProperty("Count")->GetValue(set).As<int32_t>(), 1);
    const rt::MethodInfo* toBytes = nullptr;
    // The name ToBytes is shared with a static overload for several sets, so the instance one has
    // to be picked out of the list.
    for (const rt::MethodInfo* m : t->GetMethods("ToBytes"))
        if (!m->IsStatic()) toBytes = m;
    ASSERT_NE(toBytes, nullptr);
    auto bytes = toBytes->Call(set).As<rt::ArrayOf<uint8_t>>();
    ASSERT_EQ(bytes.Count(), 6u);
    // The record is 1, 3, 0xC8, 1, 0, 0, so index 2 holds the low byte of y = 200.
    EXPECT_EQ(bytes[2], 0xC8);
    // The encoders' bounding rectangle reads by name.
    const rt::Type* blocks = reg.FindType("BF.ByteBlocks");
    rt::Object b = blocks->CreateInstance();
    blocks->GetMethod("Init")->Call(b, t->GetField("grid")->GetValue(set));
    const auto r = blocks->GetProperty("rect")->GetValue(b).As<BF::xRectInt>();
    // A lone cell has a rectangle of size 0 x 0, as first and last cell coincide.
    EXPECT_EQ(r.ToString(), BF::xRectInt(3, 200, 0, 0).ToString());
}

}  // namespace

namespace {

// A set whose layer was taken away raises the runtime's error, not a crash.
TEST(BitPositionLayer, ASetWithoutItsLayerRaises) {
    BF::BitPosition p(4, 4);
    p.grid = nullptr;
    // Add must raise before it counts the cell, because the next check relies on Count still being
    // 0.
    EXPECT_THROW(p.Add(1, 1), rt::NullReferenceException);
    EXPECT_FALSE(p.Has(1, 1));  // Count 0 answers before the layer is read
}

}  // namespace
