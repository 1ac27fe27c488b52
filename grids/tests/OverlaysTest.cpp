// The overlay components on a small grid: the cell wire list and its blink,
// the lattice, the filled quads in the late frame, the colour quad, the click
// collider under 2D rays, the locked-area frame and the selection display.
#include <gtest/gtest.h>

#include <stdexcept>

#include "OverlayFixture.h"
#include "engine/math/Bounds.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondCollider.h"
#include "grids/diamond/DiamondColorMesh.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/DiamondsMesh.h"
#include "grids/diamond/LockAreaRenderer.h"
#include "grids/diamond/ShowDiamondSR.h"
#include "runtime/Registry.h"

namespace {

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// Holds one grid of 4 x 3 cells that the tests hang components under. The base class is built
// first, so the frame-callback manager and the shaders exist before a component is added.
class Overlays : public overlaytest::OverlayTest {
protected:
    Overlays() {
        // Manual mode stops tweens from following the clock, so alpha moves by exactly what a test
        // passes to Tweens.
        engine::TweenDriver::SetManualUpdate(true);
        grid = engine::SceneObject::Create("grid")->AddComponent<BF::DiamondSceneGrid>();
        Size(4, 3);
    }
    ~Overlays() override {
        // Tweens are killed while still in manual mode, and before the base destructor tears down
        // the manager and the assets that their targets may use.
        engine::TweenDriver::KillAll();
        engine::TweenDriver::SetManualUpdate(false);
    }
    // Changes only the grid's data. A component that already built something from the old size
    // keeps it until its own update or Refresh runs, which the collider test relies on.
    void Size(int w, int h) {
        grid->CheckGridData();
        grid->gridData->Reset(w, h);
    }
    template <class T>
    T* Child(const char* name) {
        return grid->GetChild<T>(name, 0);
    }
    // Steps the tweens by dt seconds in slices.
    void Tweens(float dt) {
        // The 0.5 rounds to the nearest slice count, so a quotient just under a whole number does
        // not lose a slice: 0.05 gives 5 slices and 0.1 gives 10.
        for (int i = 0; i < int(dt / 0.01f + 0.5f); ++i)
            engine::TweenDriver::Instance()->ManualUpdate(0.01f, 0.01f);
    }
    BF::DiamondSceneGrid* grid = nullptr;
};

TEST_F(Overlays, CellWireMeshesByTheirArrays) {
    auto* w = Child<BF::DiamondsLineMesh>("wire");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->material);
    EXPECT_EQ(w->material->renderQueue(), 2000);
    EXPECT_EQ(w->meshRenderer->sharedMaterial(), w->material.get());

    // No cells: an empty mesh.
    w->ClearAll();
    w->UpdateMesh();
    ASSERT_TRUE(w->mesh);
    EXPECT_EQ(w->mesh->vertexCount(), 0);
    EXPECT_TRUE(w->mesh->GetIndices(0).empty());

    w->Add(Vector2Int{1, 1});
    w->UpdateMesh();
    EXPECT_FALSE(w->isDirty);
    EXPECT_EQ(w->mesh->vertexCount(), 4);
    EXPECT_EQ(w->mesh->GetIndices(0).size(), 8u);
    EXPECT_EQ(w->mesh->GetTopology(0), engine::MeshTopology::Lines);
    EXPECT_EQ(w->mesh->indexFormat(), engine::IndexFormat::UInt16);
    // The first vertex is the cell's own corner in grid space; the other three are one cell edge
    // away along y, along x and along both.
    EXPECT_EQ(w->mesh->vertices()[0], grid->toLocalPos(1, 1, 0));
    EXPECT_EQ(w->meshFilter->sharedMesh(), w->mesh.get());
    // These are copies, so the comparison after the next rebuild is against the old arrays and not
    // the mesh's current ones.
    const auto vertices = w->mesh->vertices();
    const auto indices = w->mesh->GetIndices(0);
    engine::Mesh* kept = w->mesh.get();
    // The same cell again: the same mesh, reused.
    w->Add(Vector2Int{1, 1});
    w->UpdateMesh();
    EXPECT_EQ(w->mesh.get(), kept);
    EXPECT_EQ(w->mesh->vertices(), vertices);
    EXPECT_EQ(w->mesh->GetIndices(0), indices);
    // The builder is shared by the wire components, so its lists have to be empty again once the
    // mesh has taken them.
    EXPECT_TRUE(BF::DiamondsLineMesh::Scratch().points.empty());
    // Unchanged: no rebuild.
    w->mesh->Clear();
    // The mesh was emptied by hand while isDirty is false. A rebuild would bring back 4 vertices,
    // so a count of 0 shows that the update returned early.
    w->UpdateMesh();
    EXPECT_EQ(w->mesh->vertexCount(), 0);
}

TEST_F(Overlays, CellWireWithoutItsGridStaysDirtyUntilItCanDraw) {
    auto* w = engine::SceneObject::Create("loose")->AddComponent<BF::DiamondsLineMesh>();
    w->Add(Vector2Int{1, 1});
    w->UpdateMesh();
    EXPECT_EQ(log.Errors("no parent grid with a layer 0; 1 cells not drawn"), 1u);
    // The flag must survive the failed draw. If it were cleared here, the cell would stay
    // invisible after the object gets a grid, since nothing else marks the wire for a rebuild.
    EXPECT_TRUE(w->isDirty);
    // Under a grid now: the next update draws the cell without another Add.
    w->transform()->SetParent(grid->transform(), false);
    w->UpdateMesh();
    EXPECT_FALSE(w->isDirty);
    ASSERT_TRUE(w->mesh);
    EXPECT_EQ(w->mesh->vertexCount(), 4);
}

TEST_F(Overlays, CellWireBlinksAndASecondBlinkReplacesTheFirst) {
    auto* w = Child<BF::DiamondsLineMesh>("wire");
    engine::Material* m = w->mat();
    struct Step {
        float dt, alpha;
    };
    w->PlayAnim(2);
    EXPECT_FLOAT_EQ(m->color().a, 1);
    // One blink is a fade to 0 and a fade back to 1, 0.1 s each, so two blinks end at 0.4 s. The
    // last step runs 0.2 s past that and checks that alpha rests at 1.
    const Step steps[] = {{0.1f, 0}, {0.1f, 1}, {0.1f, 0}, {0.1f, 1}, {0.2f, 1}};
    for (const Step& s : steps) {
        Tweens(s.dt);
        EXPECT_NEAR(m->color().a, s.alpha, 1e-3);
    }
    EXPECT_FALSE(w->sequence.IsActive());

    w->PlayAnim(5);
    // A second handle to the running sequence, needed because the next PlayAnim overwrites the
    // component's own.
    engine::Sequence first = w->sequence;
    Tweens(0.05f);
    EXPECT_GT(m->color().a, 0.01f);  // mid-fade
    EXPECT_LT(m->color().a, 0.99f);
    w->PlayAnim(1);
    EXPECT_FALSE(first.IsActive());
    // The new blink starts from full alpha, not from the half-faded value the killed one left
    // behind; otherwise repeated calls would drift darker.
    EXPECT_FLOAT_EQ(m->color().a, 1);
    Tweens(0.1f);
    EXPECT_NEAR(m->color().a, 0, 1e-3);
    // Disabling kills the fade and puts alpha back.
    w->enabled(false);
    EXPECT_FALSE(w->sequence.IsActive());
    EXPECT_FLOAT_EQ(m->color().a, 1);
}

TEST_F(Overlays, LatticeCountsAndKeptMeshOnBadCounts) {
    auto* e = Child<BF::DiamondEdges>("edges");
    e->UpdateMeshData();
    ASSERT_TRUE(e->mesh);
    // A lattice of x by y cells takes (x + 1) + (y + 1) lines with two points each. The untouched
    // counts give 62 lines, so 124 points; the 4 x 3 size of the grid plays no part.
    EXPECT_EQ(e->mesh->vertexCount(), 124);
    EXPECT_EQ(e->mesh->GetIndices(0).size(), 124u);  // 62 lines
    EXPECT_EQ(e->mesh->colors32()[5], engine::Color32(engine::Color(1, 1, 1, 0.5f)));
    EXPECT_TRUE(e->mesh->uv(0).empty());
    // The point and colour lists are static and shared between components, so leftovers would end
    // up in the next mesh built.
    EXPECT_TRUE(BF::DiamondEdges::points.empty() && BF::DiamondEdges::color32s.empty());
    const Vector3 far1 = e->mesh->vertices()[1];
    e->multiple = 2;
    e->UpdateMeshData();
    EXPECT_NEAR(e->mesh->vertices()[1].x, far1.x / 2, 1e-4);
    EXPECT_NEAR(e->mesh->vertices()[1].y, far1.y / 2, 1e-4);
    e->xCount = 0;
    e->UpdateMeshData();
    // A count of zero, like the negative one below, leaves the previous mesh standing instead of
    // clearing it.
    EXPECT_EQ(e->mesh->vertexCount(), 124);
    e->xCount = 3;
    e->yCount = -2;
    e->UpdateMeshData();
    EXPECT_EQ(e->mesh->vertexCount(), 124);
    // Stored counts needing more lines than the cap: logged, the mesh kept.
    // (Asserted first just past the cap, before the largest count.)
    e->yCount = 30;
    // With yCount 30 the line count is x + 30 + 2, so this x gives 1048577 lines, one more than
    // the cap.
    e->xCount = int32_t(BF::OverlayMeshes::kMaxLatticeLines) - 31;
    e->UpdateMeshData();
    ASSERT_EQ(e->mesh->vertexCount(), 124);
    // Here x + 30 + 2 no longer fits in 32 bits, so a sum taken in int32_t would overflow and
    // could slip under the cap.
    e->xCount = INT32_MAX;
    e->UpdateMeshData();
    EXPECT_EQ(e->mesh->vertexCount(), 124);
    // Two messages, one for each count past the cap; the zero and negative counts above do not log
    // this one.
    EXPECT_EQ(log.Errors("need more than 1048576 lines; the wire is kept"), 2u);
}

TEST_F(Overlays, FilledQuadsRebuildInTheLateFrameAndWidenTheirIndices) {
    auto* q = Child<BF::DiamondsMesh>("quads");
    for (int i = 0; i < 10922; ++i) q->Add(Vector3(0, 0, 0), engine::Color32(1, 2, 3, 4), 1);
    // Add only records the quad. The mesh first appears when the frame callbacks run in Step, so
    // many Adds cost one rebuild.
    EXPECT_FALSE(q->mesh);
    Step();
    ASSERT_TRUE(q->mesh);
    // Six indices a quad: 10922 * 6 = 65532, the largest whole number of quads that still gets
    // 16-bit indices.
    EXPECT_EQ(q->mesh->GetIndices(0).size(), 65532u);
    EXPECT_EQ(q->mesh->indexFormat(), engine::IndexFormat::UInt16);
    for (int i = 10922; i < 16384; ++i) q->Add(Vector3(0, 0, 0), engine::Color32(1, 2, 3, 4), 1);
    Step();
    EXPECT_EQ(q->mesh->GetIndices(0).size(), 98304u);
    // The width follows the number of indices, not of vertices: 16384 quads have 65536 vertices,
    // whose highest index, 65535, would still fit in 16 bits, but 98304 indices.
    EXPECT_EQ(q->mesh->indexFormat(), engine::IndexFormat::UInt32);
    EXPECT_EQ(q->mesh->colors32()[65535], engine::Color32(1, 2, 3, 4));

    // SetGrid: one record per set cell, rows first, at the cell's point.
    q->ClearAll();
    auto layer = grid->gridData->GetGridByType(1);  // the walking layer, multiple 2
    layer->Set(1, 0, true);
    layer->Set(0, 2, true);
    q->SetGrid(Vector3(1, 1, 0), *layer, engine::Color32(9, 9, 9, 9));
    ASSERT_EQ(q->drawDatas.size(), 2u);
    // Cell (1, 0) comes before (0, 2) because row 0 is walked before row 2. The start is the
    // passed origin plus the cell's point at the layer's multiple of 2.
    EXPECT_EQ(q->drawDatas[0].start, Vector3(1, 1, 0) + grid->Diamond()->GetPosition(1, 0, 2));
    EXPECT_EQ(q->drawDatas[1].multiple, 2);
    // Counts written by hand past the storage: only the held cells, rows first.
    q->ClearAll();
    layer->SetAllTrue();
    const int32_t rows = layer->yCount;
    // The count now claims far more rows than the layer stores, so a loop trusting yCount alone
    // would read past the end. The true value is kept in rows and put back below.
    layer->yCount = 1 << 20;
    q->SetGrid(Vector3(0, 0, 0), *layer, engine::Color32(9, 9, 9, 9));
    ASSERT_EQ(q->drawDatas.size(), size_t(layer->xCount) * size_t(rows));
    EXPECT_EQ(q->drawDatas[1].start, grid->Diamond()->GetPosition(1, 0, 2));
    layer->yCount = rows;
    // An empty layer draws nothing.
    q->ClearAll();
    layer->Reset(0, 0);
    q->SetGrid(Vector3(0, 0, 0), *layer, engine::Color32(9, 9, 9, 9));
    Step();
    // The mesh from the earlier Step still held 16384 quads; drawing an empty list has to empty
    // it, not leave the old quads on screen.
    EXPECT_EQ(q->mesh->vertexCount(), 0);
}

TEST_F(Overlays, ColourQuadFollowsTheDataOffset) {
    auto* c = Child<BF::DiamondColorMesh>("colour");
    c->color = engine::Color(1, 0, 0, 1);
    // The colour and the data offset are plain fields, so writing them does not ask for a rebuild;
    // the flag has to be raised by hand each time.
    c->isDirty = true;
    Step();
    ASSERT_TRUE(c->mesh);
    const auto at0 = c->mesh->vertices();
    grid->gridData->posOffset = Vector2(1, 2);
    c->isDirty = true;
    Step();
    ASSERT_EQ(c->mesh->vertexCount(), 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c->mesh->vertices()[i].x, at0[i].x + 1);
        EXPECT_FLOAT_EQ(c->mesh->vertices()[i].y, at0[i].y + 2);
    }
    // Vertex 3 is the far corner, past the last cell on both axes: the offset plus the point of
    // cell (4, 3) in a grid of 4 x 3.
    EXPECT_EQ(c->mesh->vertices()[3], Vector3(1, 2, 0) + grid->Diamond()->GetPosition(4, 3, 1));
    EXPECT_EQ(c->mesh->colors32()[2], engine::Color32(engine::Color(1, 0, 0, 1)));
    EXPECT_FALSE(c->isDirty);
}

TEST_F(Overlays, ClickColliderUnderTwoDimensionalRays) {
    auto* c = Child<BF::DiamondCollider>("collider");
    EXPECT_FALSE(c->isOpen());
    c->isOpen(true);
    ASSERT_TRUE(c->isOpen());
    const BF::DiamondInfo& d = *grid->Diamond();
    // The centre of the 4 x 3 outline, and a point well outside it.
    const Vector3 mid = (d.xDir * (d.size * 4) + d.yDir * (d.size * 3)) * 0.5f;
    engine::RaycastHit2D hits[4];
    // Casts a ray from 10 units in front of the point along -z, so it crosses the grid plane, and
    // returns the number of hits. The hits array is overwritten by each call.
    auto hitAt = [&](Vector3 p) {
        return engine::Physics2D::GetRayIntersection(engine::Ray(p + Vector3(0, 0, 10), Vector3(0, 0, -1)),
                                                     hits, 100);
    };
    EXPECT_EQ(hitAt(mid), 1);
    EXPECT_EQ(hits[0].collider.get(), c->polygonCollider2D.get());
    EXPECT_EQ(hitAt(Vector3(-50, -50, 0)), 0);
    // A larger grid: the old outline until Refresh.
    const Vector3 beyond = d.xDir * (d.size * 7.5f) + d.yDir * (d.size * 0.5f);
    Size(8, 3);
    EXPECT_EQ(hitAt(beyond), 0);
    c->Refresh();
    EXPECT_EQ(hitAt(beyond), 1);
    // Scale 0.5 about the centre: the centre stays inside, a corner cell does not.
    const Vector3 corner = d.xDir * (d.size * 0.3f) + d.yDir * (d.size * 0.3f);
    EXPECT_EQ(hitAt(corner), 1);
    grid->colliderScale = 0.5f;
    c->Refresh();
    // Halved about its centre (4, 1.5), the 8 x 3 outline covers 2 to 6 cells along x and 0.75 to
    // 2.25 along y, which leaves out (0.3, 0.3).
    EXPECT_EQ(hitAt(corner), 0);
    EXPECT_EQ(hitAt((d.xDir * (d.size * 8) + d.yDir * (d.size * 3)) * 0.5f), 1);
    // A scaled outline is stored relative to its centre and the collider's offset moves it back;
    // at scale 1 the offset is zero.
    EXPECT_NE(c->polygonCollider2D->offset(), Vector2(0, 0));
    c->isOpen(false);
    EXPECT_EQ(hitAt(beyond), 0);
    // Without a parent grid the collider stays shut.
    auto* lone = engine::SceneObject::Create("lone")->AddComponent<BF::DiamondCollider>();
    lone->Refresh();
    EXPECT_FALSE(lone->isOpen());
}

class LockArea : public Overlays {
protected:
    LockArea() {
        tex = engine::Texture2D::Create(64, 64);
        r = engine::SceneObject::Create("lock")->AddComponent<BF::LockAreaRenderer>();
        r->SetParent(grid);
        // The frame needs five sprites and five offsets: four corners and one piece repeated along
        // the edges. Equal sizes and zero offsets make pieces on the same cell coincide exactly.
        for (int i = 0; i < 5; ++i) {
            r->sprites.push_back(engine::Sprite::Create(tex, engine::Rect(0, 0, 20, 20)));
            r->offsets.push_back(Vector2(0, 0));
        }
    }
    engine::Texture2D* tex = nullptr;
    BF::LockAreaRenderer* r = nullptr;
};

TEST_F(LockArea, CornersOnlyAtTwoByTwoAndStackedAtOneByOne) {
    Size(2, 2);
    r->UpdateMeshData();
    ASSERT_TRUE(r->mesh);
    EXPECT_EQ(r->mesh->vertexCount(), 16);
    EXPECT_EQ(r->mesh->GetIndices(0).size(), 24u);
    EXPECT_EQ(r->material->mainTexture(), tex);
    EXPECT_EQ(r->mesh->uv(0).size(), 16u);
    Size(1, 1);
    r->UpdateMeshData();
    ASSERT_EQ(r->mesh->vertexCount(), 16);
    // On a single cell all four corners share one centre, so each piece starts at the same vertex
    // as the first.
    for (int k = 1; k < 4; ++k) EXPECT_EQ(r->mesh->vertices()[size_t(4 * k)], r->mesh->vertices()[0]);
    Size(3, 3);
    r->UpdateMeshData();
    // Four corners plus one edge piece on each side make 8 quads of 4 vertices.
    EXPECT_EQ(r->mesh->vertexCount(), 4 * 8);
}

TEST_F(LockArea, TooFewPiecesRaiseOutOfRangeWithTheListsEmptied) {
    Size(2, 2);
    r->UpdateMeshData();
    // Four offsets are too few even at 2 x 2, where no edge piece is drawn, because the fifth is
    // required whatever the size.
    r->offsets.resize(4);
    EXPECT_THROW(r->UpdateMeshData(), std::out_of_range);
    // The lists are static, so they must be emptied on the throwing path too, or the half-built
    // frame would leak into the next component's mesh.
    EXPECT_TRUE(BF::CustomMeshRenderBase::points.empty() && BF::CustomMeshRenderBase::indexs.empty() &&
                BF::CustomMeshRenderBase::uvs.empty());
    EXPECT_EQ(r->mesh->vertexCount(), 16);  // the last mesh stays
    r->offsets.resize(5);
    r->sprites.clear();
    EXPECT_THROW(r->UpdateMeshData(), std::out_of_range);
    EXPECT_TRUE(BF::CustomMeshRenderBase::points.empty());
}

TEST_F(Overlays, SelectionDisplayAttachesShowsAndDetaches) {
    auto* go = engine::SceneObject::Create("select");
    auto* sr = go->AddComponent<BF::ShowDiamondSR>();
    auto* arrowGo = engine::SceneObject::Create("arrows");
    arrowGo->transform()->SetParent(go->transform(), false);
    auto* arrow = arrowGo->AddComponent<BF::ArrowDiamond>();
    engine::Transform* lb = engine::SceneObject::Create("lb")->transform();
    lb->SetParent(arrowGo->transform(), false);
    arrow->leftBottom = lb;
    auto* drGo = engine::SceneObject::Create("dr");
    drGo->transform()->SetParent(go->transform(), false);
    sr->arrow = arrow;
    sr->dr = drGo->AddComponent<BF::DiamondRenderer>();

    // Moving the grid off the origin makes the next check meaningful: a local position of zero
    // then means the display snapped to the grid rather than keeping its world place.
    grid->transform()->position(Vector3(5, 5, 0));
    sr->Set(grid);
    EXPECT_EQ(go->transform()->parent(), grid->transform());
    EXPECT_EQ(go->transform()->localPosition(), Vector3(0, 0, 0));
    sr->ShowArrow();
    const BF::DiamondInfo& d = *grid->Diamond();
    // The marker sits halfway along the side of 3 cells, 1.5 cells along y, plus the arrow's own
    // offset.
    const Vector2 L = d.yDir2 * (d.size * 3 * 0.5f) + arrow->lbOffset;
    EXPECT_NEAR(lb->localPosition().x, L.x, 1e-5);
    EXPECT_NEAR(lb->localPosition().y, L.y, 1e-5);
    sr->ShowWire(engine::Color(1, 0, 0, 1));
    ASSERT_TRUE(sr->dr->mesh);
    EXPECT_EQ(sr->dr->mesh->vertices()[3], d.yDir * d.size * 3.0f + d.xDir * d.size * 4.0f);
    // The wire is drawn at about half alpha although the colour passed in is opaque. The colour
    // lives in the material, so the mesh carries no vertex colours.
    EXPECT_NEAR(sr->dr->material->color().a, 0.5f, 0.01f);
    EXPECT_TRUE(sr->dr->mesh->colors32().empty());
    sr->Hide();
    EXPECT_EQ(go->transform()->parent(), nullptr);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_FALSE(drGo->activeSelf());
}

}  // namespace

namespace {

// Types are looked up by their registered string, so a renamed or dropped registration shows up
// here. Registration errors are checked first, and the name is printed for each lookup that fails.
TEST(OverlayTypes, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name :
         {"BF.CustomMeshRenderBase", "BF.CustomMeshRenderBaseAndLateUpdate", "BF.QuadRenderer",
          "BF.DiamondsLineMesh", "BF.DiamondsMesh", "BF.DiamondEdges", "BF.DiamondColorMesh",
          "BF.DiamondRenderer", "BF.DiamondMeshSR", "BF.LockAreaRenderer", "BF.DiamondCollider",
          "BF.ArrowDiamond", "BF.ShowDiamondSR", "BF.DiamondMisc", "BF.DiamondBuilding", "BF.LockAreaDiamond",
          "BF.BuildingPlatform"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace
