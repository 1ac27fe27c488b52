// Laying out at once: a fitted text through SetTextConsiderSize and a nested
// group through ResetSizeNow, both without a frame in between.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "core/util/UtilityLayout.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace {

using namespace engine;

// Gives each test a canvas on a screen of fixed size. Tests call Frame() themselves, so a size
// that changes without it was set by the helper.
class UtilityLayout : public enginetest::EngineTest {
protected:
    UtilityLayout() {
        Screen::SetResolution(1000, 1000);
        canvas = SceneObject::CreateUI("Canvas")->AddComponent<Canvas>();
    }
    ~UtilityLayout() override {
        // The player goes first, while the registry and the screen it has been using are still in
        // place.
        player.reset();
        CanvasUpdateRegistry::Reset();
        Screen::Reset();
    }
    // Parents without keeping the world placement and then sets the size, so the child starts with
    // exactly the size given.
    static RectTransform* Child(Component* parent, const std::string& name, Vector2 size) {
        auto* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->sizeDelta = size;
        return rt;
    }
    Canvas* canvas = nullptr;
};

TEST_F(UtilityLayout, SetTextConsiderSizeFitsInTheSameFrame) {
    RectTransform* rect = Child(canvas, "label", {300, 300});
    auto* text = rect->sceneObject()->AddComponent<Text>();
    text->SetFont(Font::CreateFixed());
    text->SetFontSize(10);
    // Settles the layout work left from the setup, so that later changes come from the helper
    // calls alone.
    Frame();
    // Without a fitter only the text changes.
    Utility::SetTextConsiderSize(text, "aaaa\nbb");
    EXPECT_EQ(rect->rect().width, 300);
    auto* fitter = rect->sceneObject()->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    Utility::SetTextConsiderSize(text, "aaaaaa\nbb\nc");
    // The numbers work out to 5 units per character and 10 per line at font size 10: six
    // characters give 30, three lines give 30.
    EXPECT_EQ(rect->rect().width, 30);
    EXPECT_EQ(rect->rect().height, 30);
    EXPECT_EQ(text->GetText(), "aaaaaa\nbb\nc");
    // A null text is passed over.
    Utility::SetTextConsiderSize(nullptr, "x");
}

TEST_F(UtilityLayout, ResetSizeNowLaysANestedGroupOutAtOnce) {
    RectTransform* outer = Child(canvas, "outer", {100, 100});
    outer->sceneObject()->AddComponent<VerticalLayoutGroup>();
    // Starts at 5 x 5, so the 100 x 100 expected below can only come from the outer group.
    RectTransform* inner = Child(outer, "inner", {5, 5});
    inner->sceneObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* left = Child(inner, "left", {1, 1});
    RectTransform* right = Child(inner, "right", {1, 1});
    left->sceneObject()->AddComponent<LayoutElement>()->preferredWidth(30);
    right->sceneObject()->AddComponent<LayoutElement>()->preferredWidth(30);
    // The order matters inside: the inner group can share out its width only after the outer one
    // has set it to 100.
    Utility::ResetSizeNow(outer);  // no frame stepped
    EXPECT_EQ(inner->rect().width, 100);
    EXPECT_EQ(inner->rect().height, 100);
    // The two preferred widths take 60 of 100; the remaining 40 are split evenly, so each child
    // gets 30 + 20.
    EXPECT_EQ(left->rect().width, 50);  // 30 preferred, the surplus shared
    EXPECT_EQ(right->offsetMin().x, 50);
    Utility::ResetSizeNow(nullptr);
}

}  // namespace
