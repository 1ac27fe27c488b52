// The per-cell sprite wall form: pieces by linkers, edits, depth, boxes and
// the depth sorter, the build-in fall.
#include <gtest/gtest.h>

#include <string>

#include "WallFormsFixture.h"
#include "engine/content/ScriptableObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"
#include "tilerender/Wall3DAsset.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallRenderer2.h"
#include "tilerender/WayResources.h"

namespace {

using namespace wallforms;
using BF::CellKey;

// Builds a renderer whose six piece descriptions can be told apart by name, so a test can compare
// a row of cells with a plain string. The renderer starts without cells; each test shows its own.
class Wall2 : public WallFormsTest {
protected:
    Wall2() {
        set = engine::ScriptableObject::CreateInstance<BF::WallAsset>("walls");
        engine::Texture2D* t = Texture("W");
        int i = 0;
        for (auto [field, name] : Fields()) {
            *field(set) = rt::MakeRef<BF::WallAsset::Sprite>();
            (*field(set))->sprite = Sprite(t, i++, name);
            (*field(set))->spriteSize = {1, 2};
            // Keyed by the address of the description, so the lookup in Piece works as long as a
            // test changes descriptions in place. A description put in later has no name here and
            // would read as an empty string, just like a cell that is not shown.
            names[(*field(set)).get()] = name;
        }
        // Only xWall gets offsets here. The z of 9 is there to be ignored, and the sort offset
        // moves the sort position away from the drawn one so that the two cannot be confused.
        set->xWall->offset = {0.25f, 0.5f, 9};
        set->xWall->sortOffset = {0, -1};
        go = engine::SceneObject::Create("walls2");
        renderer = go->AddComponent<BF::WallRenderer2>();
        renderer->parent = grid;
        renderer->asset = set;
    }
    using Field = rt::Ref<BF::WallAsset::Sprite>* (*)(BF::WallAsset*);
    // Lambdas without captures convert to plain function pointers, which lets one loop reach all
    // six members. The order matters: it gives each piece its sprite index and, in the picture
    // tests, its colour.
    static std::vector<std::pair<Field, const char*>> Fields() {
        return {{[](BF::WallAsset* a) { return &a->bigPier1; }, "bigPier1"},
                {[](BF::WallAsset* a) { return &a->bigPier2; }, "bigPier2"},
                {[](BF::WallAsset* a) { return &a->xSmallPier; }, "xSmallPier"},
                {[](BF::WallAsset* a) { return &a->ySmallPier; }, "ySmallPier"},
                {[](BF::WallAsset* a) { return &a->xWall; }, "xWall"},
                {[](BF::WallAsset* a) { return &a->yWall; }, "yWall"}};
    }
    // The description a cell shows ("-" for a shown cell without one, "" for none).
    std::string Piece(int x, int y) {
        BF::Wall2ObjectZ* w = renderer->Get(x, y);
        if (!w) return "";
        if (!w->GetSprite()) return "-";
        return names[w->GetSprite()];
    }
    // The separator depends on the text so far, so hidden cells at the front leave no trace, while
    // one at the end leaves a trailing space: a shown xWall followed by an empty cell reads "xWall
    // ".
    std::string Line(std::vector<std::pair<int, int>> cells) {
        std::string s;
        for (auto [x, y] : cells) s += (s.empty() ? "" : " ") + Piece(x, y);
        return s;
    }
    BF::WallAsset* set;
    std::map<BF::WallAsset::Sprite*, std::string> names;
    engine::SceneObject* go;
    BF::WallRenderer2* renderer;
};

// The table fixes how neighbours choose a piece. In a run of 5 the middle cell, with two cells on
// each side, is a small pier; in a run of 4 cell 2 has only one cell to its right and is a big
// pier. In the 3 x 3 block each row reads like a run of 3, and (0, 1) is bigPier2 although the
// middle of a lone column of 3 is yWall, so neighbours along x take precedence over those along y.
TEST_F(Wall2, PicksPiecesByLinkers) {
    struct Case {
        const char* what;
        BF::CellKeySet cells;
        std::vector<std::pair<int, int>> read;
        std::string pieces;
    };
    const Case cases[] = {
        {"run of 5",
         Rect(0, 0, 5, 1),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         "bigPier2 xWall xSmallPier xWall bigPier1"},
        {"run of 2", Rect(0, 0, 2, 1), {{0, 0}, {1, 0}}, "bigPier2 bigPier1"},
        {"run of 4", Rect(0, 0, 4, 1), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "bigPier2 xWall bigPier1 bigPier1"},
        {"column of 3", Rect(0, 0, 1, 3), {{0, 0}, {0, 1}, {0, 2}}, "bigPier2 yWall bigPier2"},
        {"column of 5", Rect(0, 0, 1, 5), {{0, 1}, {0, 2}, {0, 3}}, "yWall ySmallPier yWall"},
        {"3 x 3",
         Rect(0, 0, 3, 3),
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
         "bigPier2 xWall bigPier1 bigPier2 xWall bigPier1 bigPier2 xWall bigPier1"},
        {"lone", Cells({{3, 3}}), {{3, 3}}, "bigPier2"},
    };
    for (const Case& c : cases) {
        // One renderer serves all cases, so Refresh has to replace the previous cells. The size
        // check below would catch cells left over from the case before.
        renderer->Refresh(c.cells);
        EXPECT_EQ(Line(c.read), c.pieces) << c.what;
        EXPECT_EQ(renderer->currents.size(), c.cells.size()) << c.what;
    }
    EXPECT_EQ(log.Errors(), 0u);
}

// Cell (1, 1) plus the xWall offset (0.25, 0.5) gives (1.25, 1.5), and the z of 2 comes from the
// renderer's object. Adding the sort offset (0, -1) to that gives the sort position (1.25, 0.5).
TEST_F(Wall2, PlacesPiecesWithTheirOffsetsAndSortPositions) {
    go->transform()->position({0, 0, 2});
    renderer->Refresh(Rect(0, 1, 3, 1));
    BF::Wall2ObjectZ* w = renderer->Get(1, 1);
    ASSERT_EQ(Piece(1, 1), "xWall");
    EXPECT_EQ(w->transform()->parent(), go->transform());
    EXPECT_EQ(w->transform()->localPosition(), Vector3(1.25f, 1.5f, 0)) << "offset z is not used";
    EXPECT_EQ(w->worldPosition, Vector3(1.25f, 1.5f, 2));
    EXPECT_EQ(w->worldPositionSort, Vector2(1.25f, 0.5f));
    EXPECT_EQ(w->sr->drawMode(), engine::SpriteDrawMode::Sliced);
    EXPECT_EQ(w->sr->size(), Vector2(1, 2));
    // The start values of -9 show that CheckPosition writes the cell it looked at even when it
    // answers false for a cell already in use.
    int32_t nx = -9, ny = -9;
    EXPECT_FALSE(renderer->CheckPosition(1, 1, nx, ny));
    EXPECT_EQ(std::pair(nx, ny), std::pair(1, 1));
}

// An edit can change pieces other than its own: adding (4, 0) turns (2, 0), two cells away, from a
// big into a small pier, and removing (2, 0) splits the run into two runs of 2. Each expected
// string can be checked against the run of the same length in the table of PicksPiecesByLinkers.
TEST_F(Wall2, EditsRecomputeEveryCell) {
    renderer->Refresh(Rect(0, 0, 3, 1));
    renderer->Add(3, 0);
    EXPECT_EQ(Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), "bigPier2 xWall bigPier1 bigPier1");
    renderer->Add(4, 0);
    EXPECT_EQ(Piece(2, 0), "xSmallPier");
    renderer->Remove(2, 0);
    EXPECT_EQ(Line({{0, 0}, {1, 0}, {3, 0}, {4, 0}}), "bigPier2 bigPier1 bigPier2 bigPier1");
    renderer->Move(4, 0, 2, 0);
    EXPECT_EQ(Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), "bigPier2 xWall bigPier1 bigPier1");
    renderer->Move(9, 9, 4, 0);  // an empty source still adds
    EXPECT_EQ(Piece(4, 0), "bigPier1");
    // The key (7, 7) is not shown and is passed over, and the cells around it in the list are
    // still removed. What remains is a run of 3 from x = 2.
    renderer->Removes({CellKey(0, 0), CellKey(7, 7), CellKey(1, 0)});
    EXPECT_EQ(Line({{2, 0}, {3, 0}, {4, 0}}), "bigPier2 xWall bigPier1");
    // Rectangles of Remove, SetEmpty and Recover count single cells.
    renderer->Adds({CellKey(0, 5), CellKey(1, 5), CellKey(2, 5)});
    renderer->Remove(2, 0, 2, 1);
    // A width of 2 from x = 2 covers cells 2 and 3, so cell 4 stays and the other row is
    // untouched.
    EXPECT_FALSE(renderer->Has(2, 0));
    EXPECT_FALSE(renderer->Has(3, 0));
    EXPECT_TRUE(renderer->Has(4, 0));
    EXPECT_EQ(Line({{0, 5}, {1, 5}, {2, 5}}), "bigPier2 xWall bigPier1");
}

// Hiding switches the scene object off but leaves the cell stored, so the pieces beside it do not
// change. Were (1, 0) really removed, (2, 0) would begin a run of 3 and read bigPier2 instead of
// xSmallPier.
TEST_F(Wall2, SetEmptyHidesTheCellButKeepsItForItsNeighbours) {
    renderer->Refresh(Rect(0, 0, 5, 1));
    renderer->SetEmpty(1, 0);
    EXPECT_FALSE(renderer->Get(1, 0)->sceneObject()->activeSelf());
    EXPECT_EQ(Line({{0, 0}, {2, 0}, {4, 0}}), "bigPier2 xSmallPier bigPier1");
    renderer->Recover(1, 0);
    EXPECT_TRUE(renderer->Get(1, 0)->sceneObject()->activeSelf());
    // Covers x = 0 to 2, hence the test x >= 3 for the cells that stay active.
    renderer->SetEmpty(0, 0, 3, 1);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(renderer->Get(x, 0)->sceneObject()->activeSelf(), x >= 3) << x;
    renderer->Recover(0, 0, 5, 1);
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(renderer->Get(x, 0)->sceneObject()->activeSelf()) << x;
}

TEST_F(Wall2, MoveRectStepsByBlocksAndTurns) {
    set->width = 2;
    set->height = 1;
    renderer->Refresh(0, 0, 4, 1);  // cells 0 and 2 of row 0
    EXPECT_TRUE(renderer->Has(0, 0));
    EXPECT_TRUE(renderer->Has(2, 0));
    EXPECT_FALSE(renderer->Has(1, 0));
    // 2 x 1 blocks turned: rows below 0 + 2 * 2, columns below 10 + 1 * 1.
    renderer->MoveRect(true, 0, 0, 2, 1, 10, 0);
    // Four cells in total means that the sources at (0, 0) and (2, 0) are gone. The turned
    // rectangle is filled at a step of 1, so two cells became four.
    EXPECT_EQ(renderer->currents.size(), 4u);
    for (auto [x, y] : {std::pair{10, 0}, {10, 1}, {10, 2}, {10, 3}})
        EXPECT_TRUE(renderer->Has(x, y)) << x << y;
    // A column of 4 mirrors the run of 4: one wall after the first pier, then two big piers, here
    // bigPier2 at both ends.
    EXPECT_EQ(Line({{10, 0}, {10, 1}, {10, 2}, {10, 3}}), "bigPier2 yWall bigPier2 bigPier2");
}

// Edits onto shown cells fail before anything changes.
TEST_F(Wall2, ADuplicateCellRaisesBeforeAnythingChanges) {
    renderer->Refresh(Rect(0, 0, 3, 1));
    // Joins the three pieces with the number of stored cells, so the comparison also notices a
    // cell added outside the row that is read.
    auto before = [&] {
        return Line({{0, 0}, {1, 0}, {2, 0}}) + "|" + std::to_string(renderer->currents.size());
    };
    const std::string was = before();
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"Add onto a shown cell", [&] { renderer->Add(1, 0); }},
        {"Adds with a shown key last",
         [&] {
             renderer->Adds({CellKey(3, 0), CellKey(4, 0), CellKey(2, 0)});
         }},
        {"Adds with a repeated key",
         [&] {
             renderer->Adds({CellKey(3, 0), CellKey(4, 0), CellKey(3, 0)});
         }},
        {"Move onto a shown cell", [&] { renderer->Move(0, 0, 2, 0); }},
        {"MoveRect onto a cell that stays", [&] { renderer->MoveRect(false, 0, 0, 1, 1, 1, 0); }},
    };
    // In both Adds cases valid keys come before the bad one, so a check made while storing would
    // leave (3, 0) behind. The whole list has to be checked first.
    for (const Case& c : cases) {
        EXPECT_THROW(c.edit(), rt::ArgumentException) << c.what;
        EXPECT_EQ(before(), was) << c.what << ": nothing stored, the pieces as they were";
        EXPECT_FALSE(renderer->Has(3, 0)) << c.what;
    }
    renderer->Move(1, 0, 1, 0);  // onto itself: freed, then added again
    EXPECT_EQ(before(), was);
    // The targets are x = 1 to 3, of which 1 and 2 are sources themselves. The move works because
    // cells that are about to leave do not count as taken; in the failing case above, (1, 0) is
    // not part of the moved rectangle. The trailing space in the expected string stands for the
    // now empty (0, 0).
    renderer->MoveRect(false, 0, 0, 3, 1, 1, 0);  // onto its own cells
    EXPECT_EQ(Line({{1, 0}, {2, 0}, {3, 0}, {0, 0}}), "bigPier2 xWall bigPier1 ");
}

TEST_F(Wall2, BadStepsAndEmptyDescriptionsAreLogged) {
    renderer->Refresh(Rect(0, 0, 2, 1));
    // A step of 0 cannot advance across a rectangle, so Refresh by rectangle and MoveRect each log
    // one error and keep the two cells that are shown.
    set->width = 0;
    renderer->Refresh(0, 0, 4, 4);
    renderer->MoveRect(false, 0, 0, 1, 1, 5, 5);
    EXPECT_EQ(log.Errors("both must be above 0"), 2u);
    EXPECT_EQ(renderer->currents.size(), 2u) << "nothing changes";
    set->width = 1;
    // The two ways of having nothing to draw, a missing description and a description without a
    // sprite, must both read "-". The cells stay stored in either case.
    set->bigPier1 = nullptr;
    set->bigPier2->sprite = nullptr;
    renderer->Refresh(Rect(0, 0, 2, 1));
    EXPECT_EQ(Line({{0, 0}, {1, 0}}), "- -");
    // This cell showed a sprite before the refresh, so null proves that the old picture was
    // cleared and not left on the renderer.
    EXPECT_EQ(renderer->Get(0, 0)->sr->sprite(), nullptr);
    EXPECT_FALSE(renderer->Get(0, 0)->openCollider()) << "no piece, no box";
    // Without a set the cell is still added, just without a piece, and the error is logged once.
    renderer->asset = nullptr;
    renderer->Add(5, 5);
    EXPECT_EQ(log.Errors("no wall set"), 1u);
    EXPECT_EQ(Piece(5, 5), "-");
}

// The cells are passed out of order and touch only at corners. Sorted by y they are (1, 0), (2,
// 1), (0, 2), and the z is the first value plus rank times interval: 0, 0.01 and 0.02. The sorting
// orders stay 0, which leaves z alone to decide what covers what.
TEST_F(Wall2, RefreshPositionOrdersBySortY) {
    renderer->Refresh(Cells({{0, 2}, {1, 0}, {2, 1}}));
    renderer->RefreshPosition(0, 0.01f);
    EXPECT_FLOAT_EQ(renderer->Get(1, 0)->worldPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(renderer->Get(2, 1)->worldPosition.z, 0.01f);
    EXPECT_FLOAT_EQ(renderer->Get(0, 2)->worldPosition.z, 0.02f);
    EXPECT_FLOAT_EQ(renderer->Get(0, 2)->transform()->position().z, 0.02f);
    for (auto [x, y] : {std::pair{0, 2}, {1, 0}, {2, 1}})
        EXPECT_EQ(renderer->Get(x, y)->sr->sortingOrder(), 0);
}

TEST_F(Wall2, PiecesAnswerTheSorterAndCarryBoxes) {
    renderer->Refresh(Rect(0, 0, 3, 1));
    BF::Wall2ObjectZ* w = renderer->Get(1, 0);
    EXPECT_EQ(sorter.in.size(), 3u);
    EXPECT_FLOAT_EQ(w->interval(), -0.1f);
    EXPECT_TRUE(w->canUnite());
    // The pause setter is accepted but has no effect; the piece still answers false.
    w->isVZPause(true);
    EXPECT_FALSE(w->isVZPause());
    w->SetZ(0.5f, 7);
    EXPECT_FLOAT_EQ(w->zValue(), 0.5f);
    EXPECT_EQ(w->sortingOrder(), 7);
    // Only a change is applied: the same values leave a moved piece and its order alone.
    w->transform()->position({w->worldPosition.x, w->worldPosition.y, 3});
    w->sr->sortingOrder(9);
    w->SetZ(0.5f, 7);
    EXPECT_FLOAT_EQ(w->transform()->position().z, 3.0f);
    EXPECT_EQ(w->sortingOrder(), 9);
    Vector3 at;
    // The rectangle spans x 0 to 2 and y -1 to 1. The piece is drawn at (1.25, 0.5) and sorts at
    // (1.25, -0.5); both points lie inside, so only the returned point shows that the sort
    // position is used.
    EXPECT_TRUE(w->isContain(BF::xRect(0, -1, 2, 2), at));
    EXPECT_EQ(Vector2(at.x, at.y), w->worldPositionSort);
    EXPECT_FALSE(w->isContain(BF::xRect(5, 5, 1, 1), at));
    EXPECT_EQ(boxes.Live(), 3u);
    // A freed piece leaves the sorter and switches its box off; reused, both come back.
    renderer->Remove(2, 0);
    EXPECT_EQ(sorter.in.size(), 2u);
    EXPECT_EQ(renderer->Pools.size(), 1u);
    BF::Wall2ObjectZ* pooled = renderer->Pools.front().get();
    EXPECT_FALSE(pooled->box->enabled());
    renderer->Add(7, 7);
    // The piece freed by the removal is handed out again instead of a new one being built, so
    // whatever was switched off on release has to be switched on again.
    EXPECT_EQ(renderer->Get(7, 7), pooled);
    EXPECT_TRUE(pooled->box->enabled());
    EXPECT_EQ(sorter.in.size(), 3u);
    // Boxes off: a held box is disabled at the next recomputation; destruction returns it.
    renderer->openCollider = false;
    renderer->Add(8, 8);
    EXPECT_FALSE(renderer->Get(8, 8)->openCollider());
    EXPECT_FALSE(pooled->box->enabled());
    // Taken after the boxes were switched off, because a disabled box is still held. Only
    // destroying its piece frees it, which lowers the count by exactly one.
    const size_t live = boxes.Live();
    engine::Object::DestroyImmediate(pooled->sceneObject());
    EXPECT_EQ(boxes.Live(), live - 1);
}

TEST_F(Wall2, OnCreateRunsOncePerBuiltPiece) {
    int made = 0;
    // The second Refresh reuses both pieces, so the callback does not run again and made stays 2.
    // A piece disabled in the callback must also stay out of the sorter when it is reused, which
    // is why the set is checked after both refreshes.
    renderer->onCreate = [&](BF::Wall2ObjectZ* w) {
        ++made;
        w->enabled(false);  // as the wall blocks do: out of the sorter
    };
    renderer->Refresh(Rect(0, 0, 2, 1));
    renderer->Refresh(Rect(0, 0, 2, 1));
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(sorter.in.empty());
    // Both earlier pieces are in use, so (5, 0) needs a newly built one and the throwing callback
    // really runs. The exception must not undo the cell.
    renderer->onCreate = [](BF::Wall2ObjectZ*) { throw std::runtime_error("boom"); };
    renderer->Add(5, 0);
    EXPECT_TRUE(renderer->Has(5, 0)) << "a failing callback is logged";
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

// The upper row falls first: its piece rests at y = 1 and starts one unit higher at 2, while the
// lower one stays invisible until its turn. After 0.11 seconds the upper piece has landed and the
// lower one is visible. The end callback comes only after the remaining 0.2 seconds, and just
// once.
TEST_F(Wall2, TheFallDropsRowsAndEndsAfterTheLastWait) {
    renderer->Refresh(Rect(0, 0, 1, 2));
    int ended = 0;
    renderer->BeginAnim([&] { ++ended; });
    BF::Wall2ObjectZ* top = renderer->Get(0, 1);
    BF::Wall2ObjectZ* low = renderer->Get(0, 0);
    EXPECT_TRUE(top->sr->enabled());
    EXPECT_FALSE(low->sr->enabled());
    EXPECT_FLOAT_EQ(top->transform()->position().y, 2.0f);
    Step(0.05);
    Step(0.06);
    EXPECT_TRUE(low->sr->enabled());
    EXPECT_FLOAT_EQ(top->transform()->position().y, 1.0f);
    EXPECT_EQ(ended, 0);
    Step(0.1);
    Step(0.1);
    EXPECT_EQ(ended, 1);
    EXPECT_FLOAT_EQ(low->transform()->position().y, 0.0f);
    // With nothing left to drop, the callback must still arrive, or a caller waiting for the end
    // would hang.
    renderer->RecycleAll();
    renderer->BeginAnim([&] { ++ended; });
    Step();
    EXPECT_EQ(ended, 2) << "no pieces: at once";
}

TEST_F(Wall2, HotCodeReachesTheForm) {
    for (const std::string& e : rt::Registry::Instance().FrameworkErrors()) ADD_FAILURE() << e;
    for (const char* name :
         {"BF.WallRenderer2", "BF.Wall2ObjectZ", "BF.Wall3DRenderer", "BF.Wall3DAsset",
          "BF.Wall3DDiamondScene", "BF.DiamondWall3DRender", "BF.Label3DShow", "BF.GenWall"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;
    const rt::Type* t = rt::Registry::Instance().FindType("BF.WallRenderer2");
    const engine::Handle<BF::WallRenderer2> handle(renderer);
    const rt::Object self(handle);
    // The method is looked up by name and called on a wrapped handle. Checking Has on the renderer
    // itself proves that the call reached the same component and not a copy.
    t->GetMethod("Add")->Call(self, int32_t(3), int32_t(4));
    EXPECT_TRUE(renderer->Has(3, 4));
}

}  // namespace

// ---- a picture -------------------------------------------------------------------

namespace {

// Draws the walls into a small texture so that tests can read pixels. The camera stands at (3, 3)
// with a half height of 3 and a square target, so it sees world 0 to 6 on both axes, and 96 pixels
// over 6 units make 16 pixels per unit.
class Wall2Picture : public Wall2 {
protected:
    Wall2Picture() {
        engine::Raster::Reset();
        auto* cam_go = engine::SceneObject::Create("camera");
        cam_go->transform()->position(Vector3(3, 3, -10));
        cam = cam_go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(3);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(engine::Color(0, 0, 0, 1));
        cam->targetTexture(engine::RenderTexture::Create(96, 96, 24));
        renderer->material = engine::Material::Create(engine::Shader::Find("Sprites/Default"), "walls");
        // Each piece a flat colour, one unit wide and two high: stacked
        // pieces one cell apart overlap by one unit.
        const engine::Color32 colours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
        // Changes the base fixture's descriptions in place, so the names recorded there remain
        // valid. With a centred pivot and the offset (0.5, 1), the piece of cell (x, y) fills x to
        // x + 1 and y to y + 2.
        int i = 0;
        for (auto [field, name] : Fields()) {
            engine::Texture2D* t = engine::Texture2D::Create(16, 16);
            std::vector<engine::Color32> px(256, colours[i++]);
            t->SetPixels32(px);
            t->Apply();
            (*field(set))->sprite = engine::Sprite::Create(t, {0, 0, 16, 16}, {0.5f, 0.5f}, 16.0f, name);
            (*field(set))->spriteSize = {1, 2};
            (*field(set))->offset = {0.5f, 1, 0};
            (*field(set))->sortOffset = {0, 0};
        }
    }
    ~Wall2Picture() override {
        engine::RenderTexture::active(nullptr);
        player.reset();
        engine::RenderPass::Reset();
        engine::Raster::Reset();
    }
    // The colour at world (x, y) of the frame just drawn (bottom row first).
    engine::Color32 At(float x, float y) {
        const auto& s = cam->targetTexture()->surface();
        const int px = int(x * 16), py = int(y * 16);
        const size_t i = (size_t(py) * size_t(s.width) + size_t(px)) * 4;
        return {s.color[i], s.color[i + 1], s.color[i + 2], s.color[i + 3]};
    }
    // Reads the colour back from the piece's own texture, so the expected values follow the table
    // in the constructor. An unknown name gives a default colour.
    engine::Color32 Colour(const char* piece) {
        for (auto [field, name] : Fields())
            if (std::string(name) == piece) return (*field(set))->sprite->texture()->GetPixel(0, 0);
        return {};
    }
    engine::Camera* cam;
};

TEST_F(Wall2Picture, TheLowerPieceCoversWhereTwoOverlap) {
    // The pieces fill y 1 to 3, 2 to 4 and 3 to 5. At y = 1.5 there is only the lowest, and at y =
    // 2.5 the lowest and the yWall overlap.
    renderer->Refresh(Rect(2, 1, 1, 3));  // bigPier2, yWall, bigPier2 upwards
    ASSERT_EQ(Line({{2, 1}, {2, 2}, {2, 3}}), "bigPier2 yWall bigPier2");
    const engine::Color32 pier = Colour("bigPier2"), wall = Colour("yWall");
    ASSERT_NE(pier, wall);
    struct Case {
        float interval;
        const char* covering;
    } cases[] = {{0.01f, "bigPier2"}, {-0.01f, "yWall"}, {0.01f, "bigPier2"}};
    // The camera looks from z = -10, so a smaller z is nearer. With an interval of 0.01 the lowest
    // piece has z 0 and the wall 0.01, so the pier covers; a negative interval puts the wall in
    // front. The first interval comes back at the end to show that the result follows the latest
    // call and not an earlier one.
    for (const Case& c : cases) {
        renderer->RefreshPosition(0, c.interval);
        Frame();
        EXPECT_EQ(At(2.5f, 1.5f), pier) << "the lowest piece alone";
        EXPECT_EQ(At(2.5f, 2.5f), Colour(c.covering))
            << "overlap of the two lower pieces, interval " << c.interval;
    }
}

}  // namespace

namespace {

// Designer wall and way sets read from their data-asset files keep every piece
// description and template entry.
TEST(WallSetFiles, ReadFromTheirFilesKeepTheirPieces) {
    const char* walls = R"({"type": "BF.WallAsset", "fields": {"width": 2, "height": 3,
        "bigPier1": {"offset": {"x": 1, "y": 2, "z": 0}, "spriteSize": {"x": 4, "y": 5}},
        "xWall": {"sortOffset": {"x": 0.5, "y": -0.5}}}})";
    auto* set =
        dynamic_cast<BF::WallAsset*>(engine::ScriptableObject::FromJson(walls, "walls.asset", "walls"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->width, 2);
    EXPECT_EQ(set->height, 3);
    ASSERT_TRUE(set->bigPier1);
    EXPECT_EQ(set->bigPier1->offset, engine::Vector3(1, 2, 0));
    EXPECT_EQ(set->bigPier1->spriteSize, engine::Vector2(4, 5));
    ASSERT_TRUE(set->xWall);
    EXPECT_EQ(set->xWall->sortOffset, engine::Vector2(0.5f, -0.5f));
    // A piece that the text does not mention stays null and is not filled with an empty
    // description.
    EXPECT_FALSE(set->yWall);

    const char* walls3d = R"({"type": "BF.Wall3DAsset", "fields": {"pier": {"prefab": null}, "xWall": {}}})";
    auto* set3d = dynamic_cast<BF::Wall3DAsset*>(
        engine::ScriptableObject::FromJson(walls3d, "walls3d.asset", "walls3d"));
    ASSERT_NE(set3d, nullptr);
    // An entry counts as present even when it is empty or holds only a null prefab; only the one
    // left out, smallPier, stays null.
    EXPECT_TRUE(set3d->pier);
    EXPECT_TRUE(set3d->xWall);
    EXPECT_FALSE(set3d->smallPier);

    const char* ways = R"({"type": "BF.WayRandomAsset", "fields": {"width": 3,
        "sprites": [{"size": {"x": 2, "y": 1}, "offset": {"x": 0.5, "y": 0}}, {"size": {"x": 1, "y": 1}}]}})";
    auto* random =
        dynamic_cast<BF::WayRandomAsset*>(engine::ScriptableObject::FromJson(ways, "ways.asset", "ways"));
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->width, 3);
    // The count has to stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(random->sprites.Count(), 2u);
    ASSERT_TRUE(random->sprites[0]);
    EXPECT_EQ(random->sprites[0]->size, engine::Vector2(2, 1));
    EXPECT_EQ(random->sprites[0]->offset, engine::Vector2(0.5f, 0));
}

}  // namespace
