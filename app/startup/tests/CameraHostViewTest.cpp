// What the application's camera host gives the render-texture views: the
// panel raycaster above a graphic and the two-colour vertex gradient.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/CameraInput.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "ui/panels/UIPanelBase.h"
#include "uiinput/Gradient.h"
#include "uiinput/UIEventSystem.h"

namespace {

using engine::SceneObject;

// The smallest concrete panel: both hooks are empty because the lookup only needs the component to
// be present.
class PlainPanel : public BF::UIPanelBase {
protected:
    void OnInit() override {}
    void OnShow(rt::Object) override {}
};

// The host is installed for the length of one test and removed afterwards, so later tests do not
// find it.
class CameraHostView : public enginetest::EngineTest {
protected:
    CameraHostView() { BF::CameraServices::InstallHost(); }
    ~CameraHostView() override { BF::CameraServices::RemoveHost(); }
};

TEST_F(CameraHostView, PanelRaycasterAndGradient) {
    BF::CameraHost* host = BF::CameraInput::host();
    ASSERT_NE(host, nullptr);
    SceneObject* panel = SceneObject::CreateUI("panel");
    panel->AddComponent<engine::Canvas>();
    auto* raycaster = panel->AddComponent<BF::GraphicRaycaster>();
    panel->AddComponent<PlainPanel>();
    SceneObject* mid = SceneObject::CreateUI("mid");
    mid->transform()->SetParent(panel->transform(), false);
    SceneObject* img = SceneObject::CreateUI("img");
    img->transform()->SetParent(mid->transform(), false);
    auto* raw = img->AddComponent<engine::RawImage>();
    // The graphic sits two levels below the panel. The search has to climb past mid, which has
    // neither a panel nor a raycaster.
    EXPECT_EQ(host->PanelGraphicRaycaster(raw), raycaster);
    SceneObject* lone = SceneObject::CreateUI("lone");
    // With no panel above the graphic, or no graphic at all, the answer is null.
    EXPECT_EQ(host->PanelGraphicRaycaster(lone->AddComponent<engine::RawImage>()), nullptr);
    EXPECT_EQ(host->PanelGraphicRaycaster(nullptr), nullptr);

    engine::Behaviour* g = host->GetOrAddGradient(raw);
    ASSERT_NE(dynamic_cast<BF::Gradient*>(g), nullptr);
    // Asking again returns the component that was already added, not a second one.
    EXPECT_EQ(host->GetOrAddGradient(raw), g);
    // All eight channel values differ, so swapped colours or channels would show up in the
    // comparison.
    host->SetGradient(g, {1, 2, 3, 4}, {5, 6, 7, 8});
    engine::Color32 top, bottom;
    ASSERT_TRUE(host->GetGradient(g, top, bottom));
    EXPECT_EQ(top, (engine::Color32{1, 2, 3, 4}));
    EXPECT_EQ(bottom, (engine::Color32{5, 6, 7, 8}));
    // A component of another type is refused through the return value.
    EXPECT_FALSE(host->GetGradient(raycaster, top, bottom));
    EXPECT_EQ(host->PointerOverGameObject(), nullptr);  // no UI system
}

}  // namespace
