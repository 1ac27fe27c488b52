// A camera hit handed to a scene building's click test: the point goes to
// the mask test, the ray to the skeleton mesh test.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "camera/SceneHitOf.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Skeleton.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/IVirtualZ.h"
#include "scene/BuildMaskRenderer.h"
#include "scene/SceneBuilding.h"

namespace {

// Checks that one click test on a scene building answers from either of two parts of a camera hit.
// Each test gets a timer manager and do-nothing depth-sort hooks before any building exists, makes
// buildings through the helper, then feeds them hits converted by SceneHitOf.
class SceneBuildingClicks : public enginetest::EngineTest {
protected:
    // The buildings join the depth sort when enabled: a sorter that takes
    // them and forgets them (nothing sorts here).
    SceneBuildingClicks() : savedAdd(BF::VirtualZSlot::onAdd), savedRemove(BF::VirtualZSlot::onRemove) {
        BF::TimerMgrObj::CreateInstance();
        BF::VirtualZSlot::onAdd = [](BF::IVirtualZ*) {};
        BF::VirtualZSlot::onRemove = [](BF::IVirtualZ*) {};
    }
    // The hooks are static and outlive the fixture, so the saved ones must go back or later tests
    // in the same process would keep the empty ones.
    ~SceneBuildingClicks() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::VirtualZSlot::onAdd = savedAdd;
        BF::VirtualZSlot::onRemove = savedRemove;
    }
    // Filled in the initialiser list, before the constructor body overwrites the hooks; assigned
    // any later, they would save the replacements.
    decltype(BF::VirtualZSlot::onAdd) savedAdd;
    decltype(BF::VirtualZSlot::onRemove) savedRemove;
    BF::SceneBuilding* Building() {
        auto* b = engine::SceneObject::Create("house")->AddComponent<BF::SceneBuilding>();
        b->CheckGridData();
        return b;
    }
    testsupport::LogCapture log;
};

TEST_F(SceneBuildingClicks, TheHitsPointAndRayReachTheBuilding) {
    BF::SceneBuilding* masked = Building();
    engine::Texture2D* sheet = engine::Texture2D::Create(8, 8, engine::TextureFormat::RGBA32, "sheet");
    masked->spriteTextureAsset = engine::Sprite::Create(sheet, {0, 0, 4, 4}, {0.5f, 0.5f}, 100.0f, "s");
    masked->Refresh();
    auto* mask = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("mask");
    mask->alphaMask.width = 2;
    mask->alphaMask.height = 1;
    mask->alphaMask.mask = rt::ArrayOf<uint8_t>::New(1);
    // One byte holds both pixels of the 2 x 1 mask, bit 0 being the left one. The points below lie
    // either side of the centre, so x -0.01 meets the set bit and x 0.01 the clear one.
    mask->alphaMask.mask.Set(0, 0x01);  // the left pixel opaque
    masked->alphaAsset = mask;
    BF::HitRaycast hit;
    hit.point = {-0.01f, 0};
    EXPECT_TRUE(masked->isVaildPosition(BF::SceneHitOf(hit)));
    hit.point = {0.01f, 0};
    EXPECT_FALSE(masked->isVaildPosition(BF::SceneHitOf(hit)));

    BF::SceneBuilding* animated = Building();
    engine::SceneObject* go = engine::SceneObject::Create("skeleton");
    go->AddComponent<engine::MeshFilter>()->sharedMesh(BF::BuildMaskRenderer::CreateMesh(-1, -1, 1, 1));
    // The same field that held a sprite above now holds a skeleton, which selects the ray test.
    animated->spriteTextureAsset = go->AddComponent<engine::SkeletonAnimation>();
    // The point stays at 0.01 from the refused check; only the ray changes from here on, passing
    // through the mesh at x 0 and beside it at x 5.
    hit.ray = engine::Ray({0, 0, -5}, {0, 0, 1});
    EXPECT_TRUE(animated->isVaildPosition(BF::SceneHitOf(hit)));
    hit.ray = engine::Ray({5, 0, -5}, {0, 0, 1});
    EXPECT_FALSE(animated->isVaildPosition(BF::SceneHitOf(hit)));
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
