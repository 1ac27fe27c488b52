/*
 * Drives UI events through a canvas, a raycaster and an input module, and collects what the
 * handlers receive as text lines in one shared log. A test calls Build first, adds items, then
 * calls Start to activate the module and drop whatever was logged so far. After that it sets mouse
 * input, calls Step to run a frame and an event-system update, and compares the result of Take
 * with the lines it expects. The same test can run against the engine's or the framework's
 * raycaster and input module.
 */
#pragma once
// Small overlay canvases under a main camera, an event system stepped by
// hand and components that log the UI events they get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "uiinput/EventHandler.h"
#include "uiinput/UIEventSystem.h"

namespace uievents {

using namespace engine;

// A static inside an inline function is one object for the whole program, so handlers and tests in
// different source files share it. It outlives each test, which is why the fixture clears it.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
// Entries read as object name, colon, event: a press on an object called "a" gives "a:Down".
inline void Note(const Component* c, const char* what) { Log().push_back(c->name() + ":" + what); }

// Takes every kind and logs it.
class Recorder : public Behaviour,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IScrollHandler,
                 public IUpdateSelectedHandler,
                 public ISelectHandler,
                 public IDeselectHandler,
                 public IMoveHandler,
                 public ISubmitHandler,
                 public ICancelHandler {
public:
    void OnPointerEnter(PointerEventData&) override { Note(this, "Enter"); }
    void OnPointerExit(PointerEventData&) override { Note(this, "Exit"); }
    void OnPointerDown(PointerEventData&) override { Note(this, "Down"); }
    void OnPointerUp(PointerEventData&) override { Note(this, "Up"); }
    // Any count above 1 is logged as DoubleClick, so a third click in a row would read the same as
    // the second.
    void OnPointerClick(PointerEventData& e) override { Note(this, e.clickCount > 1 ? "DoubleClick" : "Click"); }
    void OnInitializePotentialDrag(PointerEventData&) override { Note(this, "InitDrag"); }
    void OnBeginDrag(PointerEventData&) override { Note(this, "BeginDrag"); }
    void OnDrag(PointerEventData&) override { Note(this, "Drag"); }
    void OnEndDrag(PointerEventData&) override { Note(this, "EndDrag"); }
    void OnDrop(PointerEventData&) override { Note(this, "Drop"); }
    void OnScroll(PointerEventData&) override { Note(this, "Scroll"); }
    // Handled but deliberately quiet, the one kind here that leaves no entry, so expected lists
    // needn't allow for it.
    void OnUpdateSelected(BaseEventData&) override {}
    void OnSelect(BaseEventData&) override { Note(this, "Select"); }
    void OnDeselect(BaseEventData&) override { Note(this, "Deselect"); }
    void OnMove(AxisEventData&) override { Note(this, "Move"); }
    void OnSubmit(BaseEventData&) override { Note(this, "Submit"); }
    void OnCancel(BaseEventData&) override { Note(this, "Cancel"); }
};

// Press, release and click only.
class Clicker : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    void OnPointerDown(PointerEventData&) override { Note(this, "Down"); }
    void OnPointerUp(PointerEventData&) override { Note(this, "Up"); }
    // Logs Click whatever the click count, unlike Recorder.
    void OnPointerClick(PointerEventData&) override { Note(this, "Click"); }
};

// Drags only.
class Dragger : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    // Has no pointer down, up or click handlers, so an object carrying only this component takes
    // drags while presses and clicks are left for others.
    void OnBeginDrag(PointerEventData&) override { Note(this, "BeginDrag"); }
    void OnDrag(PointerEventData&) override { Note(this, "Drag"); }
    void OnEndDrag(PointerEventData&) override { Note(this, "EndDrag"); }
};

// Selects the raycaster and the input module in Build. The event system is the BF one in both
// cases.
enum class Flavour { Engine, Framework };

// canvas, system and module stay null until Build has run, so Item with no parent, Start and an
// updating Step all need it first.
class UiEventTest : public uitest::UiTest {
protected:
    UiEventTest() {
        // The log may still hold entries from an earlier test in the same process.
        Log().clear();
        BF::EventHandler::Release();
        auto* camGo = SceneObject::Create("Main Camera");
        camGo->tag("MainCamera");
        camera = camGo->AddComponent<Camera>();
        camera->orthographic(true);
    }
    // Runs before the base fixture's destructor. The log is cleared last, so anything noted during
    // the release goes too.
    ~UiEventTest() override {
        BF::EventHandler::Release();
        Log().clear();
    }

    // An overlay canvas with the flavour's raycaster, and the event system.
    void Build(Flavour f) {
        flavour = f;
        canvas = MakeCanvas();
        if (f == Flavour::Engine)
            canvas->sceneObject()->AddComponent<engine::GraphicRaycaster>();
        else
            canvas->sceneObject()->AddComponent<BF::GraphicRaycaster>();
        auto* esGo = SceneObject::Create("EventSystem");
        system = esGo->AddComponent<BF::EventSystem>();
        // The member has the engine's type and can hold either module, so tests use one pointer
        // for both flavours.
        if (f == Flavour::Engine)
            module = esGo->AddComponent<engine::StandaloneInputModule>();
        else
            module = esGo->AddComponent<BF::StandaloneInputModule>();
    }
    // A drawn image under `parent` (the canvas by default) at canvas position `pos`.
    template <class R = Recorder>
    SceneObject* Item(const std::string& name, Vector2 pos, Vector2 size = {20, 20}, Component* parent = nullptr) {
        RectTransform* rt = Child(parent ? parent : canvas, name, size, pos);
        rt->sceneObject()->AddComponent<Image>();
        // Passing void as R gives an image without any handler. The check must be if constexpr, so
        // that AddComponent<void> is never instantiated.
        if constexpr (!std::is_same_v<R, void>) rt->sceneObject()->AddComponent<R>();
        return rt->sceneObject();
    }
    // One frame of input, then one event-system update.
    void Step(double seconds = 0.1, bool update = true) {
        // The frame comes before the update, so input set ahead of the call is handled within it.
        // With update false the frame passes but the event system isn't stepped, and system may
        // even be null.
        Frame(seconds);
        if (update) system->ManualUpdate();
    }
    void MouseAt(Vector2 p) { InputSource::MouseMove(p); }
    // Only changes the input state; handlers hear of it when the event system is next updated.
    // Press and Release are separate, so a test can step between them to hold or drag.
    void Press(int b = 0) { InputSource::MouseButton(b, true); }
    void Release(int b = 0) { InputSource::MouseButton(b, false); }
    // Starts the event system: one update activates the module.
    void Start() {
        // Entries made by this first update, such as an Enter for an item already under the
        // pointer, are thrown away.
        Step();
        Log().clear();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The swap hands over the entries and leaves the log empty, so each call returns just what
        // came since the last one.
        out.swap(Log());
        return out;
    }

    Flavour flavour = Flavour::Engine;
    Camera* camera = nullptr;
    Canvas* canvas = nullptr;
    BF::EventSystem* system = nullptr;
    engine::StandaloneInputModule* module = nullptr;
};

}  // namespace uievents
