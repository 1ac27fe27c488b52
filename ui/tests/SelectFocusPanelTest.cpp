// A panel that hides through its own hide when the selection leaves it.
#include <gtest/gtest.h>

#include "PanelTestPanels.h"
#include "ui/uiinput/SelectFocusPanel.h"

namespace paneltest {
namespace {

using State = BF::UIPanelBase::State;

// Checks that a SelectFocusPanel component hides its popup when a deselect arrives that no press
// explains. SetUp starts the fixture's ui; the test registers a panel whose setup callback adds
// the component, shows it and steps once. It then calls OnDeselect directly and reads the outcome
// from both the component and the panel.
class SelectFocusPanelTest : public PanelTest {
protected:
    void SetUp() override { ui.Start(); }
};

TEST_F(SelectFocusPanelTest, FocusLossHidesThePanelThroughItsHide) {
    ui.AddPanel<TestPanel>(
        "UIPopupPanel", [](engine::SceneObject& go, TestPanel&) { go.AddComponent<BF::SelectFocusPanel>(); });
    ui.ui->ShowPanel("UIPopupPanel", rt::Object(), false);
    Step();
    TestPanel* p = ui.Panel<TestPanel>("UIPopupPanel");
    ASSERT_NE(p, nullptr);
    auto* sf = p->sceneObject()->GetComponent<BF::SelectFocusPanel>();
    ASSERT_NE(sf, nullptr);
    EXPECT_TRUE(sf->isShown()) << "shown when enabled";
    EXPECT_FALSE(sf->AutoSetSibling());
    EXPECT_EQ(sf->panelBase.get(), p);
    // Taken before the deselect, so the last check can tell hiding from reparenting.
    engine::Transform* parent = p->transform()->parent();

    engine::BaseEventData away;  // a selection change with no press: outside
    sf->OnDeselect(away);
    EXPECT_FALSE(sf->isShown());
    EXPECT_EQ(p->state, State::Hide) << "hidden through the panel";
    EXPECT_EQ(p->transform()->parent(), parent) << "the panel is never moved";
}

}  // namespace
}  // namespace paneltest
