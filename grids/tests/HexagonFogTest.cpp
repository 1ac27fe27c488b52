// The fog over a hexagon grid: the ring walk and its order, reveals and
// their reports, the path-checked reveal and the live cells it opens, the
// fog mesh over the camera's view and when it is rebuilt, and the pooled fades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "OverlayFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonGridMesh.h"

namespace {

using BF::HexagonGridMesh;
using BF::HexagonTerrain;
using engine::Vector2Int;
using engine::Vector3;

class HexagonFog : public overlaytest::OverlayTest {
protected:
    HexagonFog() {
        camera = engine::SceneObject::Create("camera")->AddComponent<engine::Camera>();
        camera->orthographic(true);
        camera->orthographicSize(5);
        BF::CameraShowRect::GetMainCameraAndShowRect = [this](BF::xRect& r, float scale) {
            ++cameraAsks;
            EXPECT_EQ(scale, 2.0f);
            r = view;
            return camera;
        };
        HexagonGridMesh::sUseFindPath = false;
    }
    ~HexagonFog() override {
        BF::CameraShowRect::GetMainCameraAndShowRect = nullptr;
        HexagonGridMesh::sUseFindPath = false;
    }
    HexagonTerrain* Terrain(int32_t w, int32_t h, bool passable = true) {
        auto* t = engine::SceneObject::Create("terrain")->AddComponent<HexagonTerrain>();
        t->InitGridData();
        t->gridData->Reset(w, h);
        if (passable) t->gridData->SetAllTrue();
        return t;
    }
    // A fog over the terrain with a target on the cell; reports are recorded.
    HexagonGridMesh* Fog(HexagonTerrain* t, Vector2Int cell, bool initAStar = true) {
        if (initAStar) t->InitAStar();
        targetObject = engine::SceneObject::Create("target");
        targetObject->transform()->position(t->toWorldPos(cell));
        fog = engine::SceneObject::Create("fog")->AddComponent<HexagonGridMesh>();
        fog->Begin(t, targetObject->transform(),
                   [this](const std::vector<int16_t>& ids) { reports.push_back(ids); });
        return fog;
    }
    void MoveTo(HexagonTerrain* t, Vector2Int cell) {
        targetObject->transform()->position(t->toWorldPos(cell));
    }
    static std::vector<Vector2Int> Unpack(const std::vector<int16_t>& ids) {
        std::vector<Vector2Int> out;
        for (int16_t id : ids) out.emplace_back(uint16_t(id) >> 8, uint16_t(id) & 0xFF);
        return out;
    }
    int32_t Revealed() const {
        int32_t n = 0;
        for (int32_t y = 0; y < fog->grid->yCount; ++y)
            for (int32_t x = 0; x < fog->grid->xCount; ++x) n += fog->grid->Get(x, y);
        return n;
    }
    int32_t FogCells() const { return fog->mesh ? fog->mesh->vertexCount() / 6 : -1; }

    engine::Camera* camera = nullptr;
    BF::xRect view{-100, -100, 200, 200};
    int cameraAsks = 0;
    engine::SceneObject* targetObject = nullptr;
    HexagonGridMesh* fog = nullptr;
    std::vector<std::vector<int16_t>> reports;
};

TEST_F(HexagonFog, BeginRevealsAtOnceInTheRingOrder) {
    HexagonTerrain* t = Terrain(20, 20);
    Fog(t, {0, 0});  // the cell of the "previous" reveal: revealed all the same
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Unpack(reports[0]),
              (std::vector<Vector2Int>{{0, 1}, {1, 0}, {0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 0}}));

    // Cell (5, 5) of an untouched 20 x 20 grid: the cell and its 18 within two steps.
    reports.clear();
    fog->grid->SetAllFalse();
    fog->SetTargetPosition({5, 5});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].size(), 19u);
    EXPECT_EQ(Revealed(), 19);

    // targetSize 1: the six neighbours without the cell itself.
    fog->targetSize = 1;
    std::vector<Vector2Int> walked;
    fog->ForEachRect({10, 10}, [&](int32_t x, int32_t y) { walked.emplace_back(x, y); });
    EXPECT_EQ(walked.size(), 6u);
    for (Vector2Int c : walked) EXPECT_NE(c, Vector2Int(10, 10));

    // Back onto revealed ground: an empty report and an empty fade.
    fog->targetSize = 2;
    reports.clear();
    fog->SetTargetPosition({5, 6});
    fog->SetTargetPosition({5, 5});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].empty());
    // The same cell again: nothing at all.
    fog->SetTargetPosition({5, 5});
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(HexagonFog, ResetsClearsAndStoredIds) {
    HexagonTerrain* t = Terrain(10, 10);
    Fog(t, {4, 4});
    const int32_t around = Revealed();
    fog->ResetAllGrid();
    EXPECT_EQ(Revealed(), 100);
    fog->ResetAll();
    EXPECT_EQ(Revealed(), around);
    EXPECT_EQ(reports.size(), 1u);  // no report from ResetAll

    // Stored ids come back; ids naming cells outside the grid are ignored.
    fog->grid->SetAllFalse();
    fog->InitHexagonGridData({HexagonGridMesh::PackId(1, 2), HexagonGridMesh::PackId(10, 0),
                              HexagonGridMesh::PackId(0, 200), int16_t(-1)});
    EXPECT_EQ(Revealed(), 1);
    EXPECT_TRUE(fog->grid->Get(1, 2));
    EXPECT_FALSE(fog->grid->Get(0, 1));  // (10, 0) does not spill into row 1

    fog->ClearAll();
    Step();
    EXPECT_EQ(FogCells(), 0);
}

TEST_F(HexagonFog, PathCheckedRevealOpensCellsAndPutsBackTheirLiveValues) {
    // Row 0 passable; (2, 1) blocked at InitAStar.
    HexagonTerrain* t = Terrain(6, 3, false);
    for (int x = 0; x < 6; ++x) t->gridData->Set(x, 0, true);
    t->gridData->Set(3, 1, true);
    t->InitAStar();
    // After InitAStar the hot code makes (3, 2) passable; (2, 1) stays blocked.
    t->gridData->Set(3, 2, true);
    HexagonGridMesh::sUseFindPath = true;
    Fog(t, {2, 0}, false);
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<Vector2Int> shown = Unpack(reports[0]);
    // (2, 1) is impassable but a path reaches it once it is opened for the check.
    EXPECT_NE(std::find(shown.begin(), shown.end(), Vector2Int(2, 1)), shown.end());
    EXPECT_FALSE(fog->findPaths.empty());
    // Afterwards: source-impassable cells end as they were live.
    EXPECT_FALSE(t->gridData->Get(2, 1));
    EXPECT_TRUE(t->gridData->Get(3, 2));  // live-passable stays passable
    EXPECT_TRUE(t->gridData->Get(3, 1));  // passable in both: untouched
    EXPECT_FALSE(t->gridData->Get(1, 1));
}

TEST_F(HexagonFog, FogCoversTheViewAndRebuildsOnlyWhenItMustChange) {
    HexagonTerrain* t = Terrain(6, 5);
    Fog(t, {2, 2});
    Step();
    // The whole grid in view: every hidden cell plus two cells past each edge.
    const int32_t all = (6 + 4) * (5 + 4);
    EXPECT_EQ(FogCells(), all - Revealed());
    ASSERT_TRUE(fog->material);
    EXPECT_EQ(fog->material->color(), fog->mainColor);

    // A rebuild copies the main colour into the material.
    fog->mainColor = engine::Color(1, 1, 1, 0.25f);  // shows in the material only on a rebuild
    auto rebuilt = [&] {
        const bool r = fog->material->color() == fog->mainColor;
        fog->material->color(engine::Color(0, 0, 0, 0));
        return r;
    };
    fog->material->color(engine::Color(0, 0, 0, 0));
    Step();
    EXPECT_FALSE(rebuilt());  // nothing changed
    view = BF::xRect(-100.005f, -100, 200, 200);
    Step();
    EXPECT_FALSE(rebuilt());  // moved by less than 0.01
    view = BF::xRect(-99, -100, 200, 200);
    Step();
    EXPECT_TRUE(rebuilt());  // moved
    camera->orthographicSize(6);
    Step();
    EXPECT_TRUE(rebuilt());  // zoomed
    MoveTo(t, {4, 3});
    Step();
    EXPECT_TRUE(rebuilt());  // a reveal
    Step();
    EXPECT_FALSE(rebuilt());

    // A view of one cell: only that area is drawn.
    fog->grid->SetAllFalse();
    const Vector3 c = t->toWorldPos(1, 1);
    view = BF::xRect(c.x - 0.1f, c.y - 0.1f, 0.2f, 0.2f);
    fog->isForceUpdate = true;
    Step();
    EXPECT_EQ(FogCells(), 0);  // columns from lo up to, not including, hi
    view = BF::xRect(c.x - 0.1f, c.y - 0.1f, 2.0f, 1.2f);
    Step();
    EXPECT_GT(FogCells(), 0);
    EXPECT_LT(FogCells(), 6);

    // A view that is not finite draws no fog.
    view = BF::xRect(std::numeric_limits<float>::quiet_NaN(), 0, 10, 10);
    fog->isForceUpdate = true;
    Step();
    EXPECT_EQ(FogCells(), 0);
}

TEST_F(HexagonFog, FadesEndOnTimeAndReturnToThePool) {
    HexagonTerrain* t = Terrain(10, 10);
    Fog(t, {4, 4});
    ASSERT_EQ(fog->transform()->childCount(), 1);
    auto* anim = fog->transform()->GetChild(0)->sceneObject()->GetComponent<BF::HexagonHideAnim>();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->sceneObject()->activeSelf());
    EXPECT_EQ(anim->mesh->vertexCount(), int32_t(reports[0].size()) * 6);
    EXPECT_EQ(anim->meshRenderer->sortingOrder(), 800);
    EXPECT_EQ(anim->material->color(), fog->mainColor);
    for (int i = 0; i < 4; ++i) Step(0.1);
    EXPECT_TRUE(anim->sceneObject()->activeSelf());
    EXPECT_TRUE(fog->hexagonHideAnims.empty());
    EXPECT_LT(anim->material->color().a, fog->mainColor.a);
    Step(0.1);
    Step(0.1);
    EXPECT_FALSE(anim->sceneObject()->activeSelf());
    ASSERT_EQ(fog->hexagonHideAnims.size(), 1u);
    EXPECT_EQ(anim->material->color().a, 0.0f);

    // The next reveal reuses it.
    MoveTo(t, {7, 7});
    Step();
    EXPECT_EQ(fog->transform()->childCount(), 1);
    EXPECT_TRUE(anim->sceneObject()->activeSelf());
    EXPECT_TRUE(fog->hexagonHideAnims.empty());
}

TEST_F(HexagonFog, AFadeTimeThatIsNoTimeEndsTheFadeAtOnce) {
    // The tweens refuse it (they log that): the fade ends at once and its
    // object goes back to the pool, instead of a new one staying on every reveal.
    HexagonTerrain* t = Terrain(10, 10);
    HexagonGridMesh* f = engine::SceneObject::Create("fog")->AddComponent<HexagonGridMesh>();
    f->hideTime = std::numeric_limits<float>::quiet_NaN();
    t->InitAStar();
    int32_t ends = 0;
    f->Begin(t, nullptr, [&](const std::vector<int16_t>&) { ++ends; });
    ASSERT_EQ(f->transform()->childCount(), 1);
    auto* anim = f->transform()->GetChild(0)->sceneObject()->GetComponent<BF::HexagonHideAnim>();
    EXPECT_FALSE(anim->sceneObject()->activeSelf());
    EXPECT_EQ(anim->material->color().a, 0.0f);
    EXPECT_EQ(f->hexagonHideAnims.size(), 1u);
    f->SetTargetPosition({6, 6});
    f->SetTargetPosition({2, 7});
    EXPECT_EQ(f->transform()->childCount(), 1);
    EXPECT_EQ(ends, 3);
}

TEST_F(HexagonFog, BadStartsAndWideGrids) {
    HexagonTerrain* t = Terrain(4, 4);
    Fog(t, {1, 1}, false);  // no InitAStar
    EXPECT_EQ(log.Errors("before InitAStar"), 1u);
    EXPECT_TRUE(reports.empty());
    Step();
    Step();
    EXPECT_EQ(log.Errors("no path data"), 1u);  // logged once, not every frame
    EXPECT_EQ(Revealed(), 0);

    // Counts written far past the storage: no fog at all.
    HexagonTerrain* huge = Terrain(2, 2);
    huge->gridData->xCount = 100000;
    huge->gridData->yCount = 100000;
    auto* none = engine::SceneObject::Create("fog2")->AddComponent<HexagonGridMesh>();
    none->Begin(huge, nullptr, nullptr);
    EXPECT_EQ(log.Errors("the fog is not started"), 1u);
    EXPECT_FALSE(none->grid);

    // 300 columns: one error; cells past column 255 are revealed, not reported.
    HexagonTerrain* wide = Terrain(300, 3);
    reports.clear();
    Fog(wide, {299, 1});
    EXPECT_EQ(log.Errors("cells past column or row 255"), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].empty());
    EXPECT_TRUE(fog->grid->Get(299, 1));
    reports.clear();
    fog->SetTargetPosition({254, 1});
    for (Vector2Int c : Unpack(reports[0])) EXPECT_LE(c.x, 255);
    EXPECT_TRUE(fog->grid->Get(256, 1));
}

}  // namespace
