// A panel shown through the panel manager reaches the soft masks and the
// alpha-setting components among its children through the UI seams.
#include <gtest/gtest.h>

#include "PanelTestPanels.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "uiinput/RectSoftAlphaMask.h"
#include "uiinput/SetAlphaComponent.h"

namespace paneltest {
namespace {

class PanelEffectWalks : public PanelTest {
protected:
    PanelEffectWalks() { BF::TimerMgrObj::CreateInstance(); }
    ~PanelEffectWalks() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }
    void SetUp() override { ui.Start(); }
    // Both late groups run, as the application's late frame does.
    void Late() {
        Step();
        if (auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
};

TEST_F(PanelEffectWalks, ShowMarksMasksDirtyAndResetsAlpha) {
    ui.AddPanel<TestPanel>("Masked", [](engine::SceneObject& go, TestPanel&) {
        engine::SceneObject* m = engine::SceneObject::CreateUI("mask");
        m->transform()->SetParent(go.transform(), false);
        m->AddComponent<BF::RectSoftAlphaMask>();
        engine::SceneObject* a = engine::SceneObject::CreateUI("alpha");
        a->transform()->SetParent(go.transform(), false);
        a->AddComponent<engine::CanvasGroup>();
        a->AddComponent<BF::SetAlphaComponent>()->alpha = 0.5f;
    });
    ui.ui->ShowPanel("Masked", rt::Object(), false);
    TestPanel* p = ui.Panel<TestPanel>("Masked");
    ASSERT_NE(p, nullptr);
    auto* mask = p->GetComponentInChildren<BF::RectSoftAlphaMask>();
    auto* alpha = p->GetComponentInChildren<BF::SetAlphaComponent>();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(alpha, nullptr);
    Late();
    Late();
    EXPECT_FALSE(mask->isForceUpdate);
    ASSERT_NE(alpha->component(), nullptr);
    EXPECT_EQ(alpha->component()->canvasGroups.size(), 1u);

    ui.ui->HidePanel("Masked");
    Late();
    // A group added while hidden is collected when the panel shows again.
    engine::SceneObject* late = engine::SceneObject::CreateUI("late");
    late->transform()->SetParent(alpha->transform(), false);
    late->AddComponent<engine::CanvasGroup>();
    ui.ui->ShowPanel("Masked", rt::Object(), false);
    EXPECT_TRUE(mask->isForceUpdate) << "ForceUpdateMask reached the mask";
    EXPECT_EQ(alpha->component()->canvasGroups.size(), 2u) << "ResetAlpha reached the component";
    EXPECT_EQ(log.Errors(), 0u);
}

}  // namespace
}  // namespace paneltest
