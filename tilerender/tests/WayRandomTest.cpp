// Random ground tiles in both forms: block rectangles, the covering-block
// search, variant placement and choice, the batched rebuild and its sort,
// and the failures of bad sets and edits.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "WayFixture.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"
#include "tilerender/WayRandomRenderer.h"

namespace {

using BF::WayRandomRenderer;
using BF::WayRandomRenderer2;
using BF::WayRandomShow;
using engine::Vector2;
using engine::Vector3;
using waytest::WayTest;

// Runs one set of checks against both random ground renderers and then a few that concern a single
// form. The fixture hangs a renderer under the grid with seven variants and blocks of 2 × 2 units.
// A test edits through the calls both forms share and reads the result back through a small form
// struct, which hides whether a block is a sprite renderer or a batched record. Origins are packed
// into one integer key, and that key picks the variant. The batched form rebuilds its meshes late,
// so its tests call Step or RefreshNow before they look at batches.
int32_t K(int32_t x, int32_t y) {
    return BF::CellKey(x, y);
}
using Cells = std::set<std::pair<int32_t, int32_t>>;

struct SpriteGround {
    using R = WayRandomRenderer;
    // Gives null for an origin without a block. The helpers below dereference the result
    // unchecked, so a test may ask them about shown origins only.
    static engine::SpriteRenderer* Tile(R* r, int32_t x, int32_t y) {
        auto* t = r->sprites.find(K(x, y));
        return t ? t->get() : nullptr;
    }
    static engine::Sprite* SpriteAt(R* r, int32_t x, int32_t y) { return Tile(r, x, y)->sprite(); }
    // A hidden block keeps its map entry and its tile; its scene object is merely inactive.
    static bool Visible(R* r, int32_t x, int32_t y) { return Tile(r, x, y)->sceneObject()->activeSelf(); }
    static Vector3 Position(R* r, int32_t x, int32_t y) {
        return Tile(r, x, y)->transform()->localPosition();
    }
    // Collects the keys of the map, so hidden blocks are in the result too. Visibility has to be
    // asked for separately.
    static Cells Shown(R* r) {
        Cells c;
        r->sprites.ForEach([&](int32_t key, auto&) {
            int32_t x, y;
            BF::SplitCellKey(key, x, y);
            c.insert({x, y});
        });
        return c;
    }
};
struct BatchedGround {
    using R = WayRandomRenderer2;
    // The map holds plain pointers to records here, hence the single dereference where the sprite
    // form needs get().
    static BF::SpriteSR::Renderer* Record(R* r, int32_t x, int32_t y) {
        auto* t = r->records().find(K(x, y));
        return t ? *t : nullptr;
    }
    static engine::Sprite* SpriteAt(R* r, int32_t x, int32_t y) { return Record(r, x, y)->sprite(); }
    // A record has no scene object of its own, so its enabled flag stands for visibility.
    static bool Visible(R* r, int32_t x, int32_t y) { return Record(r, x, y)->enabled(); }
    static Vector3 Position(R* r, int32_t x, int32_t y) { return Record(r, x, y)->localPosition; }
    static Cells Shown(R* r) {
        Cells c;
        r->records().ForEach([&](int32_t key, auto&) {
            int32_t x, y;
            BF::SplitCellKey(key, x, y);
            c.insert({x, y});
        });
        return c;
    }
};

template <class Form>
class Ground : public WayTest {
protected:
    using R = typename Form::R;
    // The block size of 2 × 2 matches the size of the variants. Tests that use a set with 1 × 1
    // variants must change sizeX and sizeY as well.
    Ground() {
        ground = Variants("ground", 7);
        renderer = engine::SceneObject::Create("ground")->AddComponent<R>();
        renderer->transform()->SetParent(gridObject->transform(), false);
        renderer->asset = ground;
        renderer->set_parent(grid);
        renderer->sizeX = 2;
        renderer->sizeY = 2;
    }
    // `count` variants, 2 × 2 units, variant 4 raised by half a unit.
    BF::WayRandomAsset* Variants(const char* name, int32_t count) {
        // With a count of 0 the loop adds nothing and the result is a valid asset with an empty
        // sprite list.
        auto* a = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>(name);
        engine::Texture2D* t = Texture(name);
        for (int32_t i = 0; i < count; ++i) {
            auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
            info->sprite = Sprite(t, i, std::string(name) + std::to_string(i));
            info->size = {2, 2};
            // (1, 1) is the middle of a 2 × 2 block. The offset is added to the origin, so variant
            // 4 at (1, 2) stands at (1 + 1, 2 + 1.5) = (2, 3.5).
            info->offset = {1, i == 4 ? 1.5f : 1.0f};
            waytest::Append(a->sprites, info);
        }
        return a;
    }
    // Replaces whatever was shown before. The pairs are block origins, not the unit cells a block
    // covers.
    void Show(const Cells& cells) {
        BF::CellKeySet s;
        for (auto [x, y] : cells) s.insert(K(x, y));
        renderer->Refresh(s);
    }
    BF::WayRandomAsset* ground;
    R* renderer;
};
using Forms = ::testing::Types<SpriteGround, BatchedGround>;
TYPED_TEST_SUITE(Ground, Forms);

// A rectangle's width and height are numbers of blocks, and the walk steps by the block size.
// Remove(0, 0, 2, 1) therefore visits (0, 0) and (2, 0) and leaves the block at (1, 0). Turning a
// moved rectangle swaps the offsets: (2, 0) lies 2 to the right of the corner and lands 2 above
// it, at (10, 12).
TYPED_TEST(Ground, RectanglesCountInBlocks) {
    auto* r = this->renderer;
    struct Case {
        const char* what;
        Cells before;
        std::function<void()> edit;
        Cells after;
    } cases[] = {
        {"remove (0,0,2,1)",
         {{0, 0}, {2, 0}, {4, 0}, {1, 0}},
         [&] { r->Remove(0, 0, 2, 1); },
         {{4, 0}, {1, 0}}},
        {"move rect turned",
         {{0, 0}, {2, 0}, {6, 6}},
         [&] { r->MoveRect(true, 0, 0, 2, 1, 10, 10); },
         {{6, 6}, {10, 10}, {10, 12}}},
        {"move rect",
         {{0, 0}, {2, 0}},
         [&] { r->MoveRect(false, 0, 0, 2, 1, 10, 10); },
         {{10, 10}, {12, 10}}},
        {"removes",
         {{0, 0}, {2, 0}},
         [&] {
             // (9, 9) is not shown; a key without a block must not disturb the removal of the
             // others.
             r->Removes({K(2, 0), K(9, 9)});
         },
         {{0, 0}}},
        {"adds",
         {{0, 0}},
         [&] {
             r->Adds({K(2, 0), K(4, 0)});
         },
         {{0, 0}, {2, 0}, {4, 0}}},
        {"move", {{0, 0}}, [&] { r->Move(0, 0, 3, 3); }, {{3, 3}}},
    };
    for (const Case& c : cases) {
        this->Show(c.before);
        c.edit();
        EXPECT_EQ(TypeParam::Shown(r), c.after) << c.what;
    }
    // SetEmpty(4, 4, 1, 2) visits (4, 4) and (4, 6).
    this->Show({{4, 4}, {4, 5}, {4, 6}});
    r->SetEmpty(4, 4, 1, 2);
    EXPECT_FALSE(TypeParam::Visible(r, 4, 4));
    // The walk goes from y 4 straight to y 6, so the block whose origin lies between the steps
    // keeps its state.
    EXPECT_TRUE(TypeParam::Visible(r, 4, 5));
    EXPECT_FALSE(TypeParam::Visible(r, 4, 6));
    r->Recover(4, 4, 1, 2);
    EXPECT_TRUE(TypeParam::Visible(r, 4, 4));
    EXPECT_TRUE(TypeParam::Visible(r, 4, 6));
}

// A step of zero would never advance through a rectangle and a negative one would walk away from
// its end, so such sizes have to visit nothing at all.
TYPED_TEST(Ground, BlockSizesOfZeroVisitNothing) {
    auto* r = this->renderer;
    this->Show({{0, 0}, {1, 1}});
    for (auto [sx, sy] : {std::pair{0, 2}, {2, 0}, {-1, -1}}) {
        r->sizeX = sx;
        r->sizeY = sy;
        // The rectangle holds both blocks and is a million blocks wide and high, so a walk that
        // ignored the bad size would show up as a changed set or a test that hangs.
        r->Remove(0, 0, 1000000, 1000000);
        r->MoveRect(false, 0, 0, 5, 5, 9, 9);
        EXPECT_EQ(TypeParam::Shown(r), (Cells{{0, 0}, {1, 1}})) << sx << "," << sy;
        int32_t rx, ry;
        // A block without extent covers no cell, so (1, 0) finds nothing although (0, 0) is shown
        // beside it. The answer is true with -1 as the origin.
        EXPECT_TRUE(r->CheckPosition(1, 0, rx, ry));
        EXPECT_EQ(rx, -1);
    }
    // A huge rectangle is clipped to the key range, not walked past it.
    r->sizeX = r->sizeY = 1;
    // The rectangle runs from x -2000000000 to 99999999 in row 0. Clipping still leaves (0, 0)
    // inside, while (1, 1) lies one row above and stays.
    r->Remove(-2000000000, 0, 2100000000, 1);
    EXPECT_EQ(TypeParam::Shown(r), (Cells{{1, 1}}));
    // Only the presence of the message matters here, not how often the calls above raised it.
    EXPECT_GE(this->log.Errors("outside -32768..32767"), 1u);
}

// The block at (2, 2) covers x and y from 2 to 3. The call returns false just for the origin
// itself; another cell gives true, with the covering origin or with -1, -1 when there is none. (4,
// 3) is the first column past the edge.
TYPED_TEST(Ground, CheckPositionFindsTheCoveringBlock) {
    this->Show({{2, 2}});
    struct Case {
        int32_t x, y;
        bool result;
        int32_t rx, ry;
    } cases[] = {{3, 3, true, 2, 2}, {2, 2, false, 2, 2}, {5, 5, true, -1, -1}, {4, 3, true, -1, -1}};
    for (const Case& c : cases) {
        // 99 is in none of the expected results, so an output the call forgot to write makes the
        // case fail.
        int32_t rx = 99, ry = 99;
        EXPECT_EQ(this->renderer->CheckPosition(c.x, c.y, rx, ry), c.result) << c.x << "," << c.y;
        EXPECT_EQ(rx, c.rx) << c.x << "," << c.y;
        EXPECT_EQ(ry, c.ry) << c.x << "," << c.y;
    }
}

TYPED_TEST(Ground, VariantsFollowTheCellAndPlaceByTheirOffset) {
    auto* r = this->renderer;
    r->Add(1, 2);  // variant 4: offset (1, 1.5)
    EXPECT_EQ(TypeParam::SpriteAt(r, 1, 2), this->ground->sprites[4]->sprite.get());
    // The depth is a thousandth of the height: y 3.5 gives z 0.0035. Blocks higher up thus lie
    // further along z.
    EXPECT_EQ(TypeParam::Position(r, 1, 2), Vector3(2, 3.5f, 0.0035f));
    // Key -1 read as an unsigned number is 4294967295, and 4294967295 mod 7 = 3. A signed
    // remainder would be negative and no valid index.
    r->Add(0, -1);  // variant 3
    EXPECT_EQ(TypeParam::SpriteAt(r, 0, -1), this->ground->sprites[3]->sprite.get());
    const Vector3 p = TypeParam::Position(r, 0, -1);
    EXPECT_FLOAT_EQ(p.z, 0.001f * p.y);
    // The same origin shows the same variant again after Clear and after Refresh.
    engine::Sprite* before = TypeParam::SpriteAt(r, 1, 2);
    // Choosing by key keeps no state between calls, so emptying the renderer must not alter the
    // picture an origin gets.
    r->Clear();
    r->Add(1, 2);
    EXPECT_EQ(TypeParam::SpriteAt(r, 1, 2), before);
    this->Show({{1, 2}});
    EXPECT_EQ(TypeParam::SpriteAt(r, 1, 2), before);
    // A moved block shows the variant of its new origin.
    r->Move(1, 2, 1, 0);  // 65536 mod 7 = 2
    EXPECT_EQ(TypeParam::SpriteAt(r, 1, 0), this->ground->sprites[2]->sprite.get());
    // A move from an origin without a block is logged with its coordinates and does not throw,
    // unlike a move onto a shown origin.
    r->Move(8, 8, 9, 9);
    EXPECT_EQ(this->log.Errors("Move sourceX:8 sourceY:8 dstX:9 dstY:9"), 1u);
}

// The calls log one error each, also when both coordinates are out of range, and change no block.
// A coordinate cut down to 16 bits would instead name a different, valid cell: 40000 would become
// -25536.
TYPED_TEST(Ground, OneCellCallsOutsideTheKeyRangeSaySo) {
    this->renderer->Add(0, 0);
    this->renderer->Remove(40000, 0);
    this->renderer->SetEmpty(0, -40000);
    this->renderer->Recover(40000, 40000);
    EXPECT_EQ(this->log.Errors("outside -32768..32767"), 3u);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 0, 0));
}

// The target keys are checked before the first insertion. Otherwise Adds would leave (6, 6) behind
// when it reaches (2, 0), which is shown, or the second (6, 6), and Move would lose its source
// block.
TYPED_TEST(Ground, EditsOntoShownOriginsFailBeforeAnyChange) {
    auto* r = this->renderer;
    this->Show({{0, 0}, {2, 0}});
    EXPECT_THROW(r->Add(0, 0), rt::ArgumentException);
    EXPECT_THROW(r->Adds({K(6, 6), K(2, 0)}), rt::ArgumentException);
    EXPECT_THROW(r->Adds({K(6, 6), K(6, 6)}), rt::ArgumentException);
    EXPECT_THROW(r->Move(0, 0, 2, 0), rt::ArgumentException);
    EXPECT_EQ(TypeParam::Shown(r), (Cells{{0, 0}, {2, 0}}));
    // A bad coordinate is reported in the log, whereas a duplicate origin throws.
    r->Add(40000, 1);
    EXPECT_EQ(this->log.Errors("outside -32768..32767"), 1u);
}

// With no variants there is no count to reduce the key by, so the block is entered with a null
// sprite. Two edits give one message, which keeps a broken set from flooding the log.
TYPED_TEST(Ground, ASetWithoutVariantsDrawsNothingAndSaysSo) {
    auto* r = this->renderer;
    r->asset = this->Variants("none", 0);
    r->Add(0, 0);
    r->Add(2, 0);
    EXPECT_EQ(TypeParam::SpriteAt(r, 0, 0), nullptr);
    EXPECT_EQ(this->log.Errors("no variants"), 1u);
    // Lets the batched form run its late rebuild over records that have no sprite.
    this->Step();
    // Losing the asset is a different failure with its own message, again logged once for two
    // edits.
    r->asset = nullptr;
    r->Add(4, 0);
    r->Add(6, 0);
    EXPECT_EQ(this->log.Errors("no ground set"), 1u);
    this->Step();
}

// ---- the batched form ---------------------------------------------------------

class BatchedGroundTest : public Ground<BatchedGround> {};

// Removing an absent origin asks for a rebuild here, and two requests in one frame share a single
// late callback.
TEST_F(BatchedGroundTest, RemoveOfAnAbsentOriginStillRebuildsOnce) {
    // Runs whatever setup left pending, so the counts below come from the removes alone.
    Step();
    ASSERT_EQ(LateCallbacks(), 0);
    renderer->Remove(30, 30);
    renderer->Remove(31, 30);
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(LateCallbacks(), 0);
}

// Under the height sort a batch can hold only neighbours in the order that share a texture. T1,
// T2, T1 therefore needs three batches, although there are two textures.
TEST_F(BatchedGroundTest, SortedByHeightATextureChangeStartsABatch) {
    // Records at y 3, 2 and 1 on T1, T2, T1.
    auto* a = engine::ScriptableObject::CreateInstance<BF::WayRandomAsset>("sorted");
    engine::Texture2D* t1 = Texture("T1");
    engine::Texture2D* t2 = Texture("T2");
    // For x = 0 the variant is y mod 3: y 3 → 0, y 2 → 2, y 1 → 1.
    struct V {
        engine::Texture2D* t;
        int32_t tile;
    } variants[] = {{t1, 0}, {t1, 1}, {t2, 2}};
    for (const V& v : variants) {
        auto info = rt::New<BF::WayRandomAsset::SpriteInfo>();
        info->sprite = Sprite(v.t, v.tile, v.t->name() + std::to_string(v.tile));
        info->size = {1, 1};
        waytest::Append(a->sprites, info);
    }
    a->needSorted = true;
    renderer->asset = a;
    renderer->sizeX = renderer->sizeY = 1;
    // The keys are handed over as 1, 3, 2 so that insertion order cannot pass for the sort.
    renderer->Adds({K(0, 1), K(0, 3), K(0, 2)});
    renderer->RefreshNow();
    ASSERT_EQ(renderer->currentIndex(), 3);
    BF::SpriteSR* b[3] = {renderer->GetOrCreate(0), renderer->GetOrCreate(1), renderer->GetOrCreate(2)};
    for (BF::SpriteSR* batch : b) ASSERT_EQ(batch->mesh()->vertexCount(), 4);
    EXPECT_EQ(b[0]->properties().GetTexture("_MainTex"), nullptr) << "own material, texture on it";
    EXPECT_EQ(b[0]->material->mainTexture(), t1);
    EXPECT_EQ(b[1]->material->mainTexture(), t2);
    EXPECT_EQ(b[2]->material->mainTexture(), t1);
    // The first batch holds the top row. The record sits at y 3 with no offset set, and its first
    // vertex is half a unit higher, at 3.5.
    EXPECT_FLOAT_EQ(b[0]->mesh()->vertices()[0].y, 3.5f);
    EXPECT_FLOAT_EQ(b[2]->mesh()->vertices()[0].y, 1.5f);
    // Unsorted: by sprite, one batch per texture.
    a->needSorted = false;
    renderer->RefreshNow();
    // Grouped by texture, the three records fit in two batches. The third is switched off rather
    // than destroyed, so b[2] can still be read, and the 3 × 4 vertices are spread over the first
    // two.
    EXPECT_FALSE(b[2]->meshRenderer->enabled());
    EXPECT_EQ(b[0]->mesh()->vertexCount() + b[1]->mesh()->vertexCount(), 12);
}

// ---- the list-driven form -------------------------------------------------------

class SpriteGroundTest : public Ground<SpriteGround> {};

// The move takes place while the block still waits for its turn to fall. The running animation
// must neither leave it hidden nor pull it back to the old place.
TEST_F(SpriteGroundTest, ABlockMovedDuringTheFallShowsAtItsNewPlace) {
    Show({{0, 0}, {0, 2}, {0, 4}});
    Step();
    renderer->BeginAnim(nullptr);
    Step(0.05);  // rows 2 and 0 are still hidden
    renderer->Move(0, 0, 10, 10);
    const Vector3 placed = SpriteGround::Position(renderer, 10, 10);
    // Another 0.5 s, giving the steps still to come the chance to touch the moved tile.
    for (int i = 0; i < 10; ++i) Step(0.05);
    engine::SpriteRenderer* moved = SpriteGround::Tile(renderer, 10, 10);
    EXPECT_TRUE(moved->enabled());
    EXPECT_EQ(moved->transform()->localPosition(), placed);
}

// This component takes its origins from showPositions, and Refresh brings the shown blocks in line
// with that list.
TEST_F(SpriteGroundTest, TheShowListDecidesTheBlocks) {
    auto* show = engine::SceneObject::Create("show")->AddComponent<WayRandomShow>();
    show->transform()->SetParent(gridObject->transform(), false);
    show->asset = ground;
    show->parent = grid;
    show->sizeX = show->sizeY = 2;
    auto list = [](std::initializer_list<engine::Vector2Int> cells) {
        auto l = rt::ListOf<engine::Vector2Int>::New();
        for (const auto& c : cells) l.Add(c);
        return l;
    };
    show->showPositions = list({{0, 0}, {2, 0}});
    show->Refresh();
    EXPECT_TRUE(show->Has(0, 0));
    EXPECT_TRUE(show->Has(2, 0));
    // The second list keeps (2, 0), drops (0, 0) and adds (4, 4), so one tile is freed and one is
    // needed.
    show->showPositions = list({{2, 0}, {4, 4}});
    show->Refresh();
    EXPECT_FALSE(show->Has(0, 0));
    EXPECT_TRUE(show->Has(4, 4));
    EXPECT_EQ(show->Pools.size(), 0u) << "the freed tile was taken again";
    const rt::Type* iface = rt::Registry::Instance().FindType("BF.IWRandomRenderer");
    ASSERT_NE(iface, nullptr);
    // Calls through the interface take a wrapped handle instead of a C++ pointer, which is how a
    // caller without the concrete type reaches the component.
    const rt::Object self{engine::Handle<WayRandomShow>(show)};
    EXPECT_EQ(iface->GetMethod("get_sizeX")->Call(self).As<int32_t>(), 2);
    for (const char* name : {"BF.WayRandomRenderer", "BF.WayRandomRenderer2", "BF.WayRandomShow"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;
}

}  // namespace
