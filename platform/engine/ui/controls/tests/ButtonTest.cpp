// Buttons clicked through the real pointer dispatch: stored and run-time
// listeners, canvas groups, submit, and a button destroyed by its own click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/tests/ControlFixture.h"
#include "runtime/Registry.h"

namespace uitest {
namespace {

// Drives a button loaded from a stored panel and checks what its click reaches. The counter
// component turns each call into a line of text, so one vector shows both which listeners ran and
// in what order. The fixture registers that component, builds the panel on the canvas and adds a
// run-time listener. Tests then script the mouse frame by frame, or call the button directly, and
// compare the recorded lines.
class Counter : public Behaviour {
public:
    std::vector<std::string> heard;
    void Hit() { heard.push_back("hit"); }
    void Add(int n) { heard.push_back("add " + std::to_string(n)); }
};

// The fixture is constructed anew for each test, while the static result makes the registration
// run once per process. The lambda returns a bool, so it can only use EXPECT; the ASSERT outside
// repeats a failed registration in each later test.
void RegisterOnce() {
    static const bool ok = [] {
        rt::ModuleBuilder m("ButtonTests");
        ComponentClass<Counter>(m, "ButtonTests.Counter")
            .Base<Behaviour>()
            .Method("Hit", &Counter::Hit)
            .Method("Add", &Counter::Add);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return bool(r);
    }();
    ASSERT_TRUE(ok);
}

// A 20 x 20 button in the middle of the screen under a canvas group; its
// click calls Hit, Add(3) and (switched off) Add(99) on the counter.
const char* kPanel = R"({"objects": [{"id": 1, "name": "Panel", "transform": {"rect": true,
     "fields": {"sizeDelta": {"x": 64, "y": 64}}},
  "components": [{"id": 2, "type": "OrrinEngine.CanvasGroup"}, {"id": 3, "type": "ButtonTests.Counter"}],
  "children": [{"id": 10, "name": "Ok", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 20, "y": 20}}},
     "components": [{"id": 11, "type": "OrrinEngine.UI.Image"},
       {"id": 12, "type": "OrrinEngine.UI.Button", "fields": {"onClick": {"persistentCalls": [
          {"target": {"ref": 3}, "methodName": "Hit", "mode": 1},
          {"target": {"ref": 3}, "methodName": "Add", "mode": 3, "intArgument": 3},
          {"target": {"ref": 3}, "methodName": "Add", "mode": 3, "intArgument": 99, "callState": 0}]}}}]}]}]})";

class ButtonTest : public ControlTest {
protected:
    ButtonTest() {
        // Must come before the load, because the panel names ButtonTests.Counter as a component
        // type.
        RegisterOnce();
        Template* t = Template::Load(kPanel, "panel.prefab");
        EXPECT_NE(t, nullptr);
        panel = Instantiate(t);
        panel->transform()->SetParent(canvas->transform(), false);
        counter = panel->GetComponent<Counter>();
        button = panel->transform()->GetChild(0)->sceneObject()->GetComponent<Button>();
        // Added after the stored calls are loaded, and heard after them: a full click gives "hit",
        // "add 3", "runtime".
        button->onClick.AddListener([this] { counter->heard.push_back("runtime"); });
        Step();
    }
    SceneObject* panel = nullptr;
    Counter* counter = nullptr;
    Button* button = nullptr;
};

TEST_F(ButtonTest, AClickRunsStoredAndRuntimeListenersButNotSwitchedOffOnes) {
    ASSERT_NE(button, nullptr);
    // The count covers the switched-off Add(99) too, but not the listener added at run time.
    EXPECT_EQ(button->onClick.GetPersistentEventCount(), 3);
    MouseAt({32, 32});
    Step();
    Press();
    Step();
    EXPECT_TRUE(counter->heard.empty()) << "a press alone does not click";
    Release();
    Step();
    EXPECT_EQ(counter->heard, (std::vector<std::string>{"hit", "add 3", "runtime"}));

    counter->heard.clear();
    Press();
    Step();
    // The move and the release fall in the same frame, so the release lands at (5, 5). The button
    // covers 22 to 42 on both axes.
    MouseAt({5, 5});
    Release();
    Step();
    EXPECT_TRUE(counter->heard.empty()) << "released off the button";
}

TEST_F(ButtonTest, NoClickUnderANonInteractableCanvasGroup) {
    panel->GetComponent<CanvasGroup>()->interactable(false);
    Click({32, 32});
    EXPECT_TRUE(counter->heard.empty());
    EXPECT_EQ(button->currentSelectionState(), Selectable::SelectionState::Disabled);
    // This is the button's own Press, not the fixture's mouse helper, so it skips the pointer
    // dispatch and still has to respect the group.
    button->Press();
    EXPECT_TRUE(counter->heard.empty()) << "nor from code";

    panel->GetComponent<CanvasGroup>()->interactable(true);
    Click({32, 32});
    EXPECT_EQ(counter->heard.size(), 3u);
    button->interactable(false);
    Click({32, 32});
    // The 3 lines are from the click before; a click that got through would make it 6.
    EXPECT_EQ(counter->heard.size(), 3u) << "its own flag off";
}

TEST_F(ButtonTest, SubmitClicksAndShowsPressedUntilTheFadeEnds) {
    auto submit = rt::MakeRef<BaseEventData>();
    ExecuteEvents::Execute(button->sceneObject(), *submit, ExecuteEvents::submitHandler());
    EXPECT_EQ(counter->heard.size(), 3u);
    CanvasRenderer* cr = button->targetGraphic()->canvasRenderer();
    // Read before any frame runs: the submit itself has to set the pressed colour.
    EXPECT_EQ(cr->GetColor(), button->colors().pressedColor);
    Step();
    Step();
    EXPECT_EQ(cr->GetColor(), button->colors().normalColor);
}

TEST_F(ButtonTest, AButtonDestroyedByItsOwnClickEndsTheDispatchSafely) {
    // Sits between "runtime" and "after", so the event still has a listener to call once the
    // button is gone. The counter is on the panel, not on the button, and stays readable.
    button->onClick.AddListener([this] { Object::DestroyImmediate(button->sceneObject()); });
    button->onClick.AddListener([this] { counter->heard.push_back("after"); });
    Click({32, 32});
    EXPECT_EQ(counter->heard, (std::vector<std::string>{"hit", "add 3", "runtime", "after"}));
    Step();
    Click({32, 32});
    // Nothing is left at (32, 32) to click, so the four lines stay as they were.
    EXPECT_EQ(counter->heard.size(), 4u);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace uitest
