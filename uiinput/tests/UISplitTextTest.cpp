// Split text over the texts below an object, and the size-aware label.
#include <cmath>
#include <string>
#include <vector>

#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/LayoutInterfaces.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/richtext/Label.h"
#include "uiinput/richtext/UISplitText.h"
#include "uiinput/richtext/UITextGradient.h"

namespace {

using namespace engine;

class UISplitTextTest : public uitest::UiTest {
protected:
    UISplitTextTest() {
        root = SceneObject::CreateUI("split");
        split = root->AddComponent<BF::UISplitText>();
        for (int i = 0; i < 3; ++i) {
            auto* go = SceneObject::CreateUI("t" + std::to_string(i));
            go->transform()->SetParent(root->transform(), false);
            texts.push_back(go->AddComponent<Text>());
            texts.back()->SetText("keep");
        }
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const Text* t : texts) out.push_back(t->GetText());
        return out;
    }
    SceneObject* root = nullptr;
    BF::UISplitText* split = nullptr;
    std::vector<Text*> texts;
};

TEST_F(UISplitTextTest, EachTextShowsOneUnitOfTheContent) {
    struct Case {
        std::string content;
        std::vector<std::string> shown;
    } cases[] = {
        {"AB", {"A", "B", "keep"}},
        {"ABCD", {"A", "B", "C"}},
        {"", {"keep", "keep", "keep"}},
        {"\xE4\xB8\x80"
         "x",
         {"\xE4\xB8\x80", "x", "keep"}},  // one unit each
        // A pair's halves are two units: each shows as U+FFFD.
        {"\xF0\x9F\x98\x80", {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "keep"}},
        // An encoded lone surrogate is three ill-formed bytes: three U+FFFD.
        {"\xED\xA0\x80"
         "A",
         {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        for (Text* t : texts) t->SetText("keep");
        split->content = c.content;
        split->Reset();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(BF::UISplitText::Texts().size(), 3u);
    }
    // A text on the object itself comes first.
    auto* own = root->AddComponent<Text>();
    split->Set("XYZW");
    EXPECT_EQ(own->GetText(), "X");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Y", "Z", "W"}));
    // A megabyte of content fills what there is.
    split->Set(std::string(1 << 20, 'q'));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"q", "q", "q"}));
}

// Records, during the layout step, whether a resize of the label marked its
// vertices dirty.
class ResizeInLayout : public Behaviour, public ILayoutSelfController {
public:
    void SetLayoutHorizontal() override {
        if (!armed) return;
        armed = false;
        auto* rt = static_cast<RectTransform*>(transform());
        const bool same = rt->sizeDelta == size;
        rt->sizeDelta = size;
        if (same) sceneObject()->SendMessage("OnRectTransformDimensionsChange");
        dirtyAfter = label->verticesDirty();
        ran = true;
    }
    void SetLayoutVertical() override {}
    UI::Label* label = nullptr;
    Vector2 size;
    bool armed = false, ran = false, dirtyAfter = false;
};

TEST_F(UISplitTextTest, LabelRebuildsOnlyForARealSizeChange) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Child(canvas, "label", {100, 50});
    auto* label = rt->sceneObject()->AddComponent<UI::Label>();
    EXPECT_EQ(label->last_size, Vector2(-1000, -1000));
    label->SetFontSize(20);
    label->SetText("AB");
    Frame();
    // No font: nothing drawn (an ordinary text would use the built-in font).
    EXPECT_TRUE(label->canvasRenderer()->vertices().empty());
    label->SetFont(Font::CreateFixed());
    Frame();
    EXPECT_EQ(label->canvasRenderer()->vertices().size(), 8u);
    EXPECT_EQ(label->last_size, Vector2(100, 50));
    int layoutMarks = 0;
    label->RegisterDirtyLayoutCallback([&] { ++layoutMarks; });

    // Outside a layout rebuild: the same size marks only the layout.
    rt->sceneObject()->SendMessage("OnRectTransformDimensionsChange");
    EXPECT_FALSE(label->verticesDirty());
    EXPECT_EQ(layoutMarks, 1);
    rt->sizeDelta = {90, 50};
    EXPECT_TRUE(label->verticesDirty());
    EXPECT_EQ(layoutMarks, 2);
    Frame();
    EXPECT_EQ(label->last_size, Vector2(90, 50));

    // During a layout rebuild: the same size does nothing, a new one rebuilds.
    auto* resizer = rt->sceneObject()->AddComponent<ResizeInLayout>();
    resizer->label = label;
    struct Step {
        Vector2 size;
        bool dirty;
    } steps[] = {{{90, 50}, false}, {{80, 40}, true}};
    for (const auto& s : steps) {
        Frame();
        layoutMarks = 0;
        resizer->size = s.size;
        resizer->armed = true;
        resizer->ran = false;
        LayoutRebuilder::MarkLayoutForRebuild(rt);
        Frame();
        ASSERT_TRUE(resizer->ran);
        EXPECT_EQ(resizer->dirtyAfter, s.dirty) << s.size.x;
        EXPECT_EQ(layoutMarks, 0);
    }
    // A disabled label ignores resizes.
    Frame();
    label->enabled(false);
    rt->sizeDelta = {70, 40};
    EXPECT_FALSE(label->verticesDirty());
}

}  // namespace

namespace {

// A megabyte of text and an encoded lone surrogate through the label and a
// text with the gradient: finite vertices, nothing past the stream.
TEST_F(UISplitTextTest, LongAndIllFormedTextsDrawWithoutFault) {
    Canvas* canvas = MakeCanvas();
    RectTransform* a = Child(canvas, "label", {100, 40});
    auto* label = a->sceneObject()->AddComponent<UI::Label>();
    label->SetFont(Font::CreateFixed());
    RectTransform* b = Child(canvas, "graded", {100, 40});
    auto* graded = b->sceneObject()->AddComponent<Text>();
    graded->SetFont(Font::CreateFixed());
    b->sceneObject()->AddComponent<BF::UITextGradient>();
    std::string big(1 << 20, 'w');
    for (size_t i = 50; i < big.size(); i += 50) big[i] = ' ';
    for (const std::string& value : {big,
                                     std::string("A\xED\xA0\x80"
                                                 "B"),
                                     std::string("\xF0\x9F\x98")}) {
        label->SetText(value);
        graded->SetText(value);
        Frame();
        for (const Text* t : {static_cast<const Text*>(label), static_cast<const Text*>(graded)}) {
            const auto& v = t->canvasRenderer()->vertices();
            for (const auto& x : v) ASSERT_TRUE(std::isfinite(x.position.x) && std::isfinite(x.position.y));
            EXPECT_EQ(t->canvasRenderer()->indices().size() % 3, 0u);
        }
        EXPECT_EQ(graded->canvasRenderer()->vertices().size() % 12, 0u);
    }
}

}  // namespace
