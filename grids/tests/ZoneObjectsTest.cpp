/*
 * Checks how a set of placed entries keeps a byte grid of counts. An entry waits after Get, joins
 * at the next RefreshGrid and is stamped there as a block; moves and removals reach the grid
 * through a refresh as well. The tests compare the grid with blocks worked out by hand or with a
 * second array stamped from scratch. Entries are counted: the set holds one count, and a test that
 * needs an entry after the set may have dropped it takes its own with AddRef. The terrain lookup,
 * block sizes and frame clock are static, so a test that changes one must put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/timers/TimeReal.h"
#include "grids/diamond/ZoneObjects.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace {

using BF::ByteArray;
using BF::ZoneObjects;
using Data = BF::ZoneObjects::Data;
using engine::Vector2;

// A terrain of w × h walking cells, one world unit each, from origin.
class FakeTask final : public BF::IAStartFindTask {
public:
    FakeTask(Vector2 origin, int32_t w, int32_t h) : origin_(origin), w_(w), h_(h) {}
    void CheckModelGrid() override {}
    Vector2 FindNearWalkPoint(Vector2 p) override { return p; }
    bool isCanWalker(Vector2) override { return true; }
    Vector2 RandomWalker() override { return origin_; }
    void Release() override {}
    void SetDataDirty(int32_t) override {}
    bool ToPathFindPoint(Vector2 p, engine::Vector2Int& cell) override {
        cell = {0, 0};
        // Floor, not a plain cast: a cast rounds toward zero and would put x = -0.5 in column 0
        // instead of off the terrain.
        const float x = std::floor(p.x - origin_.x), y = std::floor(p.y - origin_.y);
        // The negated range test also refuses NaN, for which every comparison is false. It must
        // come before the casts below, because converting a float that int32_t cannot hold is
        // undefined. From origin (100, 0), the point (105.5, 6.5) gives cell (5, 6).
        if (!(x >= 0 && x < float(w_) && y >= 0 && y < float(h_))) return false;
        cell = {int32_t(x), int32_t(y)};
        return true;
    }

private:
    Vector2 origin_;
    int32_t w_, h_;
};

// An owner address the lookup compares against.
BF::IBuildParent* const kParent = reinterpret_cast<BF::IBuildParent*>(uintptr_t(0x1000));

// One walking area with its set and the grid it is stamped into. The members are built in the
// order declared, so task must stay above set, whose initialiser uses task.get().
struct Terrain {
    rt::Ref<FakeTask> task;
    rt::Ref<ZoneObjects> set;
    ByteArray grid;
    Terrain(Vector2 origin, int32_t w, int32_t h, BF::IBuildParent* parent = kParent)
        : task(new FakeTask(origin, w, h)), set(new ZoneObjects(parent, task.get())), grid(w, h) {}
    // Entries keep their set alive, so dropping the reference alone would not end it; Release lets
    // go of the entries first.
    ~Terrain() { set->Release(); }
};

// Centre of walking cell (x, y) of a terrain at the origin.
Vector2 At(int32_t x, int32_t y) {
    return {float(x) + 0.5f, float(y) + 0.5f};
}

// Walks row by row, the same order as Block, so the two lists can be compared directly.
std::vector<std::pair<int, int>> NonZero(const ByteArray& g) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < g.yCount; ++y)
        for (int x = 0; x < g.xCount; ++x)
            if (g.Get(x, y) != 0) out.emplace_back(x, y);
    return out;
}

// Both corners are included: Block(8, 5, 11, 8) is 4 x 4 cells.
std::vector<std::pair<int, int>> Block(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.emplace_back(x, y);
    return out;
}

class ZoneObjectsTest : public ::testing::Test {
protected:
    // The lookup is static and may capture a test's locals by reference. Left in place, it would
    // outlive them and be called by a later test; CreateWithNoLookupLogsOneError also depends on
    // finding it empty.
    void TearDown() override { ZoneObjects::findTerrain = nullptr; }
};

TEST_F(ZoneObjectsTest, StampsAClippedBlockAroundTheCellAndTakesItBack) {
    struct Case {
        int cx, cy;
        std::vector<std::pair<int, int>> covered;
    };
    // The block is 4 x 4 and starts two cells before the entry's cell. Cell (10, 7) covers 8..11
    // by 5..8; cell (0, 0) starts at -2, so only 0..1 is left; cell (15, 15) would reach 16 and is
    // cut at 15.
    const Case cases[] = {
        {10, 7, Block(8, 5, 11, 8)}, {0, 0, Block(0, 0, 1, 1)}, {15, 15, Block(13, 13, 15, 15)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
        Terrain t({0, 0}, 16, 16);
        Data* d = t.set->Get(At(c.cx, c.cy).x, At(c.cx, c.cy).y);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(t.set->IsDirty());
        EXPECT_EQ(t.set->WaitingCount(), 1);
        EXPECT_TRUE(t.set->RefreshGrid(t.grid));
        EXPECT_FALSE(t.set->IsDirty());
        EXPECT_EQ(t.set->Count(), 1);
        EXPECT_TRUE(d->isSet);
        // The start is kept unclipped: for cell (0, 0) it is -2, although the grid is stamped only
        // from 0.
        EXPECT_EQ(d->setX, c.cx - 2);
        EXPECT_EQ(d->setY, c.cy - 2);
        EXPECT_EQ(NonZero(t.grid), c.covered);
        for (auto [x, y] : c.covered) EXPECT_EQ(t.grid.Get(x, y), 1);
        // The far side is exclusive: a block starting at cx - 2 and four wide ends at cx + 1, so
        // cx + 2 is already outside.
        EXPECT_TRUE(d->isContain(c.cx + 1, c.cy + 1));
        EXPECT_FALSE(d->isContain(c.cx + 2, c.cy));
        // Every refresh re-stamps: the counts stay those of one block.
        t.set->RefreshGrid(t.grid);
        EXPECT_EQ(NonZero(t.grid), c.covered);
        for (auto [x, y] : c.covered) EXPECT_EQ(t.grid.Get(x, y), 1);
        d->Remove();
        // Remove alone does not clear the grid; this refresh takes the block back and drops the
        // entry from the count.
        t.set->RefreshGrid(t.grid);
        EXPECT_TRUE(NonZero(t.grid).empty());
        EXPECT_EQ(t.set->Count(), 0);
    }
}

TEST_F(ZoneObjectsTest, TwoOnOneCellCountTwoUntilOneLeaves) {
    Terrain t({0, 0}, 16, 16);
    Data* a = t.set->Get(At(5, 5).x, At(5, 5).y);
    Data* b = t.set->Get(At(5, 5).x, At(5, 5).y);
    t.set->RefreshGrid(t.grid);
    // Each entry adds one to every cell of its block, so when one leaves the other's stamp must
    // survive as 1 rather than be cleared.
    for (auto [x, y] : Block(3, 3, 6, 6)) EXPECT_EQ(t.grid.Get(x, y), 2);
    a->Remove();
    t.set->RefreshGrid(t.grid);
    for (auto [x, y] : Block(3, 3, 6, 6)) EXPECT_EQ(t.grid.Get(x, y), 1);
    EXPECT_EQ(NonZero(t.grid), Block(3, 3, 6, 6));
    // A move un-stamps the old block and stamps the new one.
    EXPECT_EQ(b->SetNow(At(9, 9)), b);
    EXPECT_TRUE(t.set->IsDirty());
    t.set->RefreshGrid(t.grid);
    EXPECT_EQ(NonZero(t.grid), Block(7, 7, 10, 10));
}

TEST_F(ZoneObjectsTest, AnotherGridGetsEveryBlockAfresh) {
    Terrain t({0, 0}, 16, 16);
    t.set->Get(At(6, 6).x, At(6, 6).y);
    t.set->RefreshGrid(t.grid);
    ByteArray other(16, 16);
    // The entry is already stamped in the first grid and has not moved. If the set only applied
    // changes, this new, empty grid would stay empty.
    t.set->RefreshGrid(other);
    EXPECT_EQ(NonZero(other), Block(4, 4, 7, 7));
    for (auto [x, y] : Block(4, 4, 7, 7)) EXPECT_EQ(other.Get(x, y), 1);
    // The same grid reset to a new size starts afresh too.
    other.Reset(12, 12);
    t.set->RefreshGrid(other);
    // A value of 1 rules out both a skipped stamp and a doubled one. The block 4..7 still fits in
    // 12 x 12, so all 16 cells are expected.
    for (auto [x, y] : Block(4, 4, 7, 7)) EXPECT_EQ(other.Get(x, y), 1);
    EXPECT_EQ(NonZero(other).size(), 16u);
}

// After moves of every length and direction, at the edges, with entries on
// one cell, leaving and joining, the grid holds exactly a fresh stamp of every
// live entry where it stands: for other block sizes too, and for a grid whose
// counts claim more rows than its storage holds (stamped as far as it holds).
TEST_F(ZoneObjectsTest, RefreshedBytesEqualAFreshStampAfterAnyMoves) {
    struct Case {
        int32_t xSize, ySize, xOffset, yOffset;
        bool shortStorage;
    };
    // The cases after the default cover uneven sides, a single cell, a block of zero width that
    // stamps nothing, and a negative x offset, which starts the block one cell to the right of the
    // entry. The last one keeps the default block but sets shortStorage.
    const Case cases[] = {{4, 4, 2, 2, false}, {3, 5, 1, 3, false},  {1, 1, 0, 0, false},
                          {0, 2, 0, 0, false}, {5, 2, -1, 4, false}, {4, 4, 2, 2, true}};
    // An ASSERT leaves the test at once, so the statics are put back by a destructor. The old
    // values are read when the object is made, which has to be before the first case overwrites
    // them.
    struct Restore {  // the block statics, whatever happens
        const int32_t xs = ZoneObjects::XSize, ys = ZoneObjects::YSize;
        const int32_t xo = ZoneObjects::XOffset, yo = ZoneObjects::YOffset;
        ~Restore() {
            ZoneObjects::XSize = xs;
            ZoneObjects::YSize = ys;
            ZoneObjects::XOffset = xo;
            ZoneObjects::YOffset = yo;
        }
    } restore;
    constexpr int32_t kW = 12, kH = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xSize << "x" << c.ySize << " at -" << c.xOffset << ",-"
                                        << c.yOffset << (c.shortStorage ? " short storage" : ""));
        testsupport::LogCapture log;
        ZoneObjects::XSize = c.xSize;
        ZoneObjects::YSize = c.ySize;
        ZoneObjects::XOffset = c.xOffset;
        ZoneObjects::YOffset = c.yOffset;
        Terrain t({0, 0}, kW, kH);
        ByteArray fresh(kW, kH);
        // The storage stays at 12 x 10 = 120 bytes while the counts now claim 12 x 11 = 132. Both
        // arrays get the same counts, so they cut off at the same place and can be compared byte
        // for byte.
        if (c.shortStorage) t.grid.yCount = fresh.yCount = kH + 1;
        uint32_t seed = 51;
        // A fixed seed makes each run repeat the same moves. The shift leaves 24 bits, so the cast
        // is never negative and the result lies in 0..n-1.
        auto next = [&](int32_t n) { return int32_t((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
        std::vector<Data*> mine;
        std::vector<engine::Vector2Int> cells;
        // Keeps mine and cells in step: cells[i] is where mine[i] should stand. The extra count
        // keeps the pointer usable after the set has let the entry go.
        auto join = [&](int32_t x, int32_t y) {
            mine.push_back(t.set->Get(At(x, y).x, At(x, y).y));
            mine.back()->AddRef();
            cells.push_back({x, y});
        };
        for (int i = 0; i < 20; ++i) join(next(kW), next(kH));
        join(cells[0].x, cells[0].y);  // two on one cell
        for (int round = 0; round < 80; ++round) {
            for (size_t i = 0; i < mine.size(); ++i) {
                // Mostly steps of up to a block and a bit, now and then a jump anywhere.
                engine::Vector2Int& to = cells[i];
                if (next(8) == 0) {
                    to = {next(kW), next(kH)};
                } else {
                    // The step is -5..5, so with a 4-wide block the old and new blocks may
                    // overlap, touch or lie apart. Clamping gathers entries at the edges, where
                    // blocks are clipped.
                    to.x = std::clamp(to.x + next(11) - 5, 0, kW - 1);
                    to.y = std::clamp(to.y + next(11) - 5, 0, kH - 1);
                }
                // On the terrain the same entry must answer. Any other result would leave a stale
                // pointer in mine.
                ASSERT_EQ(mine[i]->SetNow(At(to.x, to.y)), mine[i]);
            }
            // Happens in rounds 3, 13 and so on up to 73. One joins for each that leaves, so the
            // total stays at 21.
            if (round % 10 == 3) {  // one leaves, a newcomer joins
                const size_t gone = size_t(next(int32_t(mine.size())));
                mine[gone]->Remove();
                // Gives up the test's own count, so the pointer must not be used after this; both
                // lists then drop the same index.
                mine[gone]->SubRef();
                mine.erase(mine.begin() + std::ptrdiff_t(gone));
                cells.erase(cells.begin() + std::ptrdiff_t(gone));
                join(next(kW), next(kH));
            }
            t.set->RefreshGrid(t.grid);
            // Cleared in place instead of made anew: the array keeps its raised yCount, and its
            // disagreement is logged once over all rounds.
            std::fill(fresh.bytes.begin(), fresh.bytes.end(), uint8_t(0));
            for (const engine::Vector2Int& cell : cells)
                fresh.AddRef(cell.x - c.xOffset, cell.y - c.yOffset, c.xSize, c.ySize);
            // Compares raw bytes, so a wrong count where blocks overlap shows up, not just a wrong
            // outline.
            ASSERT_EQ(t.grid.bytes, fresh.bytes) << "round " << round;
        }
        EXPECT_EQ(t.set->Count(), int32_t(mine.size()));
        EXPECT_EQ(log.Errors("disagree"), c.shortStorage ? 2u : 0u);  // once for each grid
        for (Data* d : mine) d->SubRef();
    }
}

TEST_F(ZoneObjectsTest, AnEntryRemovedBeforeItJoinsIsDroppedUnstamped) {
    Terrain t({0, 0}, 16, 16);
    Data* d = t.set->Get(At(4, 4).x, At(4, 4).y);
    d->AddRef();  // the mover's own
    d->Remove();
    // The entry was still waiting when it was removed, so this refresh discards it and releases
    // the set's count without ever adding it.
    t.set->RefreshGrid(t.grid);
    EXPECT_EQ(t.set->Count(), 0);
    EXPECT_EQ(t.set->WaitingCount(), 0);
    EXPECT_TRUE(NonZero(t.grid).empty());
    EXPECT_EQ(d->refCount(), 1);  // only the mover's is left
    EXPECT_TRUE(d->SubRef());
}

TEST_F(ZoneObjectsTest, SetNowOffTheTerrainMovesToTheTerrainThatHoldsIt) {
    Terrain a({0, 0}, 16, 16), b({100, 0}, 16, 16);
    // Stands in for the scene: answers with the set whose terrain contains the point, or an empty
    // reference. The terrains cover x 0..16 and 100..116, so at most one matches.
    ZoneObjects::findTerrain = [&](BF::IBuildParent* parent, Vector2 p) -> rt::Ref<ZoneObjects> {
        EXPECT_EQ(parent, kParent);
        engine::Vector2Int cell;
        for (Terrain* t : {&a, &b})
            if (t->task->ToPathFindPoint(p, cell)) return t->set;
        return {};
    };
    Data* d = ZoneObjects::Create(kParent, At(3, 3));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objs(), a.set.get());
    a.set->RefreshGrid(a.grid);
    EXPECT_FALSE(NonZero(a.grid).empty());

    // Relative to b's origin the point is in cell (5, 6), which gives the block 3..6 by 4..7
    // checked below.
    Data* moved = d->SetNow({105.5f, 6.5f});
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, d);
    // Read before a's next refresh: the test took no count of its own on d, and that refresh drops
    // the set's.
    EXPECT_TRUE(d->isRemove);
    EXPECT_EQ(moved->objs(), b.set.get());
    a.set->RefreshGrid(a.grid);
    EXPECT_TRUE(NonZero(a.grid).empty());
    b.set->RefreshGrid(b.grid);
    EXPECT_EQ(NonZero(b.grid), Block(3, 4, 6, 7));

    // Off every terrain: removed, and nothing answers.
    EXPECT_EQ(moved->SetNow({-50, -50}), nullptr);
    EXPECT_TRUE(moved->isRemove);
    b.set->RefreshGrid(b.grid);
    EXPECT_TRUE(NonZero(b.grid).empty());
    // No owner: no lookup at all.
    EXPECT_EQ(ZoneObjects::Create(nullptr, At(1, 1)), nullptr);
}

TEST_F(ZoneObjectsTest, CreateWithNoLookupLogsOneError) {
    testsupport::LogCapture log;
    EXPECT_EQ(ZoneObjects::Create(kParent, At(1, 1)), nullptr);
    EXPECT_EQ(log.Errors("no terrain lookup"), 1u);
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(ZoneObjectsTest, NonFiniteAndHugePositionsAreOffTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The last two pairs are finite but far beyond what int32_t can hold, so they must be refused
    // before any conversion to a cell.
    const Vector2 bad[] = {{nan, 1}, {1, nan}, {inf, 1}, {-inf, -inf}, {3e38f, 3e38f}, {-3e38f, 2}};
    for (Vector2 p : bad) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        Terrain t({0, 0}, 16, 16);
        // Get still hands out an entry for such a point. It joins at the refresh but is left
        // unstamped.
        Data* d = t.set->Get(p.x, p.y);
        t.set->RefreshGrid(t.grid);
        EXPECT_FALSE(d->isSet);
        EXPECT_TRUE(NonZero(t.grid).empty());
        Data* e = t.set->Get(At(2, 2).x, At(2, 2).y);
        EXPECT_EQ(e->SetNow(p), nullptr);  // no owner lookup installed for it
        EXPECT_TRUE(e->isRemove);
    }
}

TEST_F(ZoneObjectsTest, GetMinDistanceTakesTheStrictlyNearestLowerSlotOnTies) {
    Terrain t({0, 0}, 16, 16);
    Data* self = t.set->Get(5, 5);
    // A junk, non-null start value, never dereferenced, shows that the call itself sets best to
    // null when there is no other entry.
    Data* best = reinterpret_cast<Data*>(uintptr_t(1));
    EXPECT_EQ(t.set->GetMinDistance(self, {5, 5}, best), std::numeric_limits<float>::max());
    EXPECT_EQ(best, nullptr);

    Data* east = t.set->Get(7, 5);   // slot 1, distance 2
    Data* north = t.set->Get(5, 7);  // slot 2, the same distance
    Data* far = t.set->Get(12, 12);
    // The result is the squared distance: 2 cells away gives 4. No refresh has run yet, so waiting
    // entries are searched too, and east wins the tie with the lower slot.
    EXPECT_FLOAT_EQ(t.set->GetMinDistance(self, {5, 5}, best), 4.0f);
    EXPECT_EQ(best, east);
    east->Remove();
    // Remove takes effect for the search at once, without a refresh.
    EXPECT_FLOAT_EQ(t.set->GetMinDistance(self, {5, 5}, best), 4.0f);
    EXPECT_EQ(best, north);
    // A removed entry's slot is filled again by the next newcomer.
    t.set->RefreshGrid(t.grid);
    Data* close = t.set->Get(5.5f, 5);
    EXPECT_FLOAT_EQ(t.set->GetMinDistance(self, {5, 5}, best), 0.25f);
    EXPECT_EQ(best, close);
    // Distance is measured from the point passed in, not from the entry, which is only left out of
    // the search: (12, 11) to (12, 12) is 1.
    EXPECT_FLOAT_EQ(t.set->GetMinDistance(close, {12, 11}, best), 1.0f);
    EXPECT_EQ(best, far);
}

TEST_F(ZoneObjectsTest, AWaitEndsAfterHalfASecondOfRealTime) {
    float clock = 10.0f;
    // The source reads clock by reference at each Update, so a new value counts only after Update
    // is called.
    BF::TimeReal::SetFrameSource([&] { return BF::FrameTimes{0.016f, 0.016f, clock}; });
    BF::TimeReal::Update();
    Terrain t({0, 0}, 16, 16);
    Data* d = t.set->Get(1, 1);
    EXPECT_FALSE(d->isWaiting());
    d->SetWait();
    EXPECT_TRUE(d->isWaiting());
    clock = 10.49f;
    BF::TimeReal::Update();
    EXPECT_TRUE(d->isWaiting());
    // 10.5 - 10 is exactly 0.5 in float, so this checks the limit itself: the wait is over at half
    // a second, not just after it.
    clock = 10.5f;
    BF::TimeReal::Update();
    EXPECT_FALSE(d->isWaiting());
    EXPECT_FALSE(d->isWait);
    clock = 9.0f;  // the flag stays cleared even if the clock went back
    BF::TimeReal::Update();
    EXPECT_FALSE(d->isWaiting());
    // The static source refers to the local clock and must be dropped before the test returns.
    BF::TimeReal::SetFrameSource({});
}

TEST_F(ZoneObjectsTest, ReleaseDropsEveryEntryWhileHoldersKeepTheSet) {
    // Built by hand rather than as a Terrain, so that the test controls when the references go and
    // when Release runs.
    auto task = rt::Ref<FakeTask>(new FakeTask({0, 0}, 16, 16));
    auto set = rt::Ref<ZoneObjects>(new ZoneObjects(kParent, task.get()));
    Data* live = set->Get(At(3, 3).x, At(3, 3).y);
    live->AddRef();  // a mover's
    ByteArray grid(16, 16);
    set->RefreshGrid(grid);
    // Made after the refresh, so Release meets one entry that has joined and one that is still
    // waiting.
    Data* waiting = set->Get(At(4, 4).x, At(4, 4).y);
    waiting->AddRef();
    ZoneObjects* raw = set.get();
    set = nullptr;  // the scene grid forgets its task's set; the entries keep it
    raw->Release();
    raw->Release();  // twice: nothing more
    EXPECT_TRUE(raw->released());
    EXPECT_EQ(raw->Count(), 0);
    EXPECT_EQ(raw->WaitingCount(), 0);
    EXPECT_EQ(raw->task(), nullptr);
    EXPECT_EQ(raw->parent(), nullptr);
    // The set's count is gone and only the test's remains, so the entry can still be asked to
    // move.
    EXPECT_EQ(live->refCount(), 1);
    // A released set places nothing.
    EXPECT_EQ(live->SetNow(At(5, 5)), nullptr);
    EXPECT_TRUE(live->isRemove);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(raw->Get(1, 1), nullptr);
        EXPECT_EQ(log.Errors("released"), 1u);
    }
    Data* nearest = live;
    EXPECT_EQ(raw->GetMinDistance(live, {0, 0}, nearest), std::numeric_limits<float>::max());
    EXPECT_EQ(nearest, nullptr);
    EXPECT_EQ(waiting->refCount(), 1);
    // Once both entries are gone nothing keeps the set, so raw must not be used past these two
    // lines.
    EXPECT_TRUE(live->SubRef());
    EXPECT_TRUE(waiting->SubRef());  // the last entry out ends the set
}

TEST_F(ZoneObjectsTest, MovesAgainstRefreshesKeepTheCountsExact) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "moves against refreshes");
    Terrain t({0, 0}, 64, 64);
    constexpr int kMovers = 64;
    std::vector<Data*> mine;
    for (int i = 0; i < kMovers; ++i) {
        // Movers start in 64 different columns; later moves may put several on one cell.
        Data* d = t.set->Get(At(i % 64, (i * 7) % 64).x, At(i % 64, (i * 7) % 64).y);
        d->AddRef();
        mine.push_back(d);
    }
    std::atomic<bool> stop{false};
    std::thread refresher([&] {
        while (!stop.load()) t.set->RefreshGrid(t.grid);
    });
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 100; ++round) {
        for (Data*& d : mine) {
            // The shifted value is never negative, so the cell is always within 0..63 and the same
            // entry must come back.
            Data* after = d->SetNow(At(int(next() >> 8) % 64, int(next() >> 8) % 64));
            ASSERT_EQ(after, d);
            Data* nearest = nullptr;
            // The answer is not checked; the call is there to read the entries while the other
            // thread refreshes.
            t.set->GetMinDistance(d, d->GetNow(), nearest);
        }
        if (round % 50 == 0) {  // churn: one leaves, a newcomer joins
            // From here the refresher may drop the set's count at any moment; the mover's own
            // count keeps the entry valid until the SubRef.
            mine.front()->Remove();
            mine.front()->SubRef();
            mine.front() = t.set->Get(At(round % 64, 1).x, At(round % 64, 1).y);
            mine.front()->AddRef();
        }
    }
    stop = true;
    // The grid is written by the refresher, so it may be touched here only after the join. The
    // refresh that follows picks up moves made after the thread's last pass.
    refresher.join();
    t.set->RefreshGrid(t.grid);
    ByteArray fresh(64, 64);
    for (Data* d : mine) {
        engine::Vector2Int cell;
        ASSERT_TRUE(t.task->ToPathFindPoint(d->GetNow(), cell));
        // Spells out the default block, 4 x 4 starting two cells back, so this test relies on the
        // block statics being restored.
        fresh.AddRef(cell.x - 2, cell.y - 2, 4, 4);
    }
    EXPECT_EQ(t.grid.bytes, fresh.bytes);
    EXPECT_EQ(t.set->Count(), kMovers);
    for (Data* d : mine) d->SubRef();
}

TEST_F(ZoneObjectsTest, ReleaseWhileWorkersUseTheSetEndsItAfterThem) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "release during use");
    for (int run = 0; run < 20; ++run) {
        auto task = rt::Ref<FakeTask>(new FakeTask({0, 0}, 32, 32));
        auto set = rt::Ref<ZoneObjects>(new ZoneObjects(kParent, task.get()));
        task = nullptr;  // the set alone keeps its task
        std::vector<Data*> mine;
        for (int i = 0; i < 16; ++i) {
            mine.push_back(set->Get(At(i, i).x, At(i, i).y));
            mine.back()->AddRef();
        }
        std::atomic<bool> started{false};
        // The reference is copied into the thread, so the set outlives the main thread's own,
        // dropped below.
        std::thread searcher([held = set, &started] {  // a search holds its own reference
            ByteArray grid(32, 32);
            for (int i = 0; i < 200; ++i) {
                held->RefreshGrid(grid);
                started = true;
            }
        });
        std::thread mover([&mine] {
            for (int i = 0; i < 200; ++i)
                for (Data*& d : mine) {
                    if (d == nullptr) continue;
                    Data* after = d->SetNow(At(i % 32, (i * 3) % 32));
                    if (after != d) {  // released under it: off the grid, nothing answers
                        EXPECT_EQ(after, nullptr);
                        // The set has let go, so the mover returns its own count and nulls the
                        // slot; later passes and the final loop then skip it.
                        d->SubRef();
                        d = nullptr;
                        continue;
                    }
                    Data* nearest = nullptr;
                    // The mover's count keeps the entry and the entry keeps its set, so this call
                    // is valid even if Release falls just before it.
                    d->objs()->GetMinDistance(d, d->GetNow(), nearest);
                }
        });
        while (!started) std::this_thread::yield();
        // Runs once the searcher has finished at least one refresh. Where it lands among the moves
        // varies, hence the repeated runs.
        set->Release();  // the scene grid goes
        set = nullptr;
        searcher.join();
        mover.join();
        // Entries are left here only if the mover finished before the release; it has been joined,
        // so mine is no longer shared.
        for (Data* d : mine)
            if (d != nullptr) d->SubRef();
    }
}

TEST_F(ZoneObjectsTest, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    const rt::Type* type = reg.FindType("BF.ZoneObjects");
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(type->GetMethods("RefreshGrid").empty());
    EXPECT_FALSE(type->GetMethods("Release").empty());
}

}  // namespace
