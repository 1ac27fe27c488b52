// Sliders driven by the pointer in each direction, their fill and handle,
// values set without notification, refused values, and a slider destroyed
// by its own event.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/content/Template.h"
#include "engine/ui/controls/Slider.h"
#include "engine/ui/controls/tests/ControlFixture.h"

namespace uitest {
namespace {

class SliderTest : public ControlTest {
protected:
    // A 40 x 10 slider (10 x 40 when vertical) at the screen centre, 0 to 10
    // in whole numbers, with a fill area and a handle slide area over it.
    Slider* Make(Slider::Direction d) {
        const bool vertical = d == Slider::Direction::BottomToTop || d == Slider::Direction::TopToBottom;
        auto* s = Control<Slider>("Slider", {}, vertical ? Vector2(10, 40) : Vector2(40, 10));
        s->direction(d);
        auto stretch = [](RectTransform* r) {
            r->anchorMin = Vector2(0, 0);
            r->anchorMax = Vector2(1, 1);
            r->sizeDelta = Vector2(0, 0);
        };
        RectTransform* fillArea = Child(s, "Fill Area");
        stretch(fillArea);
        RectTransform* fill = Child(fillArea, "Fill");
        fill->sceneObject()->AddComponent<Image>()->raycastTarget(false);
        RectTransform* slideArea = Child(s, "Handle Slide Area");
        stretch(slideArea);
        RectTransform* handle = Child(slideArea, "Handle");
        handle->sceneObject()->AddComponent<Image>();
        s->fillRect(fill);
        s->handleRect(handle);
        handle->sizeDelta = vertical ? Vector2(0, 4) : Vector2(4, 0);
        s->SetRange(0, 10);
        s->wholeNumbers(true);
        s->onValueChanged().AddListener([this](float v) { heard.push_back(v); });
        return s;
    }
    std::vector<float> heard;
};

TEST_F(SliderTest, PressAndDragSetWholeValuesInEachDirection) {
    using D = Slider::Direction;
    // The slider spans screen 12..52 along its axis.
    struct Row {
        D direction;
        float press, drag;
        float pressed, dragged;
    } rows[] = {
        {D::LeftToRight, 24, 44, 3, 8},
        {D::RightToLeft, 24, 44, 7, 2},
        {D::BottomToTop, 24, 44, 3, 8},
        {D::TopToBottom, 24, 44, 7, 2},
    };
    for (const Row& row : rows) {
        const bool vertical = row.direction == D::BottomToTop || row.direction == D::TopToBottom;
        auto at = [&](float p) { return vertical ? Vector2(32, p) : Vector2(p, 32); };
        Slider* s = Make(row.direction);
        Step();
        heard.clear();
        MouseAt(at(row.press));
        Step();
        Press();
        Step();
        EXPECT_EQ(s->value(), row.pressed) << int(row.direction);
        MouseAt(at(row.drag + 0.3f));  // whole numbers round the in-between position
        Step();
        EXPECT_EQ(s->value(), row.dragged) << int(row.direction);
        MouseAt(at(80));  // past the end: clamped
        Step();
        Release();
        Step();
        const bool reverse = row.direction == D::RightToLeft || row.direction == D::TopToBottom;
        EXPECT_EQ(s->value(), reverse ? 0.0f : 10.0f);
        EXPECT_EQ(heard, (std::vector<float>{row.pressed, row.dragged, reverse ? 0.0f : 10.0f}));

        // Fill from the start of the direction to the value; the handle at the value.
        s->SetValueWithoutNotify(4);
        const int a = vertical ? 1 : 0;
        RectTransform* fill = s->fillRect();
        RectTransform* handle = s->handleRect();
        EXPECT_FLOAT_EQ(reverse ? fill->anchorMin()[a] : fill->anchorMax()[a], reverse ? 0.6f : 0.4f);
        EXPECT_FLOAT_EQ(handle->anchorMin()[a], reverse ? 0.6f : 0.4f);
        EXPECT_EQ(heard.size(), 3u) << "set without notification";
        Object::DestroyImmediate(s->sceneObject());
        Step();
    }
}

TEST_F(SliderTest, APressOnTheHandleKeepsTheGrabOffset) {
    Slider* s = Make(Slider::Direction::LeftToRight);
    s->wholeNumbers(false);
    s->SetValueWithoutNotify(5);  // the handle spans screen 30..34
    Step();
    MouseAt({33, 32});
    Step();
    Press();
    Step();
    EXPECT_FLOAT_EQ(s->value(), 5.0f) << "grabbing the handle does not jump";
    MouseAt({37, 32});
    Step();
    EXPECT_FLOAT_EQ(s->value(), 6.0f);
}

TEST_F(SliderTest, RefusedValuesAreLoggedAndChangeNothing) {
    Slider* s = Make(Slider::Direction::LeftToRight);
    s->value(4);
    heard.clear();
    s->value(std::nanf(""));
    s->normalizedValue(std::nanf(""));
    s->SetRange(8, 2);
    s->minValue(20);
    s->maxValue(std::nanf(""));
    s->maxValue(INFINITY);
    s->SetRange(-INFINITY, 10);
    EXPECT_EQ(Errors("value NaN refused"), 2u);
    EXPECT_EQ(Errors("refused"), 7u);
    EXPECT_EQ(s->value(), 4.0f);
    EXPECT_EQ(s->minValue(), 0.0f);
    EXPECT_EQ(s->maxValue(), 10.0f);
    EXPECT_TRUE(heard.empty());

    // A narrower range pulls the value in, with notification.
    s->SetRange(0, 3);
    EXPECT_EQ(heard, (std::vector<float>{3}));

    // Stored data with min above max or a NaN value is mended on load.
    Template* t = Template::Load(R"({"objects": [{"name": "S", "transform": {"rect": true},
        "components": [{"type": "OrrinEngine.UI.Slider", "fields": {"m_MinValue": 5, "m_MaxValue": 1, "m_Value": 3}}]}]})",
                                 "slider.prefab");
    ASSERT_NE(t, nullptr);
    reports.clear();
    auto* copy = Instantiate(t)->GetComponent<Slider>();
    EXPECT_EQ(Errors("stored range 5 to 1 refused"), 1u);
    EXPECT_EQ(copy->minValue(), 0.0f);
    EXPECT_EQ(copy->maxValue(), 1.0f);
    EXPECT_EQ(copy->value(), 1.0f);
}

TEST_F(SliderTest, ASliderDestroyedByItsOwnEventStopsTakingTheDrag) {
    Slider* s = Make(Slider::Direction::LeftToRight);
    Handle<Slider> h(s);
    s->onValueChanged().AddListener([s](float v) {
        if (v >= 5) Object::DestroyImmediate(s->sceneObject());
    });
    Step();
    MouseAt({16, 32});
    Step();
    Press();
    Step();
    MouseAt({40, 32});
    Step();
    EXPECT_FALSE(h.get());
    MouseAt({48, 32});
    Step();
    Release();
    Step();
    EXPECT_EQ(heard, (std::vector<float>{1, 7}));
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace uitest
