// The grid operations that make and drive overlay children: the cell wire,
// the click collider and the scene grid's placeable-cells outline.
#include <gtest/gtest.h>

#include "OverlayFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "grids/diamond/DiamondCollider.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/SceneDiamond.h"

namespace {

using engine::Color;
using engine::SceneObject;

// The grids here are root objects whose overlays are made on first use as child objects. The tests
// tell reuse from replacement by instance id, by pointer and by counting children of a given name.
class GridOverlayChildren : public overlaytest::OverlayTest {
protected:
    // CheckGridData has to run first, since it creates the gridData that Reset then sizes.
    template <class G = BF::DiamondSceneGrid>
    G* Grid(int w, int h) {
        G* g = SceneObject::Create("grid")->AddComponent<G>();
        g->CheckGridData();
        g->gridData->Reset(w, h);
        return g;
    }
    // Looks at direct children only. The comparison adds 1 for a match and 0 otherwise, so a
    // duplicate overlay shows up as 2.
    static int Children(const BF::IDiamondGridBase* g, const char* name) {
        int n = 0;
        for (engine::Transform* c : g->transform()->children()) n += c->sceneObject()->name() == name;
        return n;
    }
};

TEST_F(GridOverlayChildren, TheWireIsRebuiltOnlyWhenSomethingChanged) {
    auto* g = Grid(3, 2);
    g->gridData->posOffset = {0.5f, 0.25f};
    const Color red{1, 0, 0, 1};
    g->ShowDiamondWire(red);
    BF::DiamondEdges* wire = g->diamond_wire.get();
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->sceneObject()->name(), "运行时的菱形边");
    // The grid's posOffset of (0.5, 0.25) is not put into the child's transform; only the depth
    // is.
    EXPECT_EQ(wire->transform()->localPosition(), (engine::Vector3{0, 0, -0.006f}));
    EXPECT_EQ(wire->xCount, 3);
    EXPECT_EQ(wire->yCount, 2);
    EXPECT_EQ(wire->multiple, 1);
    ASSERT_TRUE(wire->mesh);
    // Three columns need 4 lines and two rows need 3, with two end points for each line: 14
    // vertices.
    EXPECT_EQ(wire->mesh->vertexCount(), 2 * (4 + 3));
    // The same colour again: no rebuild (the emptied mesh stays empty).
    wire->mesh->Clear();
    g->ShowDiamondWire(red);
    EXPECT_EQ(wire->mesh->vertexCount(), 0);
    // A new colour, or a new layer size, rebuilds.
    g->ShowDiamondWire(Color{0, 1, 0, 1});
    EXPECT_EQ(wire->mesh->vertexCount(), 14);
    // The colour stays green from the call before, so the layer size alone must trigger the
    // rebuild.
    g->gridData->Reset(4, 2);
    wire->mesh->Clear();
    g->ShowDiamondWire(Color{0, 1, 0, 1});
    // Four columns need 5 lines, two rows still 3: 16 vertices.
    EXPECT_EQ(wire->mesh->vertexCount(), 2 * (5 + 3));
    g->HideDiamondWire();
    // Hiding switches the object off but keeps it, so the same wire can be shown again.
    EXPECT_FALSE(wire->sceneObject()->activeSelf());
    g->ShowDiamondWire(Color{0, 1, 0, 1});
    EXPECT_TRUE(wire->sceneObject()->activeSelf());

    // Disabled and enabled again: the old wire is destroyed, a new one made.
    const int32_t oldId = wire->GetInstanceID();
    // The id is read before the grid is disabled, while the wire still exists. Ids are compared
    // instead of addresses, because a new object may be given the memory of the old one.
    g->enabled(false);
    // The handle is already empty here, before the frame has ended.
    EXPECT_FALSE(g->diamond_wire);
    g->enabled(true);
    // The destroyed child leaves the tree at the end of the frame, so the children are counted
    // after a step.
    Step();
    EXPECT_EQ(Children(g, "运行时的菱形边"), 0);
    g->ShowDiamondWire(red);
    ASSERT_TRUE(g->diamond_wire);
    EXPECT_NE(g->diamond_wire->GetInstanceID(), oldId);
    EXPECT_EQ(Children(g, "运行时的菱形边"), 1);

    // Disabled, enabled and shown again in one frame: a new wire, which
    // outlives the old one's end-of-frame destruction.
    const int32_t before = g->diamond_wire->GetInstanceID();
    g->enabled(false);
    g->enabled(true);
    // At this point the old wire still waits for its destruction. Picking it up again by name
    // would leave the grid without a wire after the step.
    g->ShowDiamondWire(red);
    ASSERT_TRUE(g->diamond_wire);
    EXPECT_NE(g->diamond_wire->GetInstanceID(), before);
    Step();
    ASSERT_TRUE(g->diamond_wire);
    EXPECT_TRUE(g->diamond_wire->sceneObject()->activeInHierarchy());
    EXPECT_EQ(Children(g, "运行时的菱形边"), 1);
}

TEST_F(GridOverlayChildren, OpeningTheColliderMakesItsChildOnce) {
    auto* g = Grid(2, 2);
    g->gridData->posOffset = {1, 2};
    // Without a collider child the getter answers false, and closing must not create one.
    EXPECT_FALSE(g->isOpenCollider());
    g->isOpenCollider(false);  // nothing to close
    EXPECT_EQ(Children(g, "碰撞"), 0);
    g->isOpenCollider(true);
    ASSERT_TRUE(g->diamondCollider);
    EXPECT_TRUE(g->isOpenCollider());
    // Unlike the wire, this child is moved by the grid's posOffset, so that its local position is
    // (1, 2).
    EXPECT_EQ(g->diamondCollider->transform()->localPosition(), (engine::Vector3{1, 2, 0}));
    g->isOpenCollider(false);
    EXPECT_FALSE(g->isOpenCollider());
    BF::DiamondCollider* first = g->diamondCollider.get();
    g->isOpenCollider(true);
    EXPECT_TRUE(g->isOpenCollider());
    // Closing keeps the component, and opening again reuses it.
    EXPECT_EQ(g->diamondCollider.get(), first);
    EXPECT_EQ(Children(g, "碰撞"), 1);
}

TEST_F(GridOverlayChildren, TheOutlineFollowsThePlacementLayerWhileShown) {
    auto* sd = Grid<BF::SceneDiamond>(4, 3);
    // Layer 0 is the placement layer, held by reference so that the edits below reach the grid
    // directly.
    auto& place = *sd->gridData->grids[0];
    place.Set(1, 0, true);
    place.Set(3, 2, true);
    place.Set(0, 1, true);
    const Color blue{0, 0, 1, 1};
    sd->ShowPlaceDiamondWire(blue);
    BF::DiamondsLineMesh* outline = sd->can_place_diamond.get();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->sceneObject()->name(), "可放置的菱形网格");
    // The cells were set as (1, 0), (3, 2), (0, 1); the list follows the walk over the layer and
    // not the order of setting.
    EXPECT_EQ(outline->transform()->localPosition(), (engine::Vector3{0, 0, -0.007f}));
    // Rows from 0, x ascending.
    EXPECT_EQ(outline->drawDatas, (std::vector<engine::Vector2Int>{{1, 0}, {0, 1}, {3, 2}}));
    ASSERT_NE(outline->mat(), nullptr);
    EXPECT_EQ(outline->mat()->color(), blue);

    place.Set(2, 2, true);
    sd->RefreshPlaceDiamondWire();
    EXPECT_EQ(outline->drawDatas.size(), 4u);
    // Hidden: a refresh does not rebuild.
    sd->HidePlaceDiamondWire();
    place.SetAllFalse();
    sd->RefreshPlaceDiamondWire();
    // The layer is empty by now, but the hidden outline keeps its four old cells until it is shown
    // again.
    EXPECT_EQ(outline->drawDatas.size(), 4u);
    // Shown again: rebuilt, with the new colour.
    const Color green{0, 1, 0, 1};
    sd->ShowPlaceDiamondWire(green);
    EXPECT_TRUE(outline->drawDatas.empty());
    EXPECT_TRUE(outline->sceneObject()->activeSelf());
    EXPECT_EQ(outline->mat()->color(), green);
    // Showing it again refills the same component and makes no second one.
    EXPECT_EQ(sd->can_place_diamond.get(), outline);
}

TEST_F(GridOverlayChildren, TheOutlineWalksOnlyTheCellsThePlacementLayerHolds) {
    auto* sd = Grid<BF::SceneDiamond>(4, 4);
    auto& place = *sd->gridData->grids[0];
    place.SetAllTrue();
    // The count now claims 1,048,576 rows while the storage has 16 cells. A walk that relied on
    // yCount would read far past the end.
    place.yCount = 1 << 20;  // written by hand: the storage holds 4 rows
    sd->ShowPlaceDiamondWire(Color{0, 0, 1, 1});
    BF::DiamondsLineMesh* outline = sd->can_place_diamond.get();
    ASSERT_NE(outline, nullptr);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(outline->drawDatas.size(), 16u);
    EXPECT_EQ(outline->drawDatas.front(), (engine::Vector2Int{0, 0}));
    // With 4 cells in a row, entry 5 is 1 * 4 + 1: row 1, column 1.
    EXPECT_EQ(outline->drawDatas[5], (engine::Vector2Int{1, 1}));
    EXPECT_EQ(outline->drawDatas.back(), (engine::Vector2Int{3, 3}));
}

}  // namespace
