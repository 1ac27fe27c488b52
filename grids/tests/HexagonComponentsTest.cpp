// The hexagon grid component (children, counts, conversions, path finding)
// and the cell visuals (outlines, centre markers, filled cells, the puzzle
// piece object).
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "OverlayFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonMesh.h"
#include "grids/hexagon/HexagonObject.h"
#include "grids/hexagon/HexmapEdges.h"
#include "grids/hexagon/HexmapInfo.h"
#include "grids/hexagon/HexmapInfo2.h"

namespace {

using BF::HexagonGridData;
using BF::HexagonTerrain;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// The UI outline with its mesh step open to the test.
class OpenUIEdges : public BF::UIHexmapEdges {
public:
    using BF::UIHexmapEdges::OnPopulateMesh;
};

// The tests build a HexagonTerrain, change its gridData directly and then read what its finder,
// overlays and visuals make of it. A finder exists only after InitAStar, so tests that need a path
// call that first.
class HexagonGrids : public overlaytest::OverlayTest {
protected:
    // A terrain of w x h cells with the listed cells set (all when none listed).
    HexagonTerrain* Terrain(int32_t w, int32_t h, std::vector<Vector2Int> cells = {}, Vector2 offset = {}) {
        // InitGridData must run before Reset, because Reset and the lines after it work on the
        // gridData it prepares.
        auto* t = engine::SceneObject::Create("terrain")->AddComponent<HexagonTerrain>();
        t->InitGridData();
        t->gridData->Reset(w, h);
        t->gridData->offset = offset;
        // An empty list stands for a full terrain, so a terrain with no cells set has to be made
        // by clearing it afterwards.
        if (cells.empty()) t->gridData->SetAllTrue();
        for (Vector2Int c : cells) t->gridData->Set(c.x, c.y, true);
        return t;
    }
    // Turns world points back into cell indexes, so routes can be compared exactly as cells
    // instead of as rounded floats.
    static std::vector<Vector2Int> Cells(HexagonTerrain* t, const std::vector<Vector2>& points) {
        std::vector<Vector2Int> out;
        for (Vector2 p : points) out.push_back(t->worldToIndex({p.x, p.y, 0}));
        return out;
    }
};

TEST_F(HexagonGrids, GetChildRepairsAChildWithoutTheComponent) {
    HexagonTerrain* t = Terrain(2, 2);
    // Carries the name that GetChild looks for but lacks the component, which forces the repair.
    engine::SceneObject* bare = engine::SceneObject::Create("网格");
    bare->transform()->SetParent(t->transform(), false);
    // A handle reads as empty once its object is destroyed; a plain pointer could not show that.
    engine::Handle<engine::SceneObject> old(bare);

    auto* mesh = t->GetChild<BF::HexagonMesh>("网格", -0.5f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(old);  // replaced at once
    // One child means that the bare object is gone from the tree and a single replacement was
    // made. DiamondSceneGrid's GetChild differs: it returns null in this case and leaves the bare
    // child alone.
    EXPECT_EQ(t->transform()->childCount(), 1);
    EXPECT_EQ(mesh->transform()->parent(), t->transform());
    EXPECT_EQ(mesh->transform()->localPosition(), Vector3(0, 0, -0.5f));

    // Found again by name, moved to the new depth.
    EXPECT_EQ(t->GetChild<BF::HexagonMesh>("网格", -0.25f), mesh);
    // The second call changes the depth of the existing child, so asking for a child is also how
    // it is moved.
    EXPECT_EQ(mesh->transform()->localPosition(), Vector3(0, 0, -0.25f));
    EXPECT_EQ(t->transform()->childCount(), 1);
}

TEST_F(HexagonGrids, CountsRectsAndTexts) {
    HexagonTerrain* t = Terrain(5, 3);
    t->InitAStar();
    // The longer side, 5, is rounded up to the next power of two, 8. The finder works on a square
    // of that size, larger than the data.
    EXPECT_EQ(t->maxSize, 8);
    EXPECT_EQ(t->x(), 8);
    // Cell (4, 2) is the last one of the 5 x 3 data. Column 5 still lies inside the 8 x 8 square
    // and must read as blocked.
    EXPECT_EQ((*t)(4, 2), 1);
    EXPECT_EQ((*t)(5, 2), 0);  // past the data: blocked
    ASSERT_NE(t->SourceData(), nullptr);
    EXPECT_TRUE(t->SourceData()->Equals(t->grid_data()));

    HexagonTerrain* one = Terrain(1, 1, {}, {2, 3});
    one->transform()->position({10, 0, 0});
    one->InitAStar();
    // One is already a power of two, so a single cell gives a square of side 1.
    EXPECT_EQ(one->maxSize, 1);
    const BF::xRect r = one->sceneRect();
    // The transform's x of 10 plus the data offset of 2 gives 12; in y it is 0 + 3.
    EXPECT_FLOAT_EQ(r.xMin, 12);
    EXPECT_FLOAT_EQ(r.yMin, 3);
    // The extent is zero for one cell: the rectangle does not include the width of the hexagon
    // itself.
    EXPECT_FLOAT_EQ(r.width(), 0);
    EXPECT_FLOAT_EQ(r.height(), 0);

    EXPECT_EQ(t->GetEditorSetValueDesc(), "清除");
    // The value to paint switches between 0 and 1, and the description follows it. Two changes
    // lead back to 0.
    t->OnEditorChangeSetValue();
    EXPECT_EQ(t->editor.setValue, 1);
    EXPECT_EQ(t->GetEditorSetValueDesc(), "设置");
    t->OnEditorChangeSetValue();
    EXPECT_EQ(t->editor.setValue, 0);
}

TEST_F(HexagonGrids, APathFinderIsNotMadeForAHugeSquare) {
    // 4,097 columns of one row would make a square of 8192 x 8192 cells.
    HexagonTerrain* t = Terrain(4097, 1);
    t->InitAStar();
    // 8192 is above the limit of 4096, so no finder and no source are kept. The error is logged
    // and nothing is thrown.
    EXPECT_EQ(t->PathFinder(), nullptr);
    EXPECT_EQ(t->SourceData(), nullptr);
    EXPECT_EQ(log.Errors("a path finder takes at most 4096 a side"), 1u);
    // Both cells are set and lie next to each other, so false here comes from the absent finder
    // and not from a blocked route.
    EXPECT_FALSE(t->isCanPath(0, 0, 1, 0));
}

TEST_F(HexagonGrids, PathsBeforeAndAfterInitAStar) {
    HexagonTerrain* t = Terrain(4, 4);
    // Moves the terrain off the origin, so the conversions between world points and cells have to
    // take the transform into account in both directions.
    t->transform()->position({1, 1, 0});
    // Starts with a stale point to show that FindPath empties the list even when it fails.
    std::vector<Vector2> points{{9, 9}};
    EXPECT_FALSE(t->isCanPath(0, 0, 3, 3));
    EXPECT_FALSE(t->FindPath(t->toWorldPos(0, 0), t->toWorldPos(3, 3), points));
    EXPECT_TRUE(points.empty());
    // One error from isCanPath and one from FindPath: both refuse to work without a finder.
    EXPECT_EQ(log.Errors("before InitAStar"), 2u);

    t->InitAStar();
    // isCanPath appends its route to the caller's lists and does not clear them, so the new route
    // is entry 1.
    std::vector<std::vector<Vector2>> lists(1);  // an existing list stays first
    ASSERT_TRUE(t->isCanPath(0, 0, 3, 3, &lists));
    ASSERT_EQ(lists.size(), 2u);
    const std::vector<Vector2Int> routeCells = Cells(t, lists[1]);
    EXPECT_EQ(routeCells.front(), Vector2Int(3, 3));  // the finder's order: end first
    EXPECT_EQ(routeCells.back(), Vector2Int(0, 0));

    // FindPath reuses the caller's list and gives the route from start to end, the reverse of what
    // isCanPath appends.
    ASSERT_TRUE(t->FindPath(t->toWorldPos(0, 0), t->toWorldPos(3, 3), points));
    const std::vector<Vector2Int> forward = Cells(t, points);
    EXPECT_EQ(forward.front(), Vector2Int(0, 0));
    EXPECT_EQ(forward.back(), Vector2Int(3, 3));
    // Both calls find the same cells; only the direction differs.
    EXPECT_EQ(forward, std::vector<Vector2Int>(routeCells.rbegin(), routeCells.rend()));

    // Within one cell: false, nothing kept.
    const Vector3 c = t->toWorldPos(1, 1);
    // Both points fall into cell (1, 1), so there is no step to make. The list still holds the
    // earlier route and has to be emptied.
    EXPECT_FALSE(t->FindPath(c, c + Vector3(0.1f, 0.05f, 0), points));
    EXPECT_TRUE(points.empty());
}

TEST_F(HexagonGrids, RouteFollowsTheNeighboursOfEachRowParity) {
    // Pointy-top: a corridor up the grid that is connected only through the
    // odd-row neighbours (an even row reaches (x-1, y+1) and (x, y+1); an odd
    // row (x, y+1) and (x+1, y+1)).
    const std::vector<Vector2Int> corridor{{1, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 4}};
    // Step by step: (1, 0) in an even row goes to (x, y + 1) = (1, 1); the odd row 1 goes to (x +
    // 1, y + 1) = (2, 2); even again to (2, 3); odd again to (3, 4). Swapping the two parities
    // would break the chain at the second step.
    HexagonTerrain* t = Terrain(5, 5, corridor);
    t->InitAStar();
    std::vector<Vector2> points;
    ASSERT_TRUE(t->FindPath(t->toWorldPos(1, 0), t->toWorldPos(3, 4), points));
    // No other cells are set, so the route has to equal the corridor cell for cell.
    EXPECT_EQ(Cells(t, points), corridor);
    // From an even row, (x + 1, y + 1) is no neighbour (a square finder would step there).
    HexagonTerrain* even = Terrain(3, 2, {{1, 0}, {2, 1}});
    even->InitAStar();
    // From (1, 0) the upward neighbours are (0, 1) and (1, 1), so (2, 1) cannot be reached in one
    // step.
    EXPECT_FALSE(even->isCanPath(1, 0, 2, 1));
    // The cell is set after InitAStar and no second call follows, so the finder must read the live
    // grid data and not a copy taken earlier.
    even->gridData->Set(1, 1, true);
    EXPECT_TRUE(even->isCanPath(1, 0, 2, 1));  // through (1, 1), whose odd row reaches (2, 1)
}

TEST_F(HexagonGrids, RunningEdgeChildAndEditorOverlays) {
    HexagonTerrain* t = Terrain(3, 2, {}, {1, 0});
    // Init creates the running edge without a separate call to show it.
    t->Init();
    ASSERT_TRUE(t->_show_running_edge);
    // The field holds a more general type, so the cast checks that the outline made here is a
    // HexmapEdges.
    auto* edges = dynamic_cast<BF::HexmapEdges*>(t->_show_running_edge.get());
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(edges->sceneObject()->name(), "运行时边");
    EXPECT_EQ(edges->transform()->localPosition(), Vector3(0, 0, -0.002f));
    EXPECT_EQ(edges->mainColor, engine::Color(0.5f, 0.5f, 0.5f, 0.75f));
    EXPECT_EQ(edges->xCount, 3);
    // The grid's offset reaches the outline as its start position; the child's transform carries
    // only the depth.
    EXPECT_EQ(edges->startPosition, Vector2(1, 0));
    ASSERT_TRUE(edges->mesh);
    EXPECT_GT(edges->mesh->vertexCount(), 0);
    t->ShowRunningEdge(false);
    EXPECT_FALSE(edges->sceneObject()->activeSelf());
    // Switched off but still a child, so it can be shown again without being made anew.
    EXPECT_EQ(t->transform()->childCount(), 1);

    // The editor's filled cells: one green cell per set cell, hidden when off.
    t->gridData->SetAllFalse();
    // One set cell out of six makes the counts below unambiguous: one entry and one hexagon of 6
    // vertices.
    t->gridData->Set(2, 1, true);
    t->editor.editorCellType = true;
    t->UpdateCellMesh();
    ASSERT_TRUE(t->_editor_Mesh);
    ASSERT_EQ(t->_editor_Mesh->datas.size(), 1u);
    EXPECT_EQ(t->_editor_Mesh->mesh->vertexCount(), 6);
    // Mesh colours are stored as bytes. Converting the expected colour the same way avoids
    // comparing 0.5 with its rounded value.
    EXPECT_EQ(t->_editor_Mesh->mesh->colors32()[0], engine::Color32(engine::Color(0, 1, 0, 0.5f)));
    t->editor.editorCellType = false;
    t->UpdateCellMesh();
    // Turning the switch off takes effect at the next UpdateCellMesh, which hides the object and
    // keeps it.
    EXPECT_FALSE(t->_editor_Mesh->sceneObject()->activeSelf());

    // Boxes of every cell from -count to count - 1, in opaque red.
    t->ShowRectEdge();
    ASSERT_TRUE(t->_editor_RectEdge);
    EXPECT_EQ(t->_editor_RectEdge->sceneObject()->name(), "放置的四边形");
    // With 3 x 2 cells the columns run from -3 to 2 and the rows from -2 to 1: 6 * 4 = 24 boxes of
    // 4 vertices, 96 in all.
    EXPECT_EQ(t->_editor_RectEdge->mesh->vertexCount(), (2 * 3) * (2 * 2) * 4);
    EXPECT_EQ(t->_editor_RectEdge->material->color(), engine::Color(1, 0, 0, 1));
    // Centre markers only while switched on; the base outline in the default line colour.
    t->ShowCenterPoint();
    // The object is created even with the switch off, only inactive, so the field can be read
    // here.
    EXPECT_FALSE(t->_editor_centerPoint->sceneObject()->activeSelf());
    t->editor.showCenterPoint = true;
    t->ShowCenterPoint();
    // Six cells with one square of 4 vertices each. Unlike the boxes above, negative cells are not
    // included.
    EXPECT_EQ(t->_editor_centerPoint->mesh->vertexCount(), 3 * 2 * 4);
    EXPECT_EQ(t->_editor_centerPoint->transform()->localPosition(), Vector3(0, 0, -100));
    t->ShowBaseEdge();
    auto* base = dynamic_cast<BF::HexmapEdges*>(t->_editor_BaseEdge.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->sceneObject()->name(), "放置的六边形");
    // The base outline is made and given its colour, but it stays hidden in this state.
    EXPECT_FALSE(base->sceneObject()->activeSelf());
    EXPECT_EQ(base->mainColor, engine::Color(1, 0, 0, 0.75f));

    // Labels: neither switch on and no label object: nothing is loaded.
    t->ShowPosLabel();
    // The call returns without starting a load, so nothing is left pending when the test ends.
    EXPECT_FALSE(t->labelLoading());
}

TEST_F(HexagonGrids, LabelsOnEveryCellFromTheirPool) {
    HexagonTerrain* t = Terrain(2, 1, {}, {1, 0});
    // The label object is built by hand and assigned to the terrain below, so ShowPosLabel finds
    // it present and has nothing to load.
    engine::SceneObject* labels = engine::SceneObject::CreateUI("坐标文本");
    labels->AddComponent<engine::Canvas>();
    auto* pos = labels->AddComponent<BF::HexagonPosLabel>();
    engine::SceneObject* label = engine::SceneObject::CreateUI("label");
    label->AddComponent<engine::Text>();
    // The template stays inactive and is not a child of labels, so it does not show up in the
    // child counts.
    label->SetActive(false);
    pos->label = label;
    labels->transform()->SetParent(t->transform(), false);
    t->_editor_PosLabel = pos;
    t->editor.showLabel = true;
    t->ShowPosLabel();
    // One label for each cell of the 2 x 1 terrain.
    ASSERT_EQ(labels->transform()->childCount(), 2);
    std::vector<std::string> texts;
    for (int i = 0; i < 2; ++i) {
        engine::Transform* c = labels->transform()->GetChild(i);
        texts.push_back(c->sceneObject()->GetComponent<engine::Text>()->GetText());
        // UI text is sized in pixels, so the labels are scaled down to a hundredth to suit cells
        // about one unit across.
        EXPECT_EQ(c->localScale(), Vector3(0.01f, 0.01f, 0.01f));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0, 0", "1, 0"}));
    // A label sits at the grid offset plus the start point of its cell, in the terrain's local
    // space.
    const Vector2 at = Vector2(1, 0) + BF::HexmapInfo::Get(0)->GetStart(1, 0);
    EXPECT_EQ(labels->transform()->GetChild(1)->localPosition(), Vector3(at.x, at.y, 0));
    // Shown again with negative cells: the pool gives the old labels back first.
    t->editor.showNegative = true;
    t->ShowPosLabel();
    // Eight labels in total: the two from the first call are used again and six are added. Without
    // reuse there would be ten children.
    EXPECT_EQ(labels->transform()->childCount(), 4 * 2);  // columns -2..1, rows -1..0
    t->editor.showLabel = false;
    t->ShowPosLabel();
    // The parent object is switched off, which hides all its labels together.
    EXPECT_FALSE(labels->activeSelf());
}

// ---- visuals

TEST_F(HexagonGrids, OutlineRedrawsOnlyForOffsetCountsOrColour) {
    auto* e = engine::SceneObject::Create("e")->AddComponent<BF::HexmapEdges>();
    const auto map = BF::HexmapInfo::Get(0);
    e->UpdateData(map, {0, 0}, 2, 2, engine::Color(1, 0, 0, 1), false);
    // Kept for comparison: a redraw with negative cells would raise this number.
    const int32_t before = e->mesh->vertexCount();
    // Nothing but showNegative differs from the first call, and that alone does not count as a
    // change.
    e->UpdateData(map, {0, 0}, 2, 2, engine::Color(1, 0, 0, 1), true);
    EXPECT_EQ(e->mesh->vertexCount(), before);
    // The new value is not even stored, so a caller who wants negative cells must change the
    // offset, a count or the colour as well.
    EXPECT_FALSE(e->showNegative);

    // showNegative with offset (1, 0): cell (0, 0)'s outline is centred at (1, 0).
    e->UpdateData(map, {1, 0}, 2, 2, engine::Color(1, 0, 0, 1), true);
    // Counts of 2 x 2 with negative cells give -2..1 both ways: 16 cells of 6 vertices, 96 in all.
    EXPECT_EQ(e->mesh->vertexCount(), 4 * 4 * 6);
    // Cell (0, 0) is in the third row and third column of a 4-wide block: (2 * 4 + 2) * 6 = vertex
    // 60.
    const size_t cell00 = size_t((2 * 4 + 2) * 6);  // rows from -2, columns from -2
    const std::vector<Vector3>& v = e->mesh->vertices();
    // The first and the sixth vertex of the cell are checked against the preset's corners, moved
    // by 1 in x for the offset.
    EXPECT_EQ(v[cell00], Vector3(1 + map->a().x, map->a().y, 0));
    EXPECT_EQ(v[cell00 + 5], Vector3(1 + map->f().x, map->f().y, 0));
    EXPECT_EQ(e->mesh->GetTopology(0), engine::MeshTopology::Lines);
}

TEST_F(HexagonGrids, CentreMarkersAreSquaresOfSide016) {
    auto* c = engine::SceneObject::Create("c")->AddComponent<BF::HexagonCenterPoint>();
    c->hexmap = BF::HexmapInfo::Get(0);
    // Two columns and two rows give four cells, hence the 16 vertices below.
    c->xCount = 2;
    c->yCount = 2;
    c->UpdateMeshData();
    ASSERT_EQ(c->mesh->vertexCount(), 16);
    EXPECT_EQ(c->mesh->GetTopology(0), engine::MeshTopology::Quads);
    const std::vector<Vector3>& v = c->mesh->vertices();
    for (int cell = 0; cell < 4; ++cell) {
        // Cells are laid out row by row, so cell 3 is column 3 % 2 = 1 and row 3 / 2 = 1.
        const Vector2 centre = c->hexmap->GetStart(cell % 2, cell / 2);
        // Vertices 0 and 2 lie on opposite sides, so their distance in x is the full width.
        // Vertices 0 and 1 share a side and give the height, with vertex 0 on top.
        EXPECT_NEAR(v[size_t(cell * 4 + 2)].x - v[size_t(cell * 4)].x, 0.16f, 1e-6f);
        EXPECT_NEAR(v[size_t(cell * 4)].y - v[size_t(cell * 4 + 1)].y, 0.16f, 1e-6f);
        // Vertex 0 is on the left edge, half a side (0.08) from the centre.
        EXPECT_NEAR(v[size_t(cell * 4)].x + 0.08f, centre.x, 1e-6f);
    }
    // Each square starts at 4 times its cell number and lists its vertices as 0, 3, 2, 1. This
    // order fixes the side the quad faces.
    EXPECT_EQ(c->mesh->GetIndices(0),
              (std::vector<int32_t>{0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13}));
}

TEST_F(HexagonGrids, UiOutlineQuadsAndCellMeshRebuildWhenDirty) {
    // The derived class makes the mesh step callable, so the vertices can be read without a canvas
    // drawing them.
    auto* ui = engine::SceneObject::CreateUI("ui")->AddComponent<OpenUIEdges>();
    ui->UpdateData(BF::HexmapInfo2::Get(0), {5, 5}, 1, 1, engine::Color(1, 1, 1, 1), false);
    engine::VertexHelper vh;
    ui->OnPopulateMesh(vh);
    // One cell is one quad around the hexagon, not a set of six lines.
    ASSERT_EQ(vh.currentVertCount(), 4);
    const float h = 1.045f;  // max(X, Y) of the flat-top preset; the offset is not added
    EXPECT_EQ(vh.vertices()[0].position, Vector3(-h, -h, 0));
    EXPECT_EQ(vh.vertices()[2].position, Vector3(h, h, 0));
    // Two triangles share the diagonal from vertex 0 to vertex 2, and together they cover the
    // quad.
    EXPECT_EQ(vh.indices(), (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));

    auto* m = engine::SceneObject::Create("m")->AddComponent<BF::HexagonMesh>();
    m->hexmap = BF::HexmapInfo::Get(0);
    m->Add(0, 0, engine::Color32(1, 2, 3, 4));
    // The test sets the flag itself, and the next step builds the mesh and clears the flag.
    m->isDirty = true;
    Step();
    EXPECT_FALSE(m->isDirty);
    ASSERT_TRUE(m->mesh);
    EXPECT_EQ(m->mesh->vertexCount(), 6);
    m->ClearAll();
    Step();
    // After ClearAll the test sets no flag, yet one step later the mesh is empty.
    EXPECT_EQ(m->mesh->vertexCount(), 0);
}

// Adds an asset with two piece types that differ only in whether they may turn: type 0 can, type 1
// cannot. The tests switch between them with typeIndex.
class HexagonPieces : public HexagonGrids {
protected:
    HexagonPieces() {
        texture = engine::Texture2D::Create(64, 64);
        // 64 x 32 pixels at 100 pixels to the unit, which gives the size of 0.64 x 0.32 expected
        // further down. The highlight sprite uses another part of the same texture, so the two can
        // be told apart by pointer.
        normal = engine::Sprite::Create(texture, {0, 0, 64, 32}, {0.5f, 0.5f}, 100);
        bright = engine::Sprite::Create(texture, {0, 32, 32, 32}, {0.5f, 0.5f}, 100);
        asset = engine::ScriptableObject::CreateInstance<BF::WaterPipeAsset>();
        asset->types = rt::ArrayOf<rt::Ref<BF::WaterPipeAsset::Type>>::New(2);
        for (int i = 0; i < 2; ++i) {
            auto t = rt::New<BF::WaterPipeAsset::Type>();
            t->sprite = normal;
            t->highlight = bright;
            t->canRot = i == 0;
            // Not zero, so a placement that leaves out the type's offset is noticed.
            t->offset = {0.5f, -0.25f};
            t->enters = rt::ArrayOf<uint8_t>::New(1);
            asset->types.Set(size_t(i), t);
        }
    }
    // The image, collider and asset are all assigned before the piece is returned, because
    // choosing a type works on them. No type is chosen here.
    BF::HexagonObject* Piece() {
        engine::SceneObject* go = engine::SceneObject::CreateUI("piece");
        auto* p = go->AddComponent<BF::HexagonObject>();
        p->image = go->AddComponent<engine::Image>();
        p->polygonCollider2D = go->AddComponent<engine::PolygonCollider2D>();
        std::vector<Vector2> hex;
        const auto map = BF::HexmapInfo2::Get(0);
        // A polygon collider joins its points in the order given, so this sequence determines the
        // outline that takes the clicks.
        for (Vector2 c : {map->a(), map->b(), map->d(), map->f(), map->e(), map->c()}) hex.push_back(c);
        p->polygonCollider2D->points(hex);
        p->polygonCollider2D->enabled(false);
        p->polygonCollider2D->enabled(true);
        p->asset = asset;
        return p;
    }
    engine::Texture2D* texture = nullptr;
    engine::Sprite* normal = nullptr;
    engine::Sprite* bright = nullptr;
    BF::WaterPipeAsset* asset = nullptr;
};

TEST_F(HexagonPieces, ClicksTurnClockwiseAndCallBack) {
    BF::HexagonObject* p = Piece();
    int clicks = 0;
    p->onClick = [&](BF::HexagonObject* o) {
        EXPECT_EQ(o, p);
        ++clicks;
    };
    // The type has to come first: without one, SetDirection is refused.
    p->typeIndex(0);
    p->SetDirection(0);
    std::vector<int> seen{p->GetDirection()};
    for (int i = 0; i < 6; ++i) {
        p->OnClick();
        seen.push_back(p->GetDirection());
    }
    // A click lowers the direction by one, and 0 wraps to 5, so six clicks lead back to the start.
    EXPECT_EQ(seen, (std::vector<int>{0, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(clicks, 6);
    p->OnClick();
    // The seventh click leaves direction 5, and at 60 degrees a step that is 300.
    EXPECT_NEAR(p->transform()->localEulerAngles().z, 300.0f, 1e-3f);
    // Values that are too large are limited, not wrapped: 9 becomes 6, where a wrap would give 3.
    p->SetDirection(9);
    EXPECT_EQ(p->GetDirection(), 6);  // clamped to 6, which shows like 0

    // A piece that cannot turn stays at 0 and still calls back.
    p->typeIndex(1);
    // The call is accepted without an error, but the direction stays 0 because this type may not
    // turn.
    p->SetDirection(3);
    EXPECT_EQ(p->GetDirection(), 0);
    p->OnClick();
    EXPECT_EQ(p->GetDirection(), 0);
    // Six clicks in the loop, one before the angle check and one on the fixed piece.
    EXPECT_EQ(clicks, 8);
}

TEST_F(HexagonPieces, TypesSpritesHighlightsAndPlacement) {
    BF::HexagonObject* p = Piece();
    // No type yet: turning and placing are refused.
    p->SetDirection(2);
    p->SetPosition(1, 2, {3, 4, 0});
    EXPECT_EQ(p->GetDirection(), 0);
    // One error from SetDirection and one from SetPosition; neither of them throws.
    EXPECT_EQ(log.Errors("has no piece type"), 2u);
    EXPECT_EQ(p->currentType(), nullptr);

    // Choosing a type also sets the sprite, the size of the image and whether the collider is
    // open.
    p->typeIndex(0);
    EXPECT_EQ(p->image->GetSprite(), normal);
    EXPECT_EQ(Vector2(p->image->rectTransform()->sizeDelta), Vector2(0.64f, 0.32f));
    EXPECT_TRUE(p->openCollider());
    p->isHighlight(true);
    EXPECT_EQ(p->image->GetSprite(), bright);
    p->isHighlight(false);
    EXPECT_EQ(p->image->GetSprite(), normal);

    // A depth of 7 shows which z wins: the piece keeps its own, and the 0 passed to SetPosition is
    // not used.
    p->transform()->position({0, 0, 7});
    p->SetPosition(1, 2, {3, 4, 0});
    EXPECT_EQ(p->sceneObject()->name(), "1,2");
    // The type's offset is added to the given point: 3 + 0.5 and 4 - 0.25.
    EXPECT_EQ(p->transform()->position(), Vector3(3.5f, 3.75f, 7));

    EXPECT_THROW(p->typeIndex(2), std::out_of_range);
    // The asset has types 0 and 1. The index is rejected before anything is stored, so the
    // previous type stays in force.
    EXPECT_EQ(p->typeIndex(), 0);
    p->typeIndex(1);
    EXPECT_FALSE(p->openCollider());  // a piece that cannot turn takes no clicks
    // Minus one is a valid value meaning no type, unlike 2: the sprite is cleared and the collider
    // closes.
    p->typeIndex(-1);
    EXPECT_EQ(p->image->GetSprite(), nullptr);
    EXPECT_FALSE(p->openCollider());
    EXPECT_EQ(p->currentType(), nullptr);

    p->typeIndex(0);
    p->isHighlight(true);
    // Switching the object off resets the highlight flag but not the sprite, so the two disagree
    // until something sets the sprite again.
    p->sceneObject()->SetActive(false);
    EXPECT_FALSE(p->isHighlight());
    EXPECT_EQ(p->image->GetSprite(), bright);  // the picture is left as it was
}

TEST_F(HexagonPieces, AClickThroughThePolygonColliderTurnsThePiece) {
    BF::HexagonObject* p = Piece();
    p->typeIndex(0);
    p->SetPosition(0, 0, {10, 10, 0});
    // The centre of the placed piece: the position (10, 10) plus the type's offset (0.5, -0.25).
    const Vector2 at(10.5f, 9.75f);
    auto clickAt = [&](Vector2 point) {
        engine::RaycastHit2D hits[4];
        // With a zero direction and zero distance the ray is a test of a single point. The array
        // limits the result to four hits.
        const int n = engine::Physics2D::Raycast(point, {0, 0}, hits, 0);
        for (int i = 0; i < n; ++i)
            if (engine::Collider2D* c = hits[i].collider.get())
                if (auto* o = c->sceneObject()->GetComponent<BF::HexagonObject>()) o->OnClick();
        // Returns the number of colliders hit, whether or not they belong to a piece.
        return n;
    };
    EXPECT_EQ(clickAt(at), 1);
    // The click reached the piece through its collider and turned it once, from 0 to 5.
    EXPECT_EQ(p->GetDirection(), 5);
    // The point is 2.5 to the right of the centre, well beyond the hexagon's reach of about 1.
    EXPECT_EQ(clickAt({13, 10}), 0);  // outside the hexagon
    p->typeIndex(1);
    // Changing to the type that cannot turn closes the collider, so the same point that was hit
    // before now finds nothing.
    EXPECT_EQ(clickAt(at), 0);  // the collider is off
}

}  // namespace
