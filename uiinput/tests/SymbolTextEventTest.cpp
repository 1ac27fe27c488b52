// Clicks on a rich-text label's runs through the event system: scripted
// mouse input, the engine's input module and raycaster, the label's click
// component on its object. The label covers the 64 x 64 screen; with the
// fixed font at size 20 "ab" takes the top-left 20 x 20. A drag handler
// above the label makes moves beyond the drag threshold drags.
#include <string>
#include <vector>

#include "UiEventFixture.h"
#include "engine/text/Font.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/FontMaterial.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/SymbolTextEvent.h"
#include "uiinput/richtext/TextNode.h"

namespace {

using namespace engine;
using uievents::Flavour;

class SymbolTextClicks : public uievents::UiEventTest {
protected:
    SymbolTextClicks() {
        ZEL::FontCache::Clear();
        Build(Flavour::Engine);
        // A drag handler above the label, as a scroll view is.
        canvas->sceneObject()->AddComponent<uievents::Dragger>();
        RectTransform* rt = Child(canvas, "label", {64, 64});
        label = rt->sceneObject()->AddComponent<ZEL::SymbolText>();
        label->font = Font::CreateFixed("Fixed");
        label->fontSize = 20;
        label->wordSpacing = 0;
        label->text("ab#r#rcd");  // "ab" on the first line, "cd" on the third
        events = rt->sceneObject()->AddComponent<ZEL::SymbolTextEvent>();
        auto name = [](ZEL::NodeBase* n) {
            auto* t = dynamic_cast<ZEL::TextNode*>(n);
            return n ? (t ? t->text() : std::string("node")) : std::string("none");
        };
        events->OnClick.push_back([this, name](ZEL::NodeBase* n) { calls.push_back("click " + name(n)); });
        events->OnRawClick.push_back([this, name](ZEL::NodeBase* n) { calls.push_back("raw " + name(n)); });
        Start();
    }
    ~SymbolTextClicks() override {
        ZEL::DrawFactory::ClearPools();
        ZEL::FontMaterial::Clear();
    }
    // Press at `from`, move through `via` to `to`, release there (screen
    // pixels, y up).
    void Click(Vector2 from, Vector2 via, Vector2 to) {
        MouseAt(from);
        Step();
        Press();
        Step();
        MouseAt(via);
        Step();
        MouseAt(to);
        Step();
        Release();
        Step();
    }
    ZEL::SymbolText* label = nullptr;
    ZEL::SymbolTextEvent* events = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SymbolTextClicks, TheSameRunAtPressAndReleaseClicksIt) {
    struct Case {
        const char* name;
        Vector2 from, via, to;
        std::vector<std::string> calls;
    } cases[] = {
        {"on a run", {5, 58}, {6, 58}, {6, 57}, {"click ab", "raw ab"}},
        {"on the third line", {5, 18}, {8, 19}, {12, 20}, {"click cd", "raw cd"}},
        {"empty space", {50, 10}, {50, 10}, {51, 10}, {"raw none"}},
        {"from a run to another", {5, 58}, {5, 40}, {5, 18}, {}},
        {"from a run to empty space", {5, 58}, {30, 40}, {50, 30}, {}},
        {"dragged away and back", {5, 58}, {50, 10}, {5, 58}, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        Click(c.from, c.via, c.to);
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    // A disabled click component forgets its press.
    calls.clear();
    MouseAt({5, 58});
    Step();
    Press();
    Step();
    events->enabled(false);
    events->enabled(true);
    Release();
    Step();
    EXPECT_TRUE(calls.empty());

    // The label destroyed before its click component: presses find no run.
    Object::DestroyImmediate(label);
    label = nullptr;
    calls.clear();
    Click({5, 58}, {5, 58}, {5, 58});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
