// The terrain list on the real path finding: its router, arrival points
// and terrain searches come through the slots the start-up fills.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/Path.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "pathfinding/STLFindPathTask.h"
#include "scene/SceneTerrainList.h"

namespace {

using engine::Vector2;

class AppTerrainPath : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
    BF::SceneTerrainList* list =
        engine::SceneObject::Create("terrains")->AddComponent<BF::SceneTerrainList>();

    BF::SceneDiamond* Grid(const char* name, int w, int h) {
        auto* sd = engine::SceneObject::Create(name)->AddComponent<BF::SceneDiamond>();
        sd->CheckGridData();
        sd->gridData->Reset(w, h);
        sd->gridData->grids[0]->SetAllTrue();
        sd->gridData->grids[1]->SetAllTrue();
        return sd;
    }
    ~AppTerrainPath() override { list->Release(); }
};

TEST_F(AppTerrainPath, TheListRunsOnThePathFindingsRouterAndArrivalPoints) {
    list->root = Grid("root", 16, 16);
    BF::SceneDiamond* t = Grid("4", 8, 8);
    t->transform()->SetParent(list->transform(), false);
    auto* fixed = engine::SceneObject::Create("fixed")->AddComponent<BF::TweenPath>();
    fixed->path->points.Add({1, 2, 0});
    fixed->path->points.Add({3, 4, 0});
    list->arrivePath = fixed;
    list->Init();
    ASSERT_TRUE(list->router());
    EXPECT_TRUE(list->scenes[0]->startFindTask);

    Vector2 p;
    const int32_t a = list->GetArrivePoint(p), b = list->GetArrivePoint(p);
    EXPECT_EQ((a | b) & 15, 0);
    EXPECT_EQ(list->GetArrivePoint(p), -1);
    // A freed point comes back; a second free of it is refused, so one
    // point never serves two walkers.
    list->FreeArrivePoint(a);
    list->FreeArrivePoint(a);
    EXPECT_EQ(log.Errors("is free already"), 1u);
    EXPECT_EQ(list->GetArrivePoint(p), a);
    EXPECT_EQ(list->GetArrivePoint(p), -1);
    // An index beyond the points is refused too.
    list->FreeArrivePoint(9 << 4);
    EXPECT_EQ(log.Errors("is not a point"), 1u);
}

}  // namespace
