// Bit and byte cell layers, the grid data that holds them, ByteMask's runs
// and the occupancy grid.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "grids/diamond/ByteArray.h"
#include "grids/diamond/ByteMask.h"
#include "grids/diamond/DDByteData.h"
#include "grids/diamond/DimaondGridData.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace {

using BF::ByteMask;
using BitGrid = BF::DimaondGridData::Grid;
using ByteGrid = BF::DDByteData::Grid;

// The per-cell model of a bit layer: one bool per storage bit (spare bits
// included), written and tested one cell at a time.
struct NaiveBits {
    int w = 0, h = 0;
    std::vector<bool> bits;
    // Storage is rounded up to whole bytes, so a 3 by 3 layer's 9 cells take (9 + 7) / 8 * 8 = 16
    // bits, 7 of them spare.
    NaiveBits(int w_, int h_) : w(w_), h(h_), bits(size_t((w_ * h_ + 7) / 8 * 8)) {}
    bool at(int x, int y) const { return bits[size_t(x + y * w)]; }
    // The rectangle is clipped to the layer before the loops, so a part outside is dropped and a
    // zero or negative size writes nothing.
    void FillRect(int x, int y, int rw, int rh, bool v) {
        for (int cy = std::max(y, 0); cy < std::min(y + rh, h); ++cy)
            for (int cx = std::max(x, 0); cx < std::min(x + rw, w); ++cx) bits[size_t(cx + cy * w)] = v;
    }
    // Unlike FillRect this doesn't clip: a rectangle reaching outside fails whatever its inner
    // cells hold. An empty one within the bounds runs no loop and passes for both values of v.
    bool All(int x, int y, int rw, int rh, bool v) const {
        if (x < 0 || y < 0 || x + rw > w || y + rh > h) return false;
        for (int cy = y; cy < y + rh; ++cy)
            for (int cx = x; cx < x + rw; ++cx)
                if (at(cx, cy) != v) return false;
        return true;
    }
    // One single-cell write: the storage bit p, ignored outside the storage.
    void SetCell(int x, int y, bool v) {
        // Only the storage position is checked, not x against the row length, so a write past a
        // row's end lands in the next row: with w = 37, (38, 0) gives p = 38, which is cell (1,
        // 1).
        const long p = long(x) + long(y) * w;
        if (p >= 0 && p < long(bits.size())) bits[size_t(p)] = v;
    }
    // Packs the lowest bit first, so position 9 becomes value 2 in byte 1. Spare bits are packed
    // too, which lets a comparison with a layer's bytes catch stray writes there.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(bits.size() / 8);
        for (size_t p = 0; p < bits.size(); ++p)
            if (bits[p]) out[p / 8] |= uint8_t(1u << (p % 8));
        return out;
    }
};

rt::Ref<BitGrid> Bits(int w, int h) {
    return rt::New<BitGrid>(w, h);
}
rt::Ref<ByteGrid> ByteCells(int w, int h) {
    return rt::New<ByteGrid>(w, h);
}

// Records the visits in the order ForEach makes them and doesn't sort, so comparing the result
// also checks the order.
std::vector<std::tuple<int, int, bool>> Visits(const BF::IDiamondGrid& g) {
    std::vector<std::tuple<int, int, bool>> v;
    g.ForEach([&](int32_t x, int32_t y, bool set) { v.emplace_back(x, y, set); });
    return v;
}

TEST(ByteMask, TablesHoldTheRunMasksAndTheirComplements) {
    EXPECT_EQ(ByteMask::mask1, (ByteMask::Row{1, 2, 4, 8, 16, 32, 64, 128}));
    EXPECT_EQ(ByteMask::mask8[0], 255);
    EXPECT_EQ(ByteMask::mask3[2], 0b00011100);
    // Takes only runs that fit in one byte. For start 2 and cnt 3 the formula gives 0b111 shifted
    // left by 2, which is 0b00011100.
    for (int start = 0; start < 8; ++start)
        for (int cnt = 1; start + cnt <= 8; ++cnt) {
            const uint8_t run = uint8_t(((1u << cnt) - 1u) << start);
            EXPECT_EQ(ByteMask::maskArray[cnt - 1][start], run);
            // The index order differs between the tables: maskArray takes the length first, the
            // MaskWrite tables take the start first. The length index is one less than the length
            // in both.
            EXPECT_EQ(ByteMask::MaskWriteTrue[start][cnt - 1], run);
            EXPECT_EQ(ByteMask::MaskWriteFalse[start][cnt - 1], uint8_t(~run));
        }
    // Entry 2 is a run of three from bit 5. The next check is the complement of the full eight-bit
    // run from bit 0, hence zero.
    EXPECT_EQ(ByteMask::Mask5Write[2], 0b11100000);
    EXPECT_EQ(ByteMask::Mask0Write0[7], 0);
}

TEST(ByteMask, RunsAcrossBytesAndTheirBounds) {
    std::vector<uint8_t> b(4);
    ByteMask::SetTrue(b, 0, 3, 14);  // bits 3 to 16
    EXPECT_EQ(b, (std::vector<uint8_t>{0xF8, 0xFF, 0x01, 0x00}));
    // The second argument is a byte index, the third a bit within that byte and the last a length
    // that may cross bytes. Starting one bit earlier, at the clear bit 2, must make the next test
    // fail.
    EXPECT_TRUE(ByteMask::isValue1(b, 0, 3, 14));
    EXPECT_FALSE(ByteMask::isValue1(b, 0, 2, 14));
    // Starts at bit 2 * 8 + 1 = 17 and runs 15 bits to bit 31, the last one in the array, so a run
    // ending exactly at the end is accepted.
    EXPECT_TRUE(ByteMask::isValue0(b, 2, 1, 15));
    // The form without a start bit begins at bit 0 of the given byte, so this clears byte 1 and
    // leaves its neighbours alone.
    ByteMask::SetFalse(b, 1, 8);
    EXPECT_EQ(b, (std::vector<uint8_t>{0xF8, 0x00, 0x01, 0x00}));
    EXPECT_TRUE(ByteMask::isValue1(b, 3, 0));  // an empty run
    uint8_t one = 0;
    ByteMask::SetTrue(one, 6, 2);
    EXPECT_EQ(one, 0xC0);
    EXPECT_TRUE(ByteMask::isValue1(one, 6, 2));
    // Runs past the array raise and write nothing; a bit past it is ignored.
    EXPECT_THROW(ByteMask::SetTrue(b, 3, 1, 8), std::out_of_range);
    // Byte 4 is one past the four-byte array, so even a single bit raises. The next call starts
    // inside its byte, but bits 5 to 8 leave it.
    EXPECT_THROW((void)ByteMask::isValue1(b, 4, 1), std::out_of_range);
    EXPECT_THROW(ByteMask::SetTrue(one, 5, 4), std::out_of_range);
    EXPECT_EQ(b, (std::vector<uint8_t>{0xF8, 0x00, 0x01, 0x00}));
    // Here the arguments are x, y and the row length: 32 + 0 * 8 is the first bit past the 32
    // stored. Reading the same position as (0, 4) raises, while writing it does nothing.
    ByteMask::Set(b, 32, 0, 8, true);
    ByteMask::Set(b, -1, 0, 8, true);
    EXPECT_EQ(b, (std::vector<uint8_t>{0xF8, 0x00, 0x01, 0x00}));
    EXPECT_THROW((void)ByteMask::Get(b, 0, 4, 8), std::out_of_range);
}

TEST(ByteMask, NextSetAndNextClearMatchABitByBitSearch) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(4504);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> b(1 + rng() % 40);
        const int density = int(rng() % 4);
        // Density 0 gives all clear bytes and 3 all set ones. In between, a bit needs one draw and
        // either of two others, so it is set about three times in eight.
        for (auto& v : b) v = density == 0 ? 0 : density == 3 ? 0xFF : uint8_t(rng() & (rng() | rng()));
        // In about a third of the rounds one bit is flipped, so that a uniform array can hold a
        // single odd bit which the search must find after a long stretch of equal bytes.
        if (rng() % 3 == 0) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        const int64_t bits = int64_t(b.size()) * 8;
        for (int q = 0; q < 20; ++q) {
            // The end may equal the bit count and the start may equal the end, so whole arrays and
            // empty ranges both occur.
            const int64_t end = int64_t(rng() % uint32_t(bits + 1));
            const int64_t from = int64_t(rng() % uint32_t(end + 1));
            // Starting both at the end gives the expected answer when nothing is found. Walking
            // down from there means the last assignment is the lowest matching position.
            int64_t set = end, clear = end;
            for (int64_t i = end - 1; i >= from; --i) {
                if ((b[size_t(i >> 3)] >> (i & 7)) & 1)
                    set = i;
                else
                    clear = i;
            }
            ASSERT_EQ(ByteMask::NextSet(b.data(), from, end), set) << from << ".." << end;
            ASSERT_EQ(ByteMask::NextClear(b.data(), from, end), clear) << from << ".." << end;
        }
    }
}

// Fills, tests and copies of random rectangles (many partly or wholly
// outside) against the per-cell model, on a layer whose row length is no
// multiple of 8 and whose last byte has spare bits.
TEST(BitLayer, RandomRectanglesMatchThePerCellModel) {
    std::mt19937 rng(4501);
    // Positions run from -6 to n + 5, so rectangles can start before or beyond the layer on either
    // axis.
    auto coord = [&](int n) { return int(rng() % unsigned(n + 12)) - 6; };
    // Lengths run from -1 to n + 2, which includes negative, empty and oversized rectangles.
    auto len = [&](int n) { return int(rng() % unsigned(n + 4)) - 1; };
    for (auto [w, h] : {std::pair{37, 23}, std::pair{8, 8}, std::pair{3, 3}, std::pair{65, 5}}) {
        auto g = Bits(w, h);
        // The copy source is three cells wider and one row shorter. The same cell therefore sits
        // at a different bit offset in each layer, and the target's last row has no source cells.
        auto other = Bits(w + 3, h - 1);
        NaiveBits model(w, h), otherModel(w + 3, h - 1);
        for (int i = 0; i < 40; ++i) {
            const int x = coord(w), y = coord(h), rw = len(w), rh = len(h);
            other->Set(x, y, rw, rh, true);
            otherModel.FillRect(x, y, rw, rh, true);
        }
        for (int step = 0; step < 600; ++step) {
            const int x = coord(w), y = coord(h), rw = len(w), rh = len(h);
            const bool v = rng() % 3 != 0;
            switch (rng() % 5) {
                case 0:
                case 1:
                    g->Set(x, y, rw, rh, v);
                    model.FillRect(x, y, rw, rh, v);
                    break;
                // SetOffset is modelled as one storage write per cell, not as a clipped fill:
                // cells past a row's edge go to the neighbouring row, and only positions outside
                // the storage are dropped.
                case 2:
                    g->SetOffset(x, y, rw, rh, v);
                    for (int i = 0; i < rh; ++i)
                        for (int j = 0; j < rw; ++j) model.SetCell(x + j, y + i, v);
                    break;
                // Both layers use the same coordinates for the copy. A target cell that the source
                // doesn't have is cleared, not kept.
                case 3:
                    g->CopyFrom(*other, x, y, rw, rh);
                    for (int cy = std::max(y, 0); cy < std::min(y + rh, h); ++cy)
                        for (int cx = std::max(x, 0); cx < std::min(x + rw, w); ++cx)
                            model.bits[size_t(cx + cy * w)] =
                                cx < otherModel.w && cy < otherModel.h && otherModel.at(cx, cy);
                    break;
                default:
                    g->SetOld(x, y, rw, rh, v);
                    model.FillRect(x, y, rw, rh, v);
                    break;
            }
            // Comparing whole bytes after each step covers cells outside the rectangle and the
            // spare bits, and stops at the first step that goes wrong.
            ASSERT_EQ(g->bytes, model.Bytes()) << w << "x" << h << " step " << step;
            // The tested rectangle is drawn apart from the written one, so the checks meet cells
            // left by many earlier steps.
            const int tx = coord(w), ty = coord(h), tw = len(w), th = len(h);
            ASSERT_EQ(g->isAll1(tx, ty, tw, th), model.All(tx, ty, tw, th, true))
                << tx << "," << ty << " " << tw << "x" << th;
            ASSERT_EQ(g->isAll0(tx, ty, tw, th), model.All(tx, ty, tw, th, false))
                << tx << "," << ty << " " << tw << "x" << th;
            // The form without a height tests one row. It is called here only for rows inside the
            // layer, while x and the width may still reach outside.
            if (ty >= 0 && ty < h) {
                ASSERT_EQ(g->isAll1(tx, ty, tw), model.All(tx, ty, tw, 1, true));
            }
        }
    }
}

// Rectangles on layers whose rows are whole 64-bit words (and some that are
// not), mostly small ones at every bit offset, so that runs inside one word,
// across two words and over many words, and rows at the storage's end, all
// meet the per-cell model.
TEST(BitLayer, WordRunsMatchThePerCellModel) {
    std::mt19937 rng(4503);
    // The first four widths are multiples of 64. Rows of 72 start on whole bytes but not on whole
    // words, and rows of 100 start in the middle of a byte every second row.
    for (auto [w, h] : {std::pair{64, 6}, std::pair{128, 9}, std::pair{192, 4}, std::pair{4096, 3},
                        std::pair{72, 5}, std::pair{100, 3}}) {
        auto g = Bits(w, h);
        NaiveBits model(w, h);
        auto side = [&](int n) {
            // One time in four the width ranges from -1 to n + 4; otherwise it is 1 to 20, short
            // enough to stay in one word or cross into the next.
            return rng() % 4 == 0 ? int(rng() % unsigned(n + 6)) - 1 : 1 + int(rng() % 20);
        };
        for (int step = 0; step < 3000; ++step) {
            const int x = int(rng() % unsigned(w + 6)) - 3, y = int(rng() % unsigned(h + 4)) - 2;
            const int rw = side(w), rh = 1 + int(rng() % unsigned(h + 1));
            const bool v = rng() % 2 != 0;
            g->Set(x, y, rw, rh, v);
            model.FillRect(x, y, rw, rh, v);
            ASSERT_EQ(g->bytes, model.Bytes()) << w << "x" << h << " step " << step;
            // The same rectangle, and one a cell or two off.
            for (int d = 0; d < 2; ++d) {
                // The second pass shifts the rectangle by up to two cells across and one down, and
                // the width changes by up to two. It can then take in cells next to the fill,
                // where a mask one bit too wide or narrow would show.
                const int tx = x + (d ? int(rng() % 5) - 2 : 0), ty = y + (d ? int(rng() % 3) - 1 : 0);
                const int tw = rw + (d ? int(rng() % 5) - 2 : 0), th = rh;
                ASSERT_EQ(g->isAll1(tx, ty, tw, th), model.All(tx, ty, tw, th, true))
                    << w << "x" << h << " " << tx << "," << ty << " " << tw << "x" << th;
                ASSERT_EQ(g->isAll0(tx, ty, tw, th), model.All(tx, ty, tw, th, false))
                    << w << "x" << h << " " << tx << "," << ty << " " << tw << "x" << th;
            }
        }
    }
}

TEST(ByteLayer, RandomRectanglesMatchThePerCellModel) {
    std::mt19937 rng(4502);
    const int w = 19, h = 11;
    auto g = ByteCells(w, h);
    std::vector<uint8_t> model(size_t(w * h));
    auto coord = [&](int n) { return int(rng() % unsigned(n + 8)) - 4; };
    for (int step = 0; step < 400; ++step) {
        const int x = coord(w), y = coord(h), rw = coord(w), rh = coord(h);
        const uint8_t v = uint8_t(rng() % 3 == 0 ? 0 : rng() % 9);
        // Picks at random between the overload that takes a byte and the one that takes a flag;
        // both must write only inside the clipped rectangle.
        if (rng() % 2)
            g->Set(x, y, rw, rh, v);
        else
            g->Set(x, y, rw, rh, v != 0);
        const uint8_t stored = (step % 2) ? v : uint8_t(v != 0);
        (void)stored;
        for (int cy = std::max(y, 0); cy < std::min(y + rh, h); ++cy)
            for (int cx = std::max(x, 0); cx < std::min(x + rw, w); ++cx)
                model[size_t(cx + cy * w)] = g->bytes[size_t(cx + cy * w)];
        // The model is only written from the rectangle: cells outside must be unchanged.
        ASSERT_EQ(g->bytes, model);
        const int tx = coord(w), ty = coord(h), tw = coord(w), th = coord(h);
        // Both answers start false for a rectangle reaching outside, and true otherwise, so an
        // empty one inside counts as all set and all clear at once.
        bool all1 = tx >= 0 && ty >= 0 && tx + tw <= w && ty + th <= h, all0 = all1;
        // The loop runs only while one answer can still be true. This also keeps a rectangle
        // outside the layer from indexing the model, since both answers are false from the start.
        for (int cy = ty; all1 | all0 && cy < ty + th; ++cy)
            for (int cx = tx; cx < tx + tw; ++cx) {
                all1 = all1 && model[size_t(cx + cy * w)] != 0;
                all0 = all0 && model[size_t(cx + cy * w)] == 0;
            }
        ASSERT_EQ(g->isAll1(tx, ty, tw, th), all1);
        ASSERT_EQ(g->isAll0(tx, ty, tw, th), all0);
    }
}

TEST(BitLayer, LowBitFirstWithSpareBits) {
    auto g = Bits(3, 3);
    EXPECT_EQ(g->bytes.size(), 2u);
    // Position 2 + 2 * 3 = 8 is the first bit of the second byte.
    g->Set(2, 2, true);
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{0, 1}));
    // The seven spare bits are set as well, so the raw bytes can't be used to count set cells.
    g->SetAllTrue();
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{255, 255}));
    // A reset clears the storage even when the counts stay the same.
    g->Reset(3, 3);
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(BitGrid::Create(17).size(), 3u);
}

TEST(BitLayer, RunsOfATenByTwoLayer) {
    auto g = Bits(10, 2);
    // The rectangle is nine wide but only seven columns remain from x = 3, so each row is clipped.
    // Without that, the first row's fill would run on into bits 10 and 11, the start of the second
    // row.
    g->Set(3, 0, 9, 2, true);
    // Bits 3 to 9 and 13 to 19.
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{0xF8, 0xE3, 0x0F}));
    EXPECT_TRUE(g->isAll1(3, 0, 7, 2));
    EXPECT_FALSE(g->isAll1(2, 0, 8, 2));
    EXPECT_TRUE(g->isAll0(0, 0, 3, 2));
    // Clipped fills, and tests that are never true outside.
    auto c = Bits(10, 2);
    c->Set(-2, 0, 5, 1, true);
    c->Set(8, 1, 5, 1, true);
    // The first visit is the start of row 1. It must be clear, since the fill of row 0 ended at x
    // = 2 and that of row 1 began at x = 8.
    EXPECT_EQ(Visits(*c)[0], std::make_tuple(0, 1, false));
    EXPECT_TRUE(c->Get(0, 0) && c->Get(2, 0) && !c->Get(3, 0));
    EXPECT_TRUE(c->Get(8, 1) && c->Get(9, 1));
    // The cells of this rectangle that lie inside are all set, yet the test fails because fills
    // clip and tests don't.
    EXPECT_FALSE(c->isAll1(-2, 0, 5, 1));
    EXPECT_FALSE(c->isAll1(8, 1, 5, 1));
    EXPECT_TRUE(c->isAll1(0, 0, 0, 0));
}

TEST(Layers, OutsideReadsAreClearOnBothKinds) {
    auto b = Bits(4, 3);
    auto y = ByteCells(4, 3);
    b->SetAllTrue();
    y->SetAllTrue();
    // With all bits set, a check of the storage position alone would not do: (4, 0) is the
    // position of the set cell (0, 1), and (0, 3) is position 12, a spare bit that is also set.
    for (auto [x, yy] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, -1}, std::pair{0, 3}}) {
        EXPECT_FALSE(b->Get(x, yy));
        EXPECT_FALSE(y->Get(x, yy));
        EXPECT_EQ(b->GetValue(x, yy), 0);
        EXPECT_EQ(y->GetValue(x, yy), 0);
    }
}

TEST(Layers, ForEachVisitsRowsFromTheTop) {
    auto b = Bits(2, 2);
    b->Set(1, 1, true);
    using V = std::tuple<int, int, bool>;
    const std::vector<V> want{V{0, 1, false}, V{1, 1, true}, V{0, 0, false}, V{1, 0, false}};
    EXPECT_EQ(Visits(*b), want);
    auto y = ByteCells(2, 2);
    y->Set(1, 1, uint8_t(5));
    EXPECT_EQ(Visits(*y), want);
    BF::ByteArray a(2, 2);
    a.AddRef(1, 1);
    std::vector<V> seen;
    a.ForEach([&](int32_t x, int32_t yy, uint8_t v) { seen.emplace_back(x, yy, v != 0); });
    EXPECT_EQ(seen, want);
}

TEST(Layers, FlipTransposesAndFlipXYOnlySwapsCounts) {
    auto b = Bits(3, 2);
    b->Set(2, 0, true);
    auto t = b->CloneAs();
    // The cell moves as well as the counts: (2, 0) in a 3 by 2 layer becomes (0, 2) in a 2 by 3
    // one.
    t->Flip();
    EXPECT_EQ(t->size(), engine::Vector2Int(2, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(t->Get(x, y), x == 0 && y == 2) << x << "," << y;
    const auto before = b->bytes;
    // Only the counts change, so the cells take on other coordinates: the set bit 2 was (2, 0)
    // with rows of three and is (0, 1) with rows of two.
    b->FlipXY();
    EXPECT_EQ(b->size(), engine::Vector2Int(2, 3));
    EXPECT_EQ(b->bytes, before);

    auto y = ByteCells(3, 2);
    y->Set(2, 0, uint8_t(9));
    y->Flip();
    EXPECT_EQ(y->GetValue(0, 2), 9);
    // With two columns left, x = 2 is now outside and reads as zero.
    EXPECT_EQ(y->GetValue(2, 0), 0);
}

TEST(GridData, ResetTakesEachLayersMultipleAndFlipMirrorsTheOffset) {
    BF::DimaondGridData d;
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.GetBase());
    d.grids.push_back(Bits(1, 1));
    d.grids.push_back(Bits(1, 1));
    d.grids[0]->multiple = 2;  // layer 0's own multiple is not applied
    d.grids[1]->multiple = 2;
    d.Reset(5, 4);
    EXPECT_EQ(d.grids[0]->size(), engine::Vector2Int(5, 4));
    EXPECT_EQ(d.grids[1]->size(), engine::Vector2Int(10, 8));
    d.posOffset = {0.5f, 1.0f};
    // The arguments are the layer index, x, y and the value. This is the last cell of the 10 by 8
    // layer, and the flip moves it to (7, 9).
    d.Set(1, 9, 7, true);
    d.Flip();
    EXPECT_EQ(d.posOffset.x, -0.5f);
    EXPECT_EQ(d.posOffset.y, 1.0f);
    EXPECT_EQ(d.grids[1]->size(), engine::Vector2Int(8, 10));
    EXPECT_TRUE(d.Get(1, 7, 9));

    // Clones share nothing; CopyFrom takes the offset and every layer.
    auto copy = d.Clone();
    // Written after the clone was made, so the clone must still read clear here until CopyFrom
    // brings the change over.
    d.Set(1, 0, 0, true);
    auto* c = static_cast<BF::DimaondGridData*>(copy.get());
    EXPECT_FALSE(c->Get(1, 0, 0));
    EXPECT_TRUE(c->Get(1, 7, 9));
    c->CopyFrom(d);
    EXPECT_TRUE(c->Get(1, 0, 0));

    BF::DDByteData bd;
    bd.grids.push_back(ByteCells(1, 1));
    bd.grids.push_back(ByteCells(1, 1));
    bd.grids[1]->multiple = 2;
    bd.ResetAndSaveOld(3, 2);
    EXPECT_EQ(bd.GetGridByType(1)->size(), engine::Vector2Int(6, 4));
}

TEST(Layers, ResetAndSaveOldKeepsTheCommonCells) {
    auto b = Bits(3, 3);
    b->Set(1, 1, true);
    b->Set(2, 2, true);
    // Cells keep their coordinates, not their storage positions: (1, 1) moves from bit 4 to bit 3,
    // giving 0x08, and (2, 2) is dropped.
    b->ResetAndSaveOld(2, 2);
    EXPECT_EQ(b->size(), engine::Vector2Int(2, 2));
    EXPECT_EQ(b->bytes, (std::vector<uint8_t>{0x08}));
    // Growing moves (1, 1) to bit 1 + 5 = 6. The cell (2, 2) fits again but stays clear, because
    // shrinking discarded it.
    b->ResetAndSaveOld(5, 3);
    EXPECT_TRUE(b->Get(1, 1));
    EXPECT_EQ(b->bytes, (std::vector<uint8_t>{0x40, 0x00}));

    auto y = ByteCells(3, 3);
    y->Set(1, 1, uint8_t(4));
    y->Set(2, 2, uint8_t(6));
    y->ResetAndSaveOld(2, 2);
    EXPECT_EQ(y->bytes, (std::vector<uint8_t>{0, 0, 0, 4}));
}

TEST(ByteLayer, FlagsAndValues) {
    auto y = ByteCells(4, 4);
    y->Set(1, 1, 2, 2, uint8_t(7));
    for (auto [x, yy] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}, std::pair{2, 2}})
        EXPECT_EQ(y->GetValue(x, yy), 7);
    EXPECT_EQ(y->GetValue(0, 1), 0);
    // A nonzero byte counts as set, so the sevens pass the flag test, while GetByte still returns
    // the stored number.
    EXPECT_TRUE(y->isAll1(1, 1, 2, 2));
    EXPECT_TRUE(y->GetUnsafe(1, 1));
    EXPECT_EQ(y->GetByte(1, 1), 7);
    y->SetAllTrue();
    EXPECT_EQ(y->bytes, std::vector<uint8_t>(16, 1));
    // Copies between layers carry flags.
    auto z = ByteCells(4, 4);
    auto src = ByteCells(4, 4);
    src->Set(0, 0, 4, 4, uint8_t(9));
    // The source holds nines, but this copy stores 1: the value is reduced to set or clear on the
    // way.
    z->Set(1, 1, 2, 2, *src);
    EXPECT_EQ(z->GetValue(1, 1), 1);
    // A clear source cell overwrites the target, so the 1 just copied to (2, 2) becomes 0.
    z->SetOffset(2, 2, *ByteCells(2, 2));
    EXPECT_EQ(z->GetValue(2, 2), 0);
    // The exact byte with the rectangle copy.
    z->CopyFrom(*src, 0, 0, 1, 1);
    EXPECT_EQ(z->GetValue(0, 0), 9);
}

TEST(Layers, SetOffsetWritesExactlyTheBlock) {
    // Runs the same checks on both kinds of layer through the shared interface.
    for (bool bits : {true, false}) {
        rt::Ref<BF::IDiamondGrid> g =
            bits ? rt::Ref<BF::IDiamondGrid>(Bits(6, 4)) : rt::Ref<BF::IDiamondGrid>(ByteCells(6, 4));
        g->SetOffset(2, 1, 3, 2, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(g->Get(x, y), x >= 2 && x <= 4 && y >= 1 && y <= 2) << x << "," << y;
    }
    // A block from a layer, at an offset.
    auto src = Bits(2, 2);
    src->Set(1, 0, true);
    auto g = Bits(6, 4);
    // The source's cell (1, 0) lands at (3 + 1, 2 + 0). Its clear cell (0, 0) lands at (3, 2).
    g->SetOffset(3, 2, *src);
    EXPECT_TRUE(g->Get(4, 2));
    EXPECT_FALSE(g->Get(3, 2));
}

TEST(Layers, SetValueClearsTheSubdividedBlocksOfClearCoarseCells) {
    auto coarse = Bits(3, 2);
    coarse->SetAllTrue();
    coarse->Set(1, 0, false);
    for (bool bits : {true, false}) {
        rt::Ref<BF::IDiamondGrid> fine =
            bits ? rt::Ref<BF::IDiamondGrid>(Bits(6, 4)) : rt::Ref<BF::IDiamondGrid>(ByteCells(6, 4));
        // The multiple ties the layers together: 3 by 2 coarse cells match 6 by 4 fine ones, and
        // the clear coarse cell (1, 0) covers fine columns 2 to 3 and rows 0 to 1.
        fine->multiple = 2;
        fine->SetAllTrue();
        if (bits)
            static_cast<BitGrid&>(*fine).SetValue(*coarse);
        else
            static_cast<ByteGrid&>(*fine).SetValue(*coarse);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(fine->Get(x, y), !(x >= 2 && x <= 3 && y <= 1)) << x << "," << y;
    }
}

TEST(Layers, WholeLayerOperations) {
    auto a = Bits(4, 3), b = Bits(4, 3);
    a->Set(0, 0, 2, 3, true);
    b->Set(1, 0, 2, 3, true);
    auto and_ = a->CloneAs(), or_ = a->CloneAs(), neg = a->CloneAs();
    and_->AND(*b);
    or_->OR(*b);
    // Keeps its own set cells and adds those clear in the other layer: columns 0 and 1 are its
    // own, and the other layer is clear in columns 0 and 3, so only column 2 stays clear.
    neg->NegateOR(*b);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(and_->Get(x, y), x == 1);
            EXPECT_EQ(or_->Get(x, y), x <= 2);
            EXPECT_EQ(neg->Get(x, y), x <= 1 || x == 3);
        }
    // The byte layer's NegateOR sets a cell where the other is clear and keeps it elsewhere.
    auto ya = ByteCells(3, 1), yb = ByteCells(3, 1);
    ya->Set(0, 0, uint8_t(7));
    yb->Set(0, 0, uint8_t(1));
    yb->Set(1, 0, uint8_t(2));
    // Cell 0 keeps its exact byte 7 and cell 1 stays 0, as the other layer is set in both. Cell 2
    // is clear there and becomes 1.
    ya->NegateOR(*yb);
    EXPECT_EQ(ya->bytes, (std::vector<uint8_t>{7, 0, 1}));
    // CopyFrom takes counts, multiple and cells; appent stays.
    auto t = Bits(1, 1);
    t->appent = rt::Object(int32_t(5));
    a->multiple = 2;
    t->CopyFrom(*a);
    EXPECT_EQ(t->size(), a->size());
    EXPECT_EQ(t->multiple, 2);
    EXPECT_EQ(t->bytes, a->bytes);
    EXPECT_EQ(t->appent.As<int32_t>(), 5);
    EXPECT_TRUE(a->Clone()->appent.IsNull());
    // CreateSize takes the counts and the multiple but starts with clear cells. CreateNew below
    // takes its own counts and goes back to a multiple of 1.
    auto fresh = a->CreateSize();
    EXPECT_EQ(fresh->size(), a->size());
    EXPECT_EQ(fresh->multiple, 2);
    EXPECT_TRUE(fresh->isAll0(0, 0, 4, 3));
    EXPECT_EQ(a->CreateNew(7, 2)->multiple, 1);
}

// Caller errors raise before anything is written.
TEST(Layers, CallerErrorsRaiseAndLeaveTheStorageAlone) {
    auto b = Bits(5, 3), b2 = Bits(4, 3);
    auto y = ByteCells(5, 3), y2 = ByteCells(4, 3);
    b->Set(1, 1, 2, 2, true);
    y->Set(1, 1, 2, 2, uint8_t(3));
    const auto bBefore = b->bytes, yBefore = y->bytes;
    // Captures by reference, so each call compares the current layers with the bytes saved before
    // the first error.
    auto unchanged = [&] {
        EXPECT_EQ(b->bytes, bBefore);
        EXPECT_EQ(y->bytes, yBefore);
        EXPECT_EQ(b->size(), engine::Vector2Int(5, 3));
        EXPECT_EQ(y->size(), engine::Vector2Int(5, 3));
    };
    // Row 4 is used because the bit layer has 15 cells but 16 stored bits: (0, 3) is the spare bit
    // 15, still inside the storage, while (0, 4) is 20. The byte layer has no spare room, so (0,
    // 3) already raises there.
    EXPECT_THROW((void)b->GetUnsafe(0, 4), std::out_of_range);
    EXPECT_THROW((void)b->GetValueUnsafe(-1, 0), std::out_of_range);
    EXPECT_THROW((void)y->GetUnsafe(0, 3), std::out_of_range);
    EXPECT_THROW((void)y->GetValueUnsafe(-1, 0), std::out_of_range);
    EXPECT_THROW(y->Set(5, 2, true), std::out_of_range);
    EXPECT_THROW(y->Set(-1, 0, uint8_t(4)), std::out_of_range);
    // The block covers positions 13, 14 and 15, of which only the last is outside. The check must
    // come before the loop, or the first two cells would already be changed.
    EXPECT_THROW(y->SetOffset(3, 2, 3, 1, true), std::out_of_range);
    EXPECT_THROW(y->SetOffset(-1, 0, *y2), std::out_of_range);
    // Layers of 15 and 12 cells both take two bytes, so comparing storage sizes would not tell
    // them apart; the counts have to match.
    EXPECT_THROW(b->AND(*b2), std::out_of_range);
    EXPECT_THROW(b->OR(*b2), std::out_of_range);
    EXPECT_THROW(b->NegateOR(*b2), std::out_of_range);
    EXPECT_THROW(y->AND(*y2), std::out_of_range);
    EXPECT_THROW(y->NegateOR(*y2), std::out_of_range);
    // The source must cover the copied block.
    EXPECT_THROW(b->Set(0, 0, 5, 3, *b2), std::out_of_range);
    EXPECT_THROW(y->Set(-1, 0, 3, 3, *y), std::out_of_range);
    unchanged();
    // A layer of the other kind.
    EXPECT_THROW(b->CopyFrom(*y), rt::InvalidCastException);
    EXPECT_THROW(b->AND(*y), rt::InvalidCastException);
    EXPECT_THROW(b->OR(*y), rt::InvalidCastException);
    EXPECT_THROW(b->NegateOR(*y), rt::InvalidCastException);
    EXPECT_THROW(b->SetOffset(0, 0, *y), rt::InvalidCastException);
    EXPECT_THROW(b->Set(0, 0, 1, 1, *y), rt::InvalidCastException);
    EXPECT_THROW(y->CopyFrom(*b), rt::InvalidCastException);
    EXPECT_THROW(y->OR(*b), rt::InvalidCastException);
    EXPECT_THROW(y->Set(0, 0, 1, 1, *b), rt::InvalidCastException);
    unchanged();
    // A bit-layer single-cell write outside the storage is ignored.
    b->Set(0, 4, true);
    // The byte layer raises for the same position, so the two kinds of layer differ in how they
    // treat a single-cell write outside.
    b->Set(-1, 0, true);
    unchanged();
    // Grid data.
    BF::DimaondGridData d;
    // The grid data holds a reference to the same layer, so the calls on it below are also covered
    // by the unchanged check.
    d.grids.push_back(b);
    BF::DDByteData bd;
    EXPECT_THROW((void)d.GetGridByType(1), std::out_of_range);
    EXPECT_THROW((void)d.GetGridByType(-1), std::out_of_range);
    EXPECT_THROW((void)d.Get(2, 0, 0), std::out_of_range);
    EXPECT_THROW(d.CopyFrom(bd), rt::InvalidCastException);
    BF::DimaondGridData fewer;
    EXPECT_THROW(d.CopyFrom(fewer), std::out_of_range);
    unchanged();
    EXPECT_THROW(b->Reset(-1, 3), rt::ArgumentOutOfRangeException);
    // The product is 2 to the power 32, which would wrap to 0 in 32 bits, so the size has to be
    // refused before the counts or storage change.
    EXPECT_THROW(b->Reset(65536, 65536), rt::ArgumentOutOfRangeException);
    unchanged();
}

TEST(ByteArray, ClipsRectanglesAndWrapsAt256) {
    BF::ByteArray a(4, 4);
    // Clipping leaves columns and rows 0 to 1, each of those cells counting once.
    a.AddRef(-1, -1, 3, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(a.Get(x, y), (x <= 1 && y <= 1) ? 1 : 0) << x << "," << y;
    // Clipped to columns and rows 1 to 3. Cell (1, 1) goes from 1 to 0, while cells that were at 0
    // wrap to 255.
    a.SubRef(1, 1, 9, 9);
    EXPECT_EQ(a.Get(1, 1), 0);
    EXPECT_EQ(a.Get(3, 3), 255);
    for (int i = 0; i < 256; ++i) a.AddRef(2, 0);
    EXPECT_EQ(a.Get(2, 0), 0);
    EXPECT_EQ(a.Get(-1, 0), 0);
    const auto before = a.bytes;
    // Rectangles clip, but a single cell outside the storage raises: (0, 4) is position 16 of 16
    // bytes.
    EXPECT_THROW(a.AddRef(0, 4), std::out_of_range);
    EXPECT_THROW(a.SubRef(-1, 0), std::out_of_range);
    EXPECT_THROW((void)a.GetUnsafe(4, 3), std::out_of_range);
    EXPECT_EQ(a.bytes, before);

    auto layer = Bits(4, 4);
    // The layer starts all set so that the refresh has to clear cells whose byte is 0, such as (1,
    // 1), and not merely set the others.
    layer->SetAllTrue();
    a.Refresh(*layer);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(layer->Get(x, y), a.Get(x, y) != 0);
    auto wrong = Bits(3, 4);
    EXPECT_THROW(a.Refresh(*wrong), std::out_of_range);
}

TEST(LayerRegistration, HotCodeReachesLayersByName) {
    auto& reg = rt::Registry::Instance();
    // The plus sign joins a nested type to the type that contains it; the dot separates the
    // namespace.
    const rt::Type* bit = reg.FindType("BF.DimaondGridData+Grid");
    const rt::Type* iface = reg.FindType("BF.IDiamondGrid");
    ASSERT_NE(bit, nullptr);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->IsAssignableFrom(bit));
    for (const char* name : {"BF.DDByteData+Grid", "BF.DimaondGridData", "BF.DDByteData", "BF.IDiamondData",
                             "BF.ByteArray", "BF.ByteMask"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    // A layer made by name, filled and tested through its methods.
    rt::Object g = bit->CreateInstance();
    ASSERT_FALSE(g.IsNull());
    bit->GetMethod("Reset")->Call(g, int32_t(10), int32_t(2));
    const rt::Object fill[] = {rt::Object(int32_t(3)), rt::Object(int32_t(0)), rt::Object(int32_t(7)),
                               rt::Object(int32_t(2)), rt::Object(true)};
    const rt::MethodInfo* set = nullptr;
    // Set has another five-parameter form that copies from a layer, so the count alone isn't
    // enough and the last parameter must be a flag.
    for (const rt::MethodInfo* m : bit->GetMethods("Set"))
        if (m->Parameters().size() == 5 && m->Parameters()[4] == rt::TypeOf<bool>()) set = m;
    ASSERT_NE(set, nullptr);
    set->Invoke(g, fill);
    const rt::MethodInfo* all1 = nullptr;
    // The two forms of isAll1 differ in length, so four parameters are enough to pick the
    // rectangle test.
    for (const rt::MethodInfo* m : bit->GetMethods("isAll1"))
        if (m->Parameters().size() == 4) all1 = m;
    ASSERT_NE(all1, nullptr);
    EXPECT_TRUE(all1->Call(g, int32_t(3), int32_t(0), int32_t(7), int32_t(2)).As<bool>());
    EXPECT_FALSE(all1->Call(g, int32_t(2), int32_t(0), int32_t(8), int32_t(2)).As<bool>());
    EXPECT_EQ(bit->GetField("xCount")->GetValue(g).As<int32_t>(), 10);
}

}  // namespace
