// Counts written by hand (through the registered fields, as hot code does)
// that disagree with the storage: every operation stays inside the storage,
// cells held stay readable, and the disagreement is logged once.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "LogCapture.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/ByteBlocks.h"
#include "grids/diamond/DDByteData.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/SpaceByteBlocks.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace {

using BitGrid = BF::DimaondGridData::Grid;
using ByteGrid = BF::DDByteData::Grid;

// Every grid is made 4 x 4 (16 cells held by either kind), then given these counts.
struct Counts {
    const char* name;
    int32_t x, y;
    // Cells a walk visits: those whose index x + y * xCount lies in the storage.
    int held;
    bool disagrees = true;
};
const Counts kCases[] = {
    {"wide", 1000, 4, 16},
    {"tall", 4, 1000, 16},
    {"huge", INT32_MAX, INT32_MAX, 16},
    {"partial last row", 7, 3, 16},
    {"partial tall", 3, 7, 16},
    {"rows of whole words", 64, 4, 16},
    {"one word, two rows", 64, 2, 16},
    {"negative x", -5, 4, 0},
    {"negative y", 4, -5, 0},
    {"both negative", INT32_MIN, -1, 0},
    {"zero x", 0, 4, 0},
    {"zero y", 4, 0, 0},
    {"smaller", 2, 2, 4},
    {"as made", 4, 4, 16, false},
};

void WriteCounts(const char* typeName, const rt::Object& grid, const Counts& c) {
    const rt::Type* t = rt::Registry::Instance().FindType(typeName);
    ASSERT_NE(t, nullptr) << typeName;
    t->GetField("xCount")->SetValue(grid, rt::Object(c.x));
    t->GetField("yCount")->SetValue(grid, rt::Object(c.y));
}

// Calls that must not reach past the storage. Single-cell calls that raise
// for a cell outside the storage may raise; nothing else does.
template <class Grid>
void ExerciseLayer(Grid& g, Grid& normal, const Counts& c) {
    const size_t stored = g.bytes.size();
    const int64_t hx = c.x > 0 ? c.x : 1;
    auto inHeld = [&](int32_t x, int32_t y) { return x + int64_t(y) * hx < c.held; };
    std::vector<std::pair<int32_t, int32_t>> visits;
    g.ForEach([&](int32_t x, int32_t y, bool) { visits.emplace_back(x, y); });
    EXPECT_EQ(int(visits.size()), c.held);
    for (auto [x, y] : visits) EXPECT_TRUE(inHeld(x, y)) << x << "," << y;

    // Fill everything the counts claim: exactly the cells held are set.
    g.Set(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true);
    g.Set(0, 0, INT32_MAX, INT32_MAX, true);
    int set = 0;
    g.ForEach([&](int32_t, int32_t, bool v) { set += v; });
    EXPECT_EQ(set, c.held);
    for (int32_t y : {0, 1, 2, 3, 4, 6, 999, INT32_MAX - 1})
        for (int32_t x : {0, 1, 3, 6, 999, INT32_MAX - 1}) {
            const bool inside = x < c.x && y < c.y && inHeld(x, y);
            EXPECT_EQ(g.Get(x, y), inside) << x << "," << y;
            EXPECT_EQ(g.GetValue(x, y) != 0, inside) << x << "," << y;
            try {
                (void)g.GetUnsafe(x, y);
            } catch (const std::out_of_range&) {
            }
            try {
                g.Set(x, y, true);
            } catch (const std::out_of_range&) {
            }
        }
    // A rectangle test passes only over cells held.
    const int32_t w = std::min(c.x, c.held), h = c.x > 0 ? std::max(1, std::min(c.y, c.held / c.x)) : 0;
    if (w > 0 && h > 0) {
        EXPECT_TRUE(g.isAll1(0, 0, w, h));
        EXPECT_FALSE(g.isAll0(0, 0, w, h));
    }
    if (c.held < int64_t(std::max(c.x, 0)) * std::max(c.y, 0)) {
        EXPECT_FALSE(g.isAll1(0, 0, c.x, c.y));
        EXPECT_FALSE(g.isAll1(c.x - 1, c.y - 1, 1, 1));
    }
    g.SetOld(-3, -3, INT32_MAX, INT32_MAX, false);
    g.SetOld(1, 0, 1000, 1000, true);
    g.CopyFrom(normal, 0, 0, INT32_MAX, INT32_MAX);
    g.CopyFrom(g, -1, -1, 1000, 1000);
    normal.CopyFrom(g, 0, 0, 4, 4);
    try {
        g.Set(0, 0, INT32_MAX, INT32_MAX, normal);
    } catch (const std::out_of_range&) {
    }
    try {
        normal.Set(0, 0, 4, 4, g);
    } catch (const std::out_of_range&) {
    }
    try {
        normal.SetOffset(0, 0, g);
    } catch (const std::out_of_range&) {
    }
    try {
        g.SetOffset(0, 0, g);
    } catch (const std::out_of_range&) {
    }
    try {
        g.SetOffset(0, 0, normal);
    } catch (const std::out_of_range&) {
    }
    // Same counts, another storage: only the bytes both hold are combined.
    Grid same(5, 5);
    same.xCount = c.x;
    same.yCount = c.y;
    same.SetAllTrue();
    g.AND(same);
    g.OR(same);
    g.NegateOR(same);
    same.AND(g);
    g.multiple = 2;
    g.SetValue(normal);
    g.multiple = 1;
    EXPECT_EQ(g.bytes.size(), stored) << "the storage is never re-made by these calls";
    EXPECT_EQ(g.xCount, c.x);
    EXPECT_EQ(g.yCount, c.y);
}

TEST(WrittenCounts, LayersStayInsideTheirStorageAndLogOnce) {
    for (const Counts& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        auto bits = rt::New<BitGrid>(4, 4), normalBits = rt::New<BitGrid>(4, 4);
        auto bytes = rt::New<ByteGrid>(4, 4), normalBytes = rt::New<ByteGrid>(4, 4);
        WriteCounts("BF.DimaondGridData+Grid", rt::Object(bits), c);
        WriteCounts("BF.DDByteData+Grid", rt::Object(bytes), c);
        ExerciseLayer(*bits, *normalBits, c);
        ExerciseLayer(*bytes, *normalBytes, c);
        // One line for each layer (and the copy with the same counts), however many calls.
        const size_t lines = c.disagrees ? 1 : 0;
        EXPECT_EQ(log.Errors("DimaondGridData+Grid.ForEach: counts " + std::to_string(c.x) + " x " +
                             std::to_string(c.y) + " disagree with the 2 storage bytes"),
                  lines);
        EXPECT_EQ(log.Errors("DDByteData+Grid.ForEach: counts " + std::to_string(c.x) + " x " +
                             std::to_string(c.y) + " disagree with the 16 storage bytes"),
                  lines);
        // And one for each layer of the same counts over other storage.
        EXPECT_EQ(log.Errors("disagree"), 2 * lines + 2);

        // The encoders read only the cells held.
        BF::ByteBlocks blocks;
        BF::SpaceByteBlocks spaced;
        spaced.spaceX = 2;
        bits->SetAllTrue();
        blocks.Init(*bits);
        spaced.Init(*bits);
        auto replay = rt::New<BitGrid>(4, 4);
        replay->xCount = c.x;
        replay->yCount = c.y;
        blocks.To(*replay);
        spaced.To(*replay);
        int got = 0;
        replay->ForEach([&](int32_t, int32_t, bool v) { got += v; });
        EXPECT_EQ(got, c.held);

        // Calls that make new storage use only the cells held and agree again.
        bits->ResetAndSaveOld(5, 5);
        bytes->Flip();
        EXPECT_EQ(bytes->bytes.size(), size_t(std::max(bytes->xCount, 0) * std::max(bytes->yCount, 0)));
        auto flipped = rt::New<BitGrid>(4, 4);
        flipped->SetAllTrue();
        flipped->xCount = c.x;
        flipped->yCount = c.y;
        flipped->Flip();
        int flippedSet = 0;
        flipped->ForEach([&](int32_t, int32_t, bool v) { flippedSet += v; });
        EXPECT_EQ(flippedSet, c.held) << "a flip loses none of the cells held";
        EXPECT_EQ(flipped->bytes.size(), size_t((flipped->xCount * int64_t(flipped->yCount) + 7) / 8));
    }
}

TEST(WrittenCounts, ByteArrayStaysInsideItsStorageAndLogsOnce) {
    for (const Counts& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        auto a = rt::New<BF::ByteArray>(4, 4);
        WriteCounts("BF.ByteArray", rt::Object(a), c);
        a->AddRef(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        a->AddRef(0, 0, INT32_MAX, INT32_MAX);
        a->SubRef(-1, -1, 2, 2);
        int sum = 0, visits = 0;
        a->ForEach([&](int32_t x, int32_t y, uint8_t v) {
            EXPECT_LT(x + int64_t(y) * c.x, c.held);
            sum += v;
            ++visits;
        });
        EXPECT_EQ(visits, c.held);
        EXPECT_EQ(sum, c.held - (c.held > 0 ? 1 : 0));
        for (int32_t y : {0, 3, 4, 999})
            for (int32_t x : {0, 3, 6, 999}) {
                const bool inside = x < c.x && y < c.y && x + int64_t(y) * c.x < c.held;
                EXPECT_EQ(a->Get(x, y) != 0, inside && (x | y) != 0) << x << "," << y;
                try {
                    a->AddRef(x, y);
                    a->SubRef(x, y);
                    (void)a->GetUnsafe(x, y);
                } catch (const std::out_of_range&) {
                }
            }
        // Into a layer of the same counts but other storage, and back.
        auto layer = rt::New<BitGrid>(1, 1);
        layer->xCount = c.x;
        layer->yCount = c.y;
        a->Refresh(*layer);
        auto big = rt::New<BitGrid>(64, 64);
        big->xCount = c.x;
        big->yCount = c.y;
        a->Refresh(*big);
        int set = 0;
        big->ForEach([&](int32_t, int32_t, bool v) { set += v; });
        EXPECT_EQ(set, c.held - (c.held > 0 ? 1 : 0));
        EXPECT_EQ(a->bytes.size(), 16u);
        EXPECT_EQ(log.Errors("ByteArray."), c.disagrees ? 1u : 0u);
    }
}

}  // namespace
