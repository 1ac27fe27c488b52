// The way renderers in both forms (sprite renderers, batched records): the
// tiles they choose, where they put them, the edit vocabulary and its
// failures, the batches of the batched form and the build-in fall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WayFixture.h"
#include "runtime/Delegate.h"
#include "runtime/Exception.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"
#include "tilerender/WayRenderer.h"
#include "tilerender/WayRenderer2.h"

namespace {

using BF::WayRenderer;
using BF::WayRenderer2;
using BF::WayRendererBase;
using engine::Vector3;
using waytest::WayTest;

// Puts the sprite form and the batched form of the way renderer through the same typed tests,
// followed by tests for batches and for the tile pool. A form struct reads tiles or records back,
// so a test body needs no knowledge of the storage. Expected pictures are named by a mask: 2, 8,
// 16 and 64 stand for an open side above, left, right and below. A lone cell is thus 90, and each
// shown neighbour takes its bit away. Edits change the cell map at once, while the batched form's
// meshes follow in a late rebuild that Step or RefreshNow runs.
int32_t K(int32_t x, int32_t y) {
    return WayRendererBase::Key(x, y);
}
// Builds the argument for Refresh. It goes through a set, so a pair listed twice counts once.
BF::CellKeySet Set(std::initializer_list<std::pair<int32_t, int32_t>> cells) {
    BF::CellKeySet s;
    for (auto [x, y] : cells) s.insert(K(x, y));
    return s;
}

// What a test reads of each form.
struct SpriteForm {
    using R = WayRenderer;
    static engine::SpriteRenderer* Tile(R* r, int32_t x, int32_t y) {
        auto* t = r->sprites.find(K(x, y));
        return t ? t->get() : nullptr;
    }
    // Null means either no tile at this cell or a tile without a picture; tests that care about
    // the difference ask Has or Count.
    static engine::Sprite* SpriteAt(R* r, int32_t x, int32_t y) {
        auto* t = Tile(r, x, y);
        return t ? t->sprite() : nullptr;
    }
    // A tile can be hidden by its inactive object or by its disabled renderer, and either one
    // counts as hidden here. A missing cell is not visible either.
    static bool Visible(R* r, int32_t x, int32_t y) {
        auto* t = Tile(r, x, y);
        return t && t->sceneObject()->activeSelf() && t->enabled();
    }
    // Needs a shown cell, as the tile is used without a null check.
    static Vector3 Position(R* r, int32_t x, int32_t y) {
        return Tile(r, x, y)->transform()->localPosition();
    }
    static size_t Count(R* r) { return r->sprites.size(); }
};
struct BatchedForm {
    using R = WayRenderer2;
    static BF::SpriteSR::Renderer* Record(R* r, int32_t x, int32_t y) {
        auto* t = r->records().find(K(x, y));
        return t ? *t : nullptr;
    }
    static engine::Sprite* SpriteAt(R* r, int32_t x, int32_t y) {
        auto* t = Record(r, x, y);
        return t ? t->sprite() : nullptr;
    }
    // Both reasons for being unseen, no record and a disabled record, give false.
    static bool Visible(R* r, int32_t x, int32_t y) {
        auto* t = Record(r, x, y);
        return t && t->enabled();
    }
    static Vector3 Position(R* r, int32_t x, int32_t y) { return Record(r, x, y)->localPosition; }
    static size_t Count(R* r) { return r->records().size(); }
};

template <class Form>
class WayForms : public WayTest {
protected:
    using R = typename Form::R;
    // Nothing is refreshed here, so a test can begin with a plain edit on a renderer that has
    // never laid out a cell.
    WayForms() {
        set = Ways();
        renderer = engine::SceneObject::Create("way")->AddComponent<R>();
        renderer->transform()->SetParent(gridObject->transform(), false);
        renderer->asset = set;
        renderer->set_parent(grid);
    }
    // The sprite the fixture's default set holds for a mask, compared by pointer with what a cell
    // shows.
    engine::Sprite* Tile(int32_t mask) { return TileOf("ways", mask); }
    engine::Sprite* At(int32_t x, int32_t y) { return Form::SpriteAt(renderer, x, y); }
    BF::WayResources* set;
    R* renderer;
};
using Forms = ::testing::Types<SpriteForm, BatchedForm>;
TYPED_TEST_SUITE(WayForms, Forms);

// (0, 0) has a neighbour on its right and loses 16: 90 - 16 = 74. (1, 0) has one on its left and
// loses 8: 90 - 8 = 82. An edit must retile the cells around it as well as its own cell.
TYPED_TEST(WayForms, RefreshTilesEachCellByItsNeighboursAtTheCellCentre) {
    this->renderer->Refresh(Set({{0, 0}, {1, 0}}));
    EXPECT_EQ(this->At(0, 0), this->Tile(74));
    EXPECT_EQ(this->At(1, 0), this->Tile(82));
    EXPECT_EQ(TypeParam::Position(this->renderer, 0, 0), Vector3(0.5f, 0.5f, 0));
    EXPECT_EQ(TypeParam::Position(this->renderer, 1, 0), Vector3(1.5f, 0.5f, 0));
    this->renderer->Adds({K(0, 1)});
    // (0, 0) now has neighbours to the right and above, which leaves left and below open.
    EXPECT_EQ(this->At(0, 0), this->Tile(8 + 64));
    EXPECT_EQ(this->At(0, 1), this->Tile(2 + 8 + 16));
    // A cell removed again: its neighbours go back to their tiles.
    this->renderer->Remove(0, 1);
    EXPECT_EQ(this->At(0, 0), this->Tile(74));
    EXPECT_FALSE(this->renderer->Has(0, 1));
    EXPECT_TRUE(this->renderer->Has(1, 0));
}

// The centring must not depend on an earlier Refresh having worked it out from the grid.
TYPED_TEST(WayForms, AnEditBeforeTheFirstRefreshLandsCentred) {
    this->renderer->Add(2, 3);
    EXPECT_EQ(TypeParam::Position(this->renderer, 2, 3), Vector3(2.5f, 3.5f, 0));
    EXPECT_EQ(this->At(2, 3), this->Tile(90));
    // The grid written straight into the field (as templates and hot code do).
    auto* other = engine::SceneObject::Create("way")->AddComponent<typename TypeParam::R>();
    other->asset = this->set;
    // Writing the field bypasses set_parent, so nothing may rely on that setter having run before
    // the first edit.
    other->parent = this->grid;
    other->Add(1, 1);
    EXPECT_EQ(TypeParam::Position(other, 1, 1), Vector3(1.5f, 1.5f, 0));
}

TYPED_TEST(WayForms, MoveAndMoveRect) {
    this->renderer->Refresh(Set({{0, 0}, {1, 0}}));
    // The source is not shown. The call logs its four coordinates, adds nothing at the target and
    // does not throw.
    this->renderer->Move(9, 9, 1, 1);
    EXPECT_EQ(this->log.Errors("Move sourceX:9 sourceY:9 dstX:1 dstY:1"), 1u);
    EXPECT_EQ(TypeParam::Count(this->renderer), 2u);
    // The neighbours of both ends are retiled: (0, 0) loses its right neighbour and gains one
    // above, so its mask goes from 2 + 8 + 64 to 8 + 16 + 64.
    this->renderer->Move(1, 0, 0, 1);
    EXPECT_FALSE(this->renderer->Has(1, 0));
    EXPECT_EQ(this->At(0, 0), this->Tile(8 + 16 + 64));
    EXPECT_EQ(this->At(0, 1), this->Tile(2 + 8 + 16));
    // The cells of a 2 × 1 rectangle have offsets (0, 0) and (1, 0). Turned, the second becomes
    // (0, 1) and lands on (5, 6) instead of (6, 5).
    struct Case {
        bool rot;
        std::vector<std::pair<int32_t, int32_t>> shown;
    } cases[] = {{false, {{5, 5}, {6, 5}}}, {true, {{5, 5}, {5, 6}}}};
    for (const Case& c : cases) {
        this->renderer->Refresh(Set({{0, 0}, {1, 0}}));
        this->renderer->MoveRect(c.rot, 0, 0, 2, 1, 5, 5);
        EXPECT_FALSE(this->renderer->Has(0, 0)) << c.rot;
        EXPECT_FALSE(this->renderer->Has(1, 0)) << c.rot;
        EXPECT_EQ(TypeParam::Count(this->renderer), 2u) << c.rot;
        for (auto [x, y] : c.shown) EXPECT_TRUE(this->renderer->Has(x, y)) << c.rot << " " << x << "," << y;
    }
    // Checks the turned case, which ran last: (5, 5) has its one neighbour above.
    EXPECT_EQ(this->At(5, 5), this->Tile(8 + 16 + 64));
}

// SetEmpty changes what is drawn but not which cells exist, so the masks around a hidden cell stay
// as they are.
TYPED_TEST(WayForms, HiddenCellsStillCountAsWays) {
    this->renderer->Refresh(Set({{0, 0}, {1, 0}, {2, 0}}));
    this->renderer->SetEmpty(1, 0, 2, 1);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 0, 0));
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 1, 0));
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 2, 0));
    EXPECT_EQ(this->At(0, 0), this->Tile(74)) << "its neighbour is hidden, not gone";
    // Forces (0, 0) to be retiled while (1, 0) is hidden. The mask 8 + 64 lacks 16, so the hidden
    // cell was still counted.
    this->renderer->Add(0, 1);
    EXPECT_EQ(this->At(0, 0), this->Tile(8 + 64));
    this->renderer->Recover(1, 0, 2, 1);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 1, 0));
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 2, 0));
    // Without a width and height the call concerns the one cell.
    this->renderer->SetEmpty(0, 0);
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 0, 0));
    this->renderer->Recover(0, 0);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 0, 0));
}

// The edits must throw before they touch the map or a neighbour's tile, which is why count,
// presence and both masks are compared after each case.
TYPED_TEST(WayForms, EditsOntoShownCellsFailBeforeAnyChange) {
    this->renderer->Refresh(Set({{0, 0}, {1, 0}}));
    struct Case {
        const char* what;
        std::function<void(typename TypeParam::R*)> edit;
    } cases[] = {
        {"add", [](auto* r) { r->Add(0, 0); }},
        {"adds with a shown key last",
         [](auto* r) {
             // The shown key comes last, so code that inserted while checking would already have
             // added (7, 7).
             r->Adds({K(7, 7), K(0, 0)});
         }},
        {"adds with a repeated key",
         [](auto* r) {
             // None of these keys is shown; the clash is inside the list itself, and comparing
             // with the map alone would miss it.
             r->Adds({K(7, 7), K(8, 8), K(7, 7)});
         }},
        {"move onto a shown cell", [](auto* r) { r->Move(0, 0, 1, 0); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.edit(this->renderer), rt::ArgumentException) << c.what;
        EXPECT_EQ(TypeParam::Count(this->renderer), 2u) << c.what;
        EXPECT_TRUE(this->renderer->Has(0, 0)) << c.what;
        EXPECT_FALSE(this->renderer->Has(7, 7)) << c.what;
        EXPECT_EQ(this->At(0, 0), this->Tile(74)) << c.what;
        EXPECT_EQ(this->At(1, 0), this->Tile(82)) << c.what;
    }
    // Moving a cell onto itself is no duplicate.
    this->renderer->Move(0, 0, 0, 0);
    EXPECT_TRUE(this->renderer->Has(0, 0));
}

// The asset field is read at each edit, not remembered. (0, 0) takes its picture from the new set
// because it is a neighbour of the added cell.
TYPED_TEST(WayForms, EditsUseTheCurrentTileSet) {
    this->renderer->Add(0, 0);
    BF::WayResources* other = this->Ways("other");
    this->renderer->asset = other;
    this->renderer->Add(1, 0);
    EXPECT_EQ(this->At(0, 0), this->TileOf("other", 74));
    EXPECT_EQ(this->At(1, 0), this->TileOf("other", 82));
}

TYPED_TEST(WayForms, CellsOutsideTheKeyRangeAreRefused) {
    this->renderer->Add(40000, 0);
    EXPECT_EQ(TypeParam::Count(this->renderer), 0u);
    EXPECT_EQ(this->log.Errors("outside -32768..32767"), 1u);
    // The two ends of the range. Cut to 16 bits, 32767 + 1 would turn into -32768, the cells would
    // see each other as neighbours and the mask would lose 16 instead of staying 90.
    this->renderer->Add(32767, 0);
    this->renderer->Add(-32768, 0);
    EXPECT_EQ(this->At(32767, 0), this->Tile(90)) << "the far side is no neighbour";
    // Covers x 32766 to 32770. The part inside the range is still removed, and the clipped part
    // raises the second error.
    this->renderer->Remove(32766, 0, 5, 1);
    EXPECT_FALSE(this->renderer->Has(32767, 0));
    EXPECT_TRUE(this->renderer->Has(-32768, 0));
    EXPECT_EQ(this->log.Errors("outside -32768..32767"), 2u);
    // A move across the whole range: the offset of 65535 does not fit into 16 signed bits, so it
    // has to be added in a wider type before the key is built.
    this->renderer->MoveRect(false, -32768, 0, 1, 1, 32767, 0);
    EXPECT_TRUE(this->renderer->Has(32767, 0));
    EXPECT_FALSE(this->renderer->Has(-32768, 0));
}

// Unlike a rectangle that is partly inside, a single cell outside leaves nothing to do. The calls
// log one error each and leave the shown cell alone.
TYPED_TEST(WayForms, OneCellCallsOutsideTheKeyRangeSaySo) {
    this->renderer->Add(0, 0);
    this->renderer->Remove(40000, 0);
    this->renderer->SetEmpty(0, -40000);
    this->renderer->Recover(40000, 40000);
    EXPECT_EQ(this->log.Errors("outside -32768..32767"), 3u);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 0, 0));
}

// The exception leaves the edit halfway, after the cell may have been noted for retiling. Its text
// is the name of the sprite that could not be read.
TYPED_TEST(WayForms, ABadTileNameRaisesItAndNothingIsLeftHalfDone) {
    this->renderer->asset = this->Named({"a_7"});
    try {
        this->renderer->Add(0, 0);
        ADD_FAILURE() << "no error";
    } catch (const rt::Exception& e) {
        EXPECT_STREQ(e.what(), "a_7");
    }
    EXPECT_EQ(this->At(0, 0), nullptr) << "nothing drawn";
    // These work lists are static and so shared by renderers of the same form. An entry left
    // behind by the failed edit would be picked up by the next one, possibly on another renderer.
    EXPECT_TRUE(BF::WRBase<WayRendererBase::Tile>::Changes.empty());
    EXPECT_TRUE(BF::WRBase<BF::SpriteSR::Renderer*>::Changes.empty());
    EXPECT_TRUE(BF::WRBase<BF::SpriteSR::Renderer*>::SetTemps.empty());
    // A missing set is logged instead of thrown, and once for each edit; the random ground reports
    // it once for two.
    this->renderer->asset = nullptr;
    this->renderer->Add(1, 1);
    this->renderer->Add(2, 2);
    EXPECT_EQ(this->log.Errors("no tile set"), 2u) << "one per edit";
}

TYPED_TEST(WayForms, ClearEmptiesTheCells) {
    this->renderer->Refresh(Set({{0, 0}, {1, 0}}));
    this->renderer->Clear();
    EXPECT_EQ(TypeParam::Count(this->renderer), 0u);
    // Mask 90 shows that (1, 0) is gone from the neighbour lookup too and not just from the count.
    this->renderer->Add(0, 0);
    EXPECT_EQ(this->At(0, 0), this->Tile(90));
}

TYPED_TEST(WayForms, HotCodeDrivesTheRendererThroughItsInterface) {
    // A faulty registration is listed by name first, as it would otherwise surface below as a
    // puzzling null or failed call.
    for (const std::string& e : rt::Registry::Instance().FrameworkErrors()) ADD_FAILURE() << e;
    const rt::Type* iface = rt::Registry::Instance().FindType("BF.IWayRenderer");
    ASSERT_NE(iface, nullptr);
    const rt::Object self(engine::Handle<typename TypeParam::R>(this->renderer));
    // The arguments are spelled as int32_t so that they are boxed with the parameter types the
    // method declares.
    iface->GetMethod("Add")->Call(self, int32_t(3), int32_t(4));
    EXPECT_TRUE(this->renderer->Has(3, 4));
    EXPECT_TRUE(iface->GetMethod("Has")->Call(self, int32_t(3), int32_t(4)).template As<bool>());
    for (const char* name : {"BF.WayRendererBase", "BF.WayRenderer", "BF.SpriteRenderers",
                             "BF.WSRendererBase", "BF.WayRenderer2", "BF.WayResources", "BF.WayRandomAsset"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;
}

// ---- the build-in fall ------------------------------------------------------

TYPED_TEST(WayForms, TheFallDropsRowsFromTheTopAndEndsAfterTheLastWait) {
    // One column of three rows, so the order in which rows start can be followed cell by cell.
    this->renderer->Refresh(Set({{0, 0}, {0, 1}, {0, 2}}));
    this->Step();
    int ended = 0;
    double endedAt = -1, now = 0;
    // endedAt takes the test's own clock. The loop below advances now before it calls Step, so the
    // callback sees the time of the frame that ended the fall.
    this->renderer->BeginAnim([&] {
        ++ended;
        endedAt = now;
    });
    // Reads the height without a null check, which is fine while all three rows exist. The branch
    // is chosen at compile time because the two forms store different types.
    auto y = [&](int32_t row) {
        if constexpr (std::is_same_v<TypeParam, SpriteForm>)
            return SpriteForm::Tile(this->renderer, 0, row)->transform()->localPosition().y;
        else
            return BatchedForm::Record(this->renderer, 0, row)->localPosition.y;
    };
    // At the start: row 2 lifted by one unit and shown, rows 1 and 0 hidden.
    EXPECT_FLOAT_EQ(y(2), 3.5f);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 0, 2));
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 0, 1));
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 0, 0));
    // Steps of 0.05 s: each row falls one unit in 0.1 s, the next starts 0.1 s later.
    struct Row {
        // A height of 0 beside a false flag is just a filler, as rows that are not shown yet are
        // not compared. Row 1 starts at 0.1 s from 2.5 and row 0 at 0.2 s from 1.5, one unit above
        // their places.
        double t;
        float y2, y1, y0;
        bool shown1, shown0;
    } rows[] = {
        {0.05, 3.0f, 0, 0, false, false},     {0.10, 2.5f, 2.5f, 0, true, false},
        {0.15, 2.5f, 2.0f, 0, true, false},   {0.20, 2.5f, 1.5f, 1.5f, true, true},
        {0.30, 2.5f, 1.5f, 0.5f, true, true},
    };
    // The batched fall is linear; the sprite form's follows the tween's
    // default curve, so halfway it is only known to lie between the ends.
    auto near = [&](float got, float want, float from, double t) {
        // True when the wanted height is neither the start nor the end of the fall. At 0.05 s row
        // 2 should be at 3.0 on its way from 3.5 to 2.5, so the sprite form need only lie between
        // those two; at 0.10 s the value is the end and both forms must match it.
        const bool halfway = std::abs(want - from) > 1e-4f && std::abs(want - (from - 1.0f)) > 1e-4f;
        if (std::is_same_v<TypeParam, SpriteForm> && halfway) {
            EXPECT_LT(got, from) << t;
            EXPECT_GT(got, from - 1.0f) << t;
        } else {
            EXPECT_NEAR(got, want, 1e-4f) << t;
        }
    };
    for (const Row& r : rows) {
        // Repeated adding of 0.05 does not give exact sums. The small slack prevents one step too
        // many.
        while (now < r.t - 1e-9) {
            now += 0.05;
            this->Step(0.05);
        }
        near(y(2), r.y2, 3.5f, r.t);
        EXPECT_EQ(TypeParam::Visible(this->renderer, 0, 1), r.shown1) << r.t;
        EXPECT_EQ(TypeParam::Visible(this->renderer, 0, 0), r.shown0) << r.t;
        if (r.shown1) near(y(1), r.y1, 2.5f, r.t);
        if (r.shown0) near(y(0), r.y0, 1.5f, r.t);
        // Three rows at 0.1 s each end at 0.3 s, and the count of 1 also catches a callback that
        // fires twice.
        EXPECT_EQ(ended, r.t >= 0.3 - 1e-9 ? 1 : 0) << r.t;
    }
    EXPECT_NEAR(endedAt, 0.3, 1e-6);
    // With nothing shown the end comes at once.
    this->renderer->Clear();
    bool at = false;
    // With no row to wait for, the callback has to run inside the call itself, without a Step in
    // between.
    this->renderer->BeginAnim([&] { at = true; });
    EXPECT_TRUE(at);
}

// Deactivating the object at 0.1 s cuts the fall off before row 0 starts at 0.2 s. The remaining
// 0.5 s would be enough to finish it, so a late end or a newly shown row means that it kept
// running.
TYPED_TEST(WayForms, TheFallStopsWithItsComponent) {
    this->renderer->Refresh(Set({{0, 0}, {0, 1}, {0, 2}}));
    int ended = 0;
    this->renderer->BeginAnim([&] { ++ended; });
    this->Step(0.1);
    this->renderer->sceneObject()->SetActive(false);
    for (int i = 0; i < 5; ++i) this->Step(0.1);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(TypeParam::Visible(this->renderer, 0, 0)) << "the last row never started";
}

TYPED_TEST(WayForms, ACellMadeDuringTheFallShowsAtItsOwnPlace) {
    // Rows 1 and 0 are still hidden when the renderer is cleared and a new
    // cell is made: it may reuse a hidden row's tile or record.
    this->renderer->Refresh(Set({{0, 0}, {0, 1}, {0, 2}}));
    this->Step();
    this->renderer->BeginAnim(nullptr);
    this->Step(0.05);
    this->renderer->Clear();
    this->renderer->Add(5, 5);
    // Taken right after the edit, before a leftover step of the old fall can move the cell.
    const Vector3 placed = TypeParam::Position(this->renderer, 5, 5);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 5, 5));
    // The old fall would have ended 0.3 s after its start, so 0.5 s covers every step it still had
    // to make.
    for (int i = 0; i < 10; ++i) this->Step(0.05);
    EXPECT_TRUE(TypeParam::Visible(this->renderer, 5, 5));
    const Vector3 now = TypeParam::Position(this->renderer, 5, 5);
    EXPECT_NEAR(now.x, placed.x, 1e-5f);
    EXPECT_NEAR(now.y, placed.y, 1e-5f);
}

// ---- the batched form's batches ---------------------------------------------

class Batches : public WayForms<BatchedForm> {};

// Batch 0 sits on the renderer's own object and later ones on children. Batch i is child i - 1,
// named depth:i-1, with z = (1 - i) × 0.001, so batches 1, 2 and 3 lie at 0, -0.001 and -0.002.
TEST_F(Batches, ChildBatchesAreNamedByDepthAndStepBackInZ) {
    BF::SpriteSR* zero = renderer->GetOrCreate(0);
    EXPECT_EQ(zero->sceneObject(), renderer->sceneObject());
    EXPECT_EQ(renderer->currentIndex(), 1);
    for (int32_t i = 1; i <= 3; ++i) {
        BF::SpriteSR* b = renderer->GetOrCreate(i);
        EXPECT_EQ(b->sceneObject()->name(), "depth:" + std::to_string(i - 1));
        EXPECT_EQ(b->transform()->parent(), renderer->transform());
        EXPECT_FLOAT_EQ(b->transform()->localPosition().z, float(1 - i) * 0.001f);
    }
    EXPECT_EQ(renderer->currentIndex(), 4);
    // Asking for an index that exists returns the same batch and makes no new one; index 2 is
    // entry 1 of the child list.
    EXPECT_EQ(renderer->GetOrCreate(2), renderer->childBatches()[1].get());
    EXPECT_EQ(renderer->GetOrCreate(0), zero);
    // Clear without records leaves the batches in place.
    renderer->Clear();
    EXPECT_EQ(renderer->childBatches().size(), 3u);
    EXPECT_TRUE(engine::IsAlive(zero));
    renderer->Add(0, 0);
    // Once there are records, Clear destroys the batches, the one on the renderer's own object
    // included. Pointers such as zero must not be used after it.
    renderer->Clear();
    EXPECT_TRUE(renderer->childBatches().empty());
    EXPECT_FALSE(engine::IsAlive(zero));
}

// Any number of edits in a frame share one late callback, so the cost of a rebuild does not grow
// with the number of edits.
TEST_F(Batches, OneRebuildPerFrameOneBatchPerTexture) {
    Step();
    ASSERT_EQ(LateCallbacks(), 0);
    renderer->Refresh(Set({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    for (int i = 0; i < 5; ++i) renderer->Add(5 + i, 5);
    EXPECT_EQ(LateCallbacks(), 1);
    Step();
    EXPECT_EQ(LateCallbacks(), 0);
    // Masks with bit 1 live on texture B, the others on A: two batches.
    BF::SpriteSR* b0 = renderer->GetOrCreate(0);
    BF::SpriteSR* b1 = renderer->GetOrCreate(1);
    EXPECT_TRUE(b0->meshRenderer->enabled());
    EXPECT_TRUE(b1->meshRenderer->enabled());
    // Four cells from Refresh and five from Add make nine records with four vertices each. The
    // split between the batches depends on the masks, so only the sum is compared.
    EXPECT_EQ(b0->mesh()->vertexCount() + b1->mesh()->vertexCount(), 9 * 4);
    // An unshown remove asks nothing; RefreshNow cancels what is pending.
    renderer->Remove(40, 40);
    EXPECT_EQ(LateCallbacks(), 0);
    renderer->Remove(5, 5);
    EXPECT_TRUE(renderer->update_refresh);
    // Rebuilds at once and clears the request, so the same work is not done again at the end of
    // the frame.
    renderer->RefreshNow();
    EXPECT_FALSE(renderer->update_refresh);
    EXPECT_EQ(b0->mesh()->vertexCount() + b1->mesh()->vertexCount(), 8 * 4);
    // Disabling the component drops the pending rebuild.
    renderer->Add(5, 5);
    renderer->enabled(false);
    EXPECT_FALSE(renderer->update_refresh);
}

// A record without a texture cannot be assigned to a batch and is skipped. The sprite is reported
// once over two rebuilds and three records, as the same message would otherwise come back with
// every rebuild.
TEST_F(Batches, RecordsWhoseSpriteHasNoTextureAreLeftOutOnce) {
    engine::Sprite* late = engine::Sprite::CreateLateBound("Late", "atlas", {16, 16});
    auto* odd = engine::ScriptableObject::CreateInstance<BF::WayResources>("odd");
    waytest::Append(odd->fullSprites, late);
    renderer->asset = odd;
    renderer->Add(0, 0);
    renderer->Add(2, 0);
    renderer->RefreshNow();
    renderer->Add(4, 0);
    renderer->RefreshNow();
    EXPECT_EQ(log.Errors("Late"), 1u);
    EXPECT_EQ(renderer->currentIndex(), 0) << "no batch was asked for";
}

// ---- the sprite form's pool --------------------------------------------------

class SpriteTiles : public WayForms<SpriteForm> {};

// Clear keeps the tiles alive but inactive in Pools, and a later Add takes one from there before a
// new one is made.
TEST_F(SpriteTiles, FreedTilesWaitInThePoolAndComeBackBlank) {
    renderer->Refresh(Set({{0, 0}, {1, 0}}));
    engine::SpriteRenderer* first = SpriteForm::Tile(renderer, 0, 0);
    renderer->Clear();
    EXPECT_EQ(renderer->Pools.size(), 2u);
    EXPECT_FALSE(first->sceneObject()->activeSelf());
    EXPECT_TRUE(engine::IsAlive(first));
    // Without a set the edit assigns no picture, so a sprite left over from the tile's earlier use
    // would be noticed.
    renderer->asset = nullptr;
    renderer->Add(7, 7);
    engine::SpriteRenderer* again = SpriteForm::Tile(renderer, 7, 7);
    // Two tiles are waiting, and the test counts on the one from (0, 0) being handed out first.
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->sceneObject()->activeSelf());
    EXPECT_EQ(again->sprite(), nullptr) << "a reused tile keeps no old picture";
}

}  // namespace
