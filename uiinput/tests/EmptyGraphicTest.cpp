// The invisible hit graphic on a stepped overlay canvas.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "core/uitools/UITools.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "uiinput/EmptyGraphic.h"

namespace {

using engine::SceneObject;
using engine::Vector2;

class EmptyGraphicTest : public enginetest::EngineTest {
protected:
    EmptyGraphicTest() {
        engine::Screen::SetResolution(200, 200);
        canvasObject = SceneObject::CreateUI("Canvas");
        canvasObject->AddComponent<engine::Canvas>();
        Frame();
    }
    ~EmptyGraphicTest() override { engine::Screen::SetResolution(1280, 720); }
    SceneObject* Box(const char* name, float size) {
        SceneObject* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(canvasObject->transform(), false);
        static_cast<engine::RectTransform*>(go->transform())->sizeDelta(Vector2(size, size));
        return go;
    }
    SceneObject* canvasObject = nullptr;
};

TEST_F(EmptyGraphicTest, DrawsNothingButIsCountedAndHit) {
    auto* under = Box("Under", 200)->AddComponent<engine::Image>();
    auto* blocker = Box("Blocker", 100)->AddComponent<BF::EmptyGraphic>();
    Frame();
    // An empty mesh, yet a place in the draw order, above the image before it.
    EXPECT_TRUE(blocker->canvasRenderer()->vertices().empty());
    EXPECT_NE(blocker->depth(), -1);
    EXPECT_GT(blocker->depth(), under->depth());
    // Marked dirty, it queues nothing.
    blocker->SetVerticesDirty();
    blocker->SetMaterialDirty();
    EXPECT_FALSE(blocker->verticesDirty());
    EXPECT_FALSE(blocker->materialDirty());

    // Hit anywhere in its rectangle while active and enabled; the mask test
    // lets it through.
    EXPECT_TRUE(blocker->Raycast({60, 140}, nullptr));
    EXPECT_TRUE(BF::UITools::IsMask(nullptr, blocker, {60, 140}));
    EXPECT_TRUE(BF::EmptyGraphicMark::Is(blocker));
    EXPECT_FALSE(BF::EmptyGraphicMark::Is(under));
    blocker->enabled(false);
    EXPECT_FALSE(blocker->Raycast({60, 140}, nullptr));
    EXPECT_EQ(blocker->depth(), -1);

    // Enabled again, it is counted again on the next update.
    blocker->enabled(true);
    Frame();
    EXPECT_NE(blocker->depth(), -1);
    // A canvas group that lets raycasts through still does so.
    blocker->sceneObject()->AddComponent<engine::CanvasGroup>()->blocksRaycasts(false);
    EXPECT_FALSE(blocker->Raycast({60, 140}, nullptr));
}

}  // namespace
