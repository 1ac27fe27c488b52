// Popups closing when the selection leaves them, through real clicks on a
// 64 x 64 canvas: the toggle button, clicks inside and outside, child
// listeners, nested popups, the sibling move and bad cases.
#include <gtest/gtest.h>

#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/tests/ControlFixture.h"
#include "uiinput/SelectFocus.h"

namespace uitest {
namespace {

using BF::SelectFocus;

// Places the controls so that a click has one clear target. In canvas coordinates the popup covers
// x -5..25 and y -15..15, its item x -2..6 and y -4..4, and the two buttons x -25..-15, clear of
// the popup.
class SelectFocusTest : public ControlTest {
protected:
    SelectFocusTest() {
        panel = Child(canvas, "Panel", {64, 64});
        toggle = Control<Button>("Toggle", {-20, 20}, {10, 10});
        outside = Control<Button>("Outside", {-20, -20}, {10, 10});
        popup = MakePopup("Popup", panel, {10, 0}, {30, 30});
        item = Control<Button>("Item", {-8, 0}, {8, 8}, popup);
        popup->ToggleButton(toggle);
    }
    // A popup with a background image at `pos` under `parent`.
    SelectFocus* MakePopup(const std::string& name, Component* parent, Vector2 pos, Vector2 size) {
        // Child takes the size before the position, the reverse of this helper's own order. The
        // image gives clicks something to hit where no child lies.
        RectTransform* rt = Child(parent, name, size, pos);
        rt->sceneObject()->AddComponent<Image>();
        return rt->sceneObject()->AddComponent<SelectFocus>();
    }
    // Canvas positions count from the centre, screen positions from the corner: (-20, 20) becomes
    // (12, 52).
    static Vector2 Screen(Vector2 canvasPos) { return canvasPos + Vector2{32, 32}; }
    // Asks both the popup's own state and its object's active flag, so a test fails if the two
    // disagree.
    bool Shown(SelectFocus* f) const { return f->isShown() && f->sceneObject()->activeSelf(); }

    RectTransform* panel = nullptr;
    Button* toggle = nullptr;
    Button* outside = nullptr;
    Button* item = nullptr;
    SelectFocus* popup = nullptr;
};

TEST_F(SelectFocusTest, ToggleInsideAndOutside) {
    EXPECT_FALSE(popup->sceneObject()->activeSelf()) << "popups start hidden";
    int shows = 0, hides = 0;
    popup->OnShowEvent.AddListener([&] { ++shows; });
    popup->OnHideEvent.AddListener([&] { ++hides; });

    Click(Screen({-20, 20}));
    ASSERT_TRUE(Shown(popup));
    // The popup itself holds the selection once open, so a click elsewhere takes it away and can
    // be noticed.
    EXPECT_EQ(system->currentSelectedGameObject(), popup->sceneObject());
    EXPECT_EQ(popup->transform()->parent(), canvas->transform()) << "moved under its canvas";
    // The last sibling is drawn over the others, so the open popup lies on top.
    EXPECT_EQ(popup->transform()->GetSiblingIndex(), int(canvas->transform()->childCount()) - 1);

    Click(Screen({-20, 20}));  // the toggle closes it, not the focus loss
    EXPECT_FALSE(Shown(popup));
    EXPECT_EQ(popup->transform()->parent(), panel) << "back under its parent";
    Click(Screen({-20, 20}));
    EXPECT_TRUE(Shown(popup));
    EXPECT_EQ(shows, 2);
    // One hide for one closing click: had the focus loss closed it as well, the toggle would have
    // met a hidden popup and opened it again.
    EXPECT_EQ(hides, 1);

    // (20, 10) lies within the popup but right of the item, which ends at x 6.
    Click(Screen({20, 10}));  // its own background
    EXPECT_TRUE(Shown(popup));
    Click(Screen({2, 0}));  // the item inside: listened to, once
    Click(Screen({2, 0}));
    EXPECT_TRUE(Shown(popup));
    EXPECT_EQ(popup->ChildSelectListeners.size(), 1u);
    std::vector<SelectFocus::SelectListener*> listeners;
    item->sceneObject()->GetComponents(listeners);
    // Counted on the item as well as in the popup's list, since a second click could add a
    // component without the list showing it.
    EXPECT_EQ(listeners.size(), 1u);

    Click(Screen({-20, -20}));  // outside: the item's listener reports it
    EXPECT_FALSE(Shown(popup));
    EXPECT_TRUE(popup->ChildSelectListeners.empty());
    EXPECT_EQ(hides, 2);
}

TEST_F(SelectFocusTest, ADisabledChildHandsTheSelectionBack) {
    popup->Show();
    Click(Screen({2, 0}));
    ASSERT_EQ(system->currentSelectedGameObject(), item->sceneObject());
    // Disabling the selected item must not count as a click outside: the selection returns to the
    // popup, which stays open.
    item->sceneObject()->SetActive(false);
    EXPECT_EQ(system->currentSelectedGameObject(), popup->sceneObject());
    EXPECT_TRUE(Shown(popup));
}

TEST_F(SelectFocusTest, NestedPopups) {
    popup->Show();
    // Its centre is (10, 0) + (8, 8) = (18, 8), so it covers x 13..23 and y 3..13. The click at
    // (20, -10) below misses it but still hits the outer popup.
    SelectFocus* inner = MakePopup("Inner", popup, {8, 8}, {10, 10});
    inner->AutoSetSibling(false);
    inner->Show();
    EXPECT_TRUE(Shown(inner));
    EXPECT_TRUE(Shown(popup)) << "opened from inside: the outer one stays";
    EXPECT_EQ(inner->parentSelectFocus.get(), popup);

    Click(Screen({20, -10}));  // in the outer one, outside the inner one
    EXPECT_FALSE(Shown(inner));
    EXPECT_TRUE(Shown(popup));

    inner->Show();
    Click(Screen({-20, -20}));  // outside both
    EXPECT_FALSE(Shown(inner));
    EXPECT_FALSE(Shown(popup));
}

TEST_F(SelectFocusTest, DeepNestingAndDestructionInsideItsOwnEvents) {
    popup->Show();
    SelectFocus* parent = popup;
    std::vector<SelectFocus*> chain;
    // Each popup is a child of the one before, so the selection loss has a chain of parents to
    // climb.
    for (int i = 0; i < 64; ++i) {
        SelectFocus* p = MakePopup("P" + std::to_string(i), parent, {0, 0}, {30, 30});
        p->AutoSetSibling(false);
        p->Show();
        chain.push_back(p);
        parent = p;
    }
    EXPECT_TRUE(Shown(chain.back()));
    EXPECT_TRUE(Shown(popup));
    Click(Screen({-20, -20}));
    EXPECT_FALSE(Shown(chain.back()));
    EXPECT_FALSE(Shown(chain[62])) << "the innermost's parent hides with it";

    // The listener destroys the very popup that raises the event. No expectation follows: the test
    // passes if Hide and the next click get through it.
    popup->OnHideEvent.AddListener([this] { Object::DestroyImmediate(popup->sceneObject()); });
    popup->Hide();
    Click(Screen({-20, -20}));
    // The fixture's pointer may refer to a destroyed object by now, so it is dropped.
    popup = nullptr;
}

}  // namespace
}  // namespace uitest
