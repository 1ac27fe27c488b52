// Pictures of two overlapping wall blocks: the lower one covers the higher,
// both when the depth sort orders the pieces and when the renderer assigns
// depth itself (pieces kept out of the sort), in the block form and in the
// per-cell form.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/DiamondGrids.h"
#include "scene/SceneCamera.h"
#include "scene/VirtualZUpdate.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallObjectZ.h"
#include "tilerender/WallRenderer.h"
#include "tilerender/WallRenderer2.h"

namespace {

using BF::VirtualZUpdate;
using engine::Color32;

class Camera final : public BF::ISceneCamera {
public:
    bool active() override { return true; }
    engine::Camera* mainCamera() override { return camera; }
    engine::Vector3 position() override { return camera->transform()->position(); }
    engine::Vector2 viewPort2SceneSize() override {
        const float h = 2 * camera->orthographicSize();
        return {h * camera->aspect(), h};
    }
    engine::Camera* camera = nullptr;
};

class WallPicture : public enginetest::EngineTest {
protected:
    WallPicture() {
        BF::TimerMgrObj::CreateInstance();
        VirtualZUpdate::Release();
        VirtualZUpdate::Alls.Clear();
        savedAdd = BF::VirtualZSlot::onAdd;
        savedRemove = BF::VirtualZSlot::onRemove;
        BF::VirtualZSlot::onAdd = &VirtualZUpdate::Add;
        BF::VirtualZSlot::onRemove = &VirtualZUpdate::Remove;
        // 10 pixels a unit around (0, 0).
        auto* go = engine::SceneObject::Create("Camera");
        go->transform()->position({0, 0, -300});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(5);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(engine::Color(0, 0, 0, 1));
        cam->targetTexture(engine::RenderTexture::Create(100, 100, 24));
        sceneCamera.camera = cam;
        previousCamera = BF::SceneCameraSlot::current;
        BF::SceneCameraSlot::current = [this] { return &sceneCamera; };

        auto* gridObject = engine::SceneObject::Create("grid");
        grid = gridObject->AddComponent<BF::RectDiamond>();
        grid->CheckGridData();
        // Steps of 3 cells: blocks one cell apart are no neighbours, and
        // their 2 x 2 piers overlap.
        auto* set = engine::ScriptableObject::CreateInstance<BF::WallAsset>("walls");
        set->width = set->height = 3;
        set->bigPier1 = rt::New<BF::WallAsset::Sprite>();
        set->bigPier1->sprite = engine::Sprite::Create(White(), {0, 0, 4, 4}, {0.5f, 0.5f}, 2);
        set->bigPier1->spriteSize = {2, 2};
        walls = engine::SceneObject::Create("walls")->AddComponent<BF::WallRenderer>();
        walls->transform()->SetParent(gridObject->transform(), false);
        walls->parent = grid;
        walls->asset = set;
        walls->openCollider = false;
    }
    ~WallPicture() override {
        VirtualZUpdate::Release();
        VirtualZUpdate::Alls.Clear();
        BF::VirtualZSlot::onAdd = savedAdd;
        BF::VirtualZSlot::onRemove = savedRemove;
        BF::SceneCameraSlot::current = previousCamera;
        engine::RenderTexture::active(nullptr);
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    static engine::Texture2D* White() {
        auto* t = engine::Texture2D::Create(4, 4);
        t->SetPixels32(std::vector<Color32>(16, Color32(255, 255, 255, 255)));
        t->Apply();
        return t;
    }
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // The pixel `up` units above the origin (inside both piers).
    Color32 Overlap(float up = 0.5f) {
        cam->Render();
        engine::RenderTexture* rt = cam->targetTexture();
        const size_t row = size_t(50 + int(up * 10));
        const uint8_t* p = &rt->surface().color[(row * size_t(rt->width()) + 50) * 4];
        return Color32(p[0], p[1], p[2], p[3]);
    }
    // Blocks at (0, 0) red and (0, 1) green.
    void Blocks() {
        walls->Add(0, 0)->srs[0]->sr->color = engine::Color(1, 0, 0, 1);
        walls->Add(0, 1)->srs[0]->sr->color = engine::Color(0, 1, 0, 1);
    }

    engine::Camera* cam = nullptr;
    Camera sceneCamera;
    std::function<BF::ISceneCamera*()> previousCamera;
    std::function<void(BF::IVirtualZ*)> savedAdd, savedRemove;
    BF::RectDiamond* grid = nullptr;
    BF::WallRenderer* walls = nullptr;
    testsupport::LogCapture log;
};

TEST_F(WallPicture, TheLowerBlockCoversThroughTheDepthSort) {
    Blocks();
    Step();
    EXPECT_EQ(Overlap(), Color32(255, 0, 0, 255));
    // The red block moved above the green one: now green is the lower.
    walls->Move(0, 0, 0, 2);
    walls->Get(0, 2)->srs[0]->sr->color = engine::Color(1, 0, 0, 1);
    Step();
    EXPECT_EQ(Overlap(), Color32(0, 255, 0, 255));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WallPicture, TheLowerBlockCoversThroughItsOwnDepth) {
    // Pieces kept out of the sort, as the wall block keeps them.
    walls->onCreate = [](BF::WallObjectZ* piece) { piece->enabled(false); };
    Blocks();
    walls->RefreshPosition(0, 0.001f);
    Step();
    EXPECT_TRUE(VirtualZUpdate::Alls.Count() == 0);
    EXPECT_EQ(Overlap(), Color32(255, 0, 0, 255));
    walls->Move(0, 0, 0, 2);
    walls->Get(0, 2)->srs[0]->sr->color = engine::Color(1, 0, 0, 1);
    walls->RefreshPosition(0, 0.001f);
    Step();
    EXPECT_EQ(Overlap(), Color32(0, 255, 0, 255));
    EXPECT_EQ(log.Errors(), 0u);
}

// The per-cell form: a lone cell shows bigPier2; cells two apart are no
// neighbours, and their 3 x 3 piers overlap from 0.5 to 1.5 above the origin.
class WallPicture2 : public WallPicture {
protected:
    WallPicture2() {
        auto* set = engine::ScriptableObject::CreateInstance<BF::WallAsset>("walls2");
        set->bigPier2 = rt::New<BF::WallAsset::Sprite>();
        set->bigPier2->sprite = engine::Sprite::Create(White(), {0, 0, 4, 4}, {0.5f, 0.5f}, 2);
        set->bigPier2->spriteSize = {3, 3};
        walls2 = engine::SceneObject::Create("walls2")->AddComponent<BF::WallRenderer2>();
        walls2->transform()->SetParent(grid->transform(), false);
        walls2->parent = grid;
        walls2->asset = set;
        walls2->openCollider = false;
    }
    void Paint(int32_t x, int32_t y, engine::Color c) {
        BF::Wall2ObjectZ* piece = walls2->Get(x, y);
        ASSERT_NE(piece, nullptr);
        ASSERT_TRUE(piece->sr);
        piece->sr->color = c;
    }
    // Cells (0, 0) red and (0, 2) green.
    void Cells() {
        walls2->Add(0, 0);
        walls2->Add(0, 2);
        Paint(0, 0, engine::Color(1, 0, 0, 1));
        Paint(0, 2, engine::Color(0, 1, 0, 1));
    }
    // The red cell moved above the green one: now green is the lower.
    void MoveRedUp() {
        walls2->Move(0, 0, 0, 4);
        Paint(0, 4, engine::Color(1, 0, 0, 1));
    }
    BF::WallRenderer2* walls2 = nullptr;
};

TEST_F(WallPicture2, TheLowerCellCoversThroughTheDepthSort) {
    Cells();
    Step();
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 2u);
    EXPECT_EQ(Overlap(1.0f), Color32(255, 0, 0, 255));
    MoveRedUp();
    for (int i = 0; i < 10; ++i) Step();  // and it stays so frame after frame
    EXPECT_EQ(Overlap(3.0f), Color32(0, 255, 0, 255));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WallPicture2, TheLowerCellCoversThroughItsOwnDepth) {
    walls2->onCreate = [](BF::Wall2ObjectZ* piece) { piece->enabled(false); };
    Cells();
    walls2->RefreshPosition(0, 0.01f);
    Step();
    EXPECT_TRUE(VirtualZUpdate::Alls.Count() == 0);
    EXPECT_EQ(Overlap(1.0f), Color32(255, 0, 0, 255));
    MoveRedUp();
    walls2->RefreshPosition(0, 0.01f);
    Step();
    EXPECT_EQ(Overlap(3.0f), Color32(0, 255, 0, 255));
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
