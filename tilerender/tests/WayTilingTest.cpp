// Way tiling: cell keys, neighbour masks, tile names, ground variants, and
// which cells an edit re-tiles (on a fake visual that counts its tilings).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "WayFixture.h"
#include "runtime/Exception.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"
#include "tilerender/CellMap.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WRBase.h"
#include "tilerender/WayRendererBase.h"

namespace {

using BF::WayRendererBase;
using BF::WayResources;
using engine::Vector2;
using engine::Vector3;
using waytest::WayTest;

// Checks way tiling from the cell key up to whole edits. Signed x and y pack into one 32-bit key,
// y in the high half; the missing edge neighbours of a cell form a mask, and the tile whose name
// spells that mask is shown. The first tests take these steps singly, on small tile sets. The last
// ones drive a renderer whose visuals only count calls, so an edit is judged by the keys it
// re-tiles and the rebuilds it asks for. The lists an edit works with are static, so each edit
// must leave them empty.
TEST(WayKeys, PackAndSplitSignedHalves) {
    struct Case {
        int32_t x, y, key;
    } cases[] = {
        {3, 5, (5 << 16) | 3},
        {-1, 2, (2 << 16) | 0xFFFF},
        {0, -1, -65536},
        {-32768, 32767, int32_t((uint32_t(32767) << 16) | 0x8000u)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WayRendererBase::Key(c.x, c.y), c.key) << c.x << "," << c.y;
        int32_t x, y;
        WayRendererBase::SplitKey(c.key, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// A mask has one bit for each edge neighbour that is missing: 3 for left, 4 for right, 1 and 6 for
// the vertical pair. A lone way gives 2 + 8 + 16 + 64 = 90; ways above and below leave 8 + 16 =
// 24. Diagonal ways change nothing.
TEST(WayMasks, EdgeNeighboursOnlyMakeTheMask) {
    using Cells = std::set<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        Cells ways;
        int32_t mask;
    } cases[] = {
        {"lone", {}, 90},
        {"above and below", {{0, 1}, {0, -1}}, 24},
        {"diagonals only", {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}}, 90},
        {"left and right", {{-1, 0}, {1, 0}}, 66},
        {"all four", {{0, 1}, {0, -1}, {-1, 0}, {1, 0}}, 0},
    };
    for (const Case& c : cases) {
        auto has = [&](int32_t x, int32_t y) { return c.ways.contains({x, y}); };
        EXPECT_EQ(WayResources::MaskOf(0, 0, has), c.mask) << c.what;
    }
    // Beyond the key range nothing holds a way (no wrap to the other side).
    EXPECT_EQ(WayResources::MaskOf(32767, 0, [](int32_t, int32_t) { return true; }), 16);
}

class WaySets : public WayTest {};

TEST_F(WaySets, TileNamesGiveMasksAndUnknownMasksFallBack) {
    // The digits after the underscore are bit numbers: a has mask 0, a_1 has 2, a_13 has 2 + 8 =
    // 10. No tile here has 24 or 90, so those fall back to index 0.
    WayResources* set = Named({"a", "a_1", "a_13"});
    struct Case {
        int32_t mask, index;
    } cases[] = {{0, 0}, {2, 1}, {10, 2}, {24, 0}, {90, 0}};
    for (const Case& c : cases) EXPECT_EQ(set->ToMask(c.mask), c.index) << c.mask;
    // Any digit order: road_1346 and road_6431 are the same tile key.
    int32_t m1, m2;
    ASSERT_TRUE(WayResources::NameToMask("road_1346", m1));
    ASSERT_TRUE(WayResources::NameToMask("road_6431", m2));
    EXPECT_EQ(m1, 90);
    EXPECT_EQ(m1, m2);
    // The lone way of a full set shows the tile with all four digits.
    WayResources* ways = Ways();
    // Without neighbours the mask is 90, so this must find the tile of that mask and not the
    // fallback at index 0.
    EXPECT_EQ(ways->GetCurrent(0, 0, [](int32_t, int32_t) { return false; }), TileOf("ways", 90));
}

TEST_F(WaySets, BadTileNamesRaiseTheWholeNameUntilFixed) {
    for (const char* bad : {"a_2", "a_1_3"}) {
        WayResources* set = Named({"a", bad});
        // The second attempt must fail like the first: a lookup that broke off halfway may not be
        // kept as if it were finished.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                set->ToMask(0);
                ADD_FAILURE() << bad << " raised nothing";
            } catch (const rt::Exception& e) {
                EXPECT_STREQ(e.what(), bad);
            }
        }
        // Renaming the sprite in place is enough, because the names are read again after a
        // failure. Digit 3 is bit 3, so mask 8 now finds index 1.
        set->fullSprites[1]->name("a_3");
        EXPECT_EQ(set->ToMask(8), 1) << "fixed";
    }
}

TEST_F(WaySets, TwoTilesOfOneMaskAndNoTilesAreRefused) {
    // Both names reduce to mask 90, so neither tile could be preferred. The set is refused as a
    // whole, again on every call.
    WayResources* twice = Named({"a", "road_1346", "road_6431"});
    EXPECT_THROW(twice->ToMask(90), rt::ArgumentException);
    EXPECT_THROW(twice->ToMask(90), rt::ArgumentException) << "keeps failing";
    auto* empty = engine::ScriptableObject::CreateInstance<WayResources>("empty");
    EXPECT_EQ(empty->ToMask(0), -1);
    EXPECT_EQ(empty->GetCurrent(0, 0, [](int32_t, int32_t) { return false; }), nullptr);
    EXPECT_EQ(empty->GetCurrent(1, 0, [](int32_t, int32_t) { return false; }), nullptr);
    // The three lookups above all meet the empty set, yet the error is logged once, so drawing
    // many cells does not flood the log.
    EXPECT_EQ(log.Errors("no tiles"), 1u);
}

TEST_F(WaySets, GroundVariantsByCoordinatesAndTheirPlacement) {
    auto* ground = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("ground");
    engine::Texture2D* t = Texture("G");
    for (int i = 0; i < 7; ++i) {
        auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
        info->sprite = Sprite(t, i, "g" + std::to_string(i));
        info->size = {2, 1.5f};
        info->offset = {0, i == 4 ? 0.5f : 0.0f};
        waytest::Append(ground->sprites, info);
    }
    // Unlike in a cell key, x takes the high half and y is OR-ed in with its sign: (1 << 16) | 2 =
    // 65538. For y = -1 all 32 bits are set whatever x is, so the unsigned remainder by 7 is 3 in
    // every column.
    EXPECT_EQ(ground->RandomIndex(1, 2), 4);   // 65538 mod 7
    EXPECT_EQ(ground->RandomIndex(0, -1), 3);  // 4294967295 mod 7
    EXPECT_EQ(ground->RandomIndex(5, -1), 3);  // every x with y -1
    EXPECT_EQ(ground->GetInfo(1, 2), ground->sprites[4].get());
    auto* sr = engine::SceneObject::Create("block")->AddComponent<engine::SpriteRenderer>();
    Vector3 p(2, 1, 0);
    // Set changes p through the reference. The offset 0.5 of variant 4 lifts y from 1 to 1.5, and
    // z becomes 0.0015, a thousandth of the lifted y.
    ground->Set(sr, 1, 2, p);
    EXPECT_EQ(p, Vector3(2, 1.5f, 0.0015f));
    EXPECT_EQ(sr->transform()->localPosition(), p);
    EXPECT_EQ(sr->sprite(), ground->sprites[4]->sprite.get());
    EXPECT_EQ(sr->drawMode(), engine::SpriteDrawMode::Sliced);
    EXPECT_EQ(sr->size(), Vector2(2, 1.5f));
    // Without variants: no modulo by zero, nothing shown, one error.
    auto* none = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("none");
    EXPECT_EQ(none->RandomIndex(1, 2), -1);
    EXPECT_EQ(none->GetInfo(1, 2), nullptr);
    Vector3 q(2, 1, 0);
    // The renderer still holds the sprite of variant 4, so a null sprite afterwards shows that Set
    // clears it, while the position stays as it was.
    none->Set(sr, 1, 2, q);
    EXPECT_EQ(q, Vector3(2, 1, 0));
    EXPECT_EQ(sr->sprite(), nullptr);
    EXPECT_EQ(log.Errors("no variants"), 1u);
    // Hot code places a block by name; the adjusted position comes back.
    const rt::Type* type = rt::Registry::Instance().FindType("BF.WayRandomAsset");
    ASSERT_NE(type, nullptr);
    const rt::Object self{engine::Handle<BF::WayRandomAsset>(ground)};
    // The position goes in by value here, so the adjusted one can only come back as the call's
    // result.
    const rt::Object placed = type->GetMethod("Set")->Call(self, engine::Handle<engine::SpriteRenderer>(sr),
                                                           int32_t(1), int32_t(2), Vector3(2, 1, 0));
    EXPECT_EQ(placed.As<Vector3>(), Vector3(2, 1.5f, 0.0015f));
    EXPECT_EQ(type->GetMethod("RandomIndex")->Call(self, int32_t(0), int32_t(-1)).As<int32_t>(), 3);
}

TEST(WayScratch, TheReTileSetGrowsClearsAndForgets) {
    BF::KeyScratchSet s;
    // Later rounds insert the same keys again; one left behind by clear would make insert return
    // false.
    for (int round = 0; round < 3; ++round) {
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) ASSERT_TRUE(s.insert(WayRendererBase::Key(x - 50, y - 50)));
        EXPECT_EQ(s.size(), 10000u);
        // x and y run from -50 to 49, so this key is already in the set and insert must refuse it.
        // Key(50, 0) below lies one column outside.
        EXPECT_FALSE(s.insert(WayRendererBase::Key(-50, 49)));
        EXPECT_TRUE(s.contains(WayRendererBase::Key(49, -50)));
        EXPECT_FALSE(s.contains(WayRendererBase::Key(50, 0)));
        s.clear();
        EXPECT_TRUE(s.empty());
        EXPECT_FALSE(s.contains(WayRendererBase::Key(0, 0)));
    }
}

// Runs the same random adds and removes on the cell map and on a standard map. The fixed seed
// makes a failure repeatable, and the unsigned arithmetic wraps by definition.
TEST(WayScratch, TheCellMapAgreesWithAPlainMapAndKeepsInsertionOrder) {
    BF::CellMap<int32_t> cells;
    std::map<int32_t, int32_t> plain;
    std::vector<int32_t> order;  // insertion order of the live keys
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int step = 0; step < 20000; ++step) {
        // Keys from a small square, so adds and removes meet often.
        const int32_t key = WayRendererBase::Key(int32_t(next() % 40) - 20, int32_t(next() % 40) - 20);
        // About two steps in three add. With only 40 * 40 = 1600 possible keys, repeated adds soon
        // become common and must throw without changing the map.
        if (next() % 3 != 0) {
            if (plain.contains(key)) {
                EXPECT_THROW(cells.Add(key, step), rt::ArgumentException);
            } else {
                cells.Add(key, step);
                plain[key] = step;
                order.push_back(key);
            }
        } else {
            int32_t out = -1;
            const bool had = plain.erase(key) > 0;
            ASSERT_EQ(cells.Remove(key, out), had) << step;
            // The other keys keep their order, and a key that is added again later goes to the
            // end.
            if (had) std::erase(order, key);
        }
        // The full comparison is costly, so it runs every 997 steps. Equal sizes plus every plain
        // key found with its value mean that both hold the same cells.
        if (step % 997 == 0) {
            ASSERT_EQ(cells.size(), plain.size());
            for (auto [k, v] : plain) ASSERT_EQ(*cells.find(k), v) << step;
            ASSERT_EQ(cells.Keys(), order) << step;
        }
    }
}

TEST_F(WaySets, DesignerSetsLoadAsDataAssets) {
    auto* ground = dynamic_cast<BF::WayRandomAsset*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.WayRandomAsset", "fields": {"width": 3, "perlinScale": 0.25, "needSorted": true}})",
        "ground.asset", "ground"));
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->width, 3);
    // The JSON does not name height, so this is the default of the type, as is the width of 1
    // below.
    EXPECT_EQ(ground->height, 2);
    EXPECT_FLOAT_EQ(ground->perlinScale, 0.25f);
    EXPECT_TRUE(ground->needSorted);
    auto* ways = dynamic_cast<WayResources*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.WayResources", "fields": {"height": 2}})", "ways.asset", "ways"));
    ASSERT_NE(ways, nullptr);
    EXPECT_EQ(ways->width, 1);
    EXPECT_EQ(ways->height, 2);
    EXPECT_EQ(ways->ToMask(0), -1) << "no tiles yet";
}

// ---- which cells an edit re-tiles -------------------------------------------

struct FakeCell {
    int32_t key = 0;
    bool shown = true;
};

// Stands in for a real visual and records what the base class asks of it. The base gets the
// address of map before map is constructed, so its constructor may store the pointer but not use
// it.
class CountingWR final : public BF::WRBase<FakeCell> {
public:
    explicit CountingWR(WayResources* set) : WRBase(&map, set) {}
    BF::CellMap<FakeCell> map;
    std::map<int32_t, int> sets;  // re-tiles per key
    int dirty = 0, freed = 0;
    FakeCell Create(int32_t key, int32_t, int32_t) override {
        // Create itself enters the cell into the map. The cell carries its key because Set
        // receives only the cell and counts by that key.
        sprites->Add(key, FakeCell{key});
        return *sprites->find(key);
    }
    void Set(FakeCell& t, engine::Sprite*) override { ++sets[t.key]; }
    void Free(FakeCell) override { ++freed; }
    void SetEnable(FakeCell& t, bool enabled) override { t.shown = enabled; }
    void SetDirty() override { ++dirty; }
    // Forgets the counts of the setup but keeps the cells, so only the edit under test is
    // measured.
    void Reset() {
        sets.clear();
        dirty = 0;
    }
};

int32_t K(int32_t x, int32_t y) {
    return WayRendererBase::Key(x, y);
}

TEST_F(WaySets, EachEditReTilesEveryAffectedCellOnceAndAsksOneRebuild) {
    WayResources* set = Ways();
    // The expected maps list every re-tiled key with its count, so an extra or a double re-tile
    // fails too. In the move, (1, 0) and (0, 1) touch both the old and the new cell and still
    // count once. Remove(0, 0, 2, 1) takes a width and a height: it clears (0, 0) and (1, 0),
    // leaving (2, 0) to re-tile.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> before;
        std::function<void(CountingWR&)> edit;
        std::map<int32_t, int> sets;
        int dirty;
    } cases[] = {
        {"add next to a way", {{5, 6}}, [](CountingWR& w) { w.Add(5, 5); }, {{K(5, 5), 1}, {K(5, 6), 1}}, 1},
        {"remove next to a way", {{5, 6}, {5, 5}}, [](CountingWR& w) { w.Remove(5, 5); }, {{K(5, 6), 1}}, 1},
        {"remove an unshown cell", {{5, 6}}, [](CountingWR& w) { w.Remove(5, 5); }, {}, 0},
        {"adds of two",
         {},
         [](CountingWR& w) {
             w.Adds(std::vector<int32_t>{K(0, 0), K(0, 1)});
         },
         {{K(0, 0), 1}, {K(0, 1), 1}},
         1},
        {"refresh of a row",
         {{0, 0}},
         [](CountingWR& w) {
             BF::CellKeySet s;
             for (int32_t x = 0; x < 3; ++x) s.insert(K(x, 0));
             w.Refresh(s);
         },
         {{K(0, 0), 1}, {K(1, 0), 1}, {K(2, 0), 1}},
         1},
        {"move beside itself",
         {{0, 0}, {1, 0}, {0, 1}},
         [](CountingWR& w) { w.Move(0, 0, 1, 1); },
         {{K(1, 1), 1}, {K(1, 0), 1}, {K(0, 1), 1}},
         1},
        {"removes of a block",
         {{0, 0}, {1, 0}, {2, 0}},
         [](CountingWR& w) { w.Remove(0, 0, 2, 1); },
         {{K(2, 0), 1}},
         1},
        {"set empty re-tiles nothing",
         {{0, 0}, {1, 0}},
         [](CountingWR& w) { w.SetEmpty(0, 0, 1, 1); },
         {},
         1},
    };
    for (const Case& c : cases) {
        CountingWR w(set);
        for (auto [x, y] : c.before) w.Add(x, y);
        w.Reset();
        c.edit(w);
        EXPECT_EQ(w.sets, c.sets) << c.what;
        EXPECT_EQ(w.dirty, c.dirty) << c.what;
        // These lists are shared by all renderers of this cell type, so leftovers would leak into
        // the next edit.
        EXPECT_TRUE(CountingWR::Changes.empty() && CountingWR::SetTemps.empty()) << c.what;
    }
}

TEST_F(WaySets, AFailingEditStillEmptiesTheSharedLists) {
    WayResources* set = Named({"a", "a_9"});
    // The name a_9 makes the mask lookup throw in the middle of the refresh, when the shared lists
    // are already in use.
    CountingWR w(set);
    BF::CellKeySet s;
    s.insert(K(0, 0));
    s.insert(K(1, 0));
    EXPECT_THROW(w.Refresh(s), rt::Exception);
    EXPECT_TRUE(CountingWR::Changes.empty());
    EXPECT_TRUE(CountingWR::SetTemps.empty());
    EXPECT_THROW(w.Adds(std::vector<int32_t>{K(5, 5), K(5, 5)}), rt::ArgumentException);
    EXPECT_FALSE(w.map.contains(K(5, 5))) << "a repeated key is found before any change";
    EXPECT_TRUE(CountingWR::SetTemps.empty());
}

}  // namespace
