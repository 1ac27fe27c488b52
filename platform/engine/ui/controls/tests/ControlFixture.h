#pragma once
// A 64 x 64 overlay canvas with a raycaster, an event system with the
// standard module, and the mouse scripted frame by frame.
#include <string>

#include "engine/input/Input.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "engine/ui/events/InputModules.h"

namespace uitest {

class ControlTest : public UiTest {
protected:
    ControlTest() {
        Input::Reset();
        canvas = MakeCanvas();
        canvas->sceneObject()->AddComponent<GraphicRaycaster>();
        auto* esGo = SceneObject::Create("EventSystem");
        system = esGo->AddComponent<EventSystem>();
        esGo->AddComponent<StandaloneInputModule>();
    }
    ~ControlTest() override { Input::Reset(); }

    // An image at canvas position `pos` (the canvas centre is screen (32, 32)).
    template <class C>
    C* Control(const std::string& name, Vector2 pos = {}, Vector2 size = {20, 20}, Component* parent = nullptr) {
        RectTransform* rt = Child(parent ? parent : canvas, name, size, pos);
        rt->sceneObject()->AddComponent<Image>();
        return rt->sceneObject()->AddComponent<C>();
    }
    void MouseAt(Vector2 screen) { InputSource::MouseMove(screen); }
    void Press() { InputSource::MouseButton(0, true); }
    void Release() { InputSource::MouseButton(0, false); }
    // One frame: input latched, then the event system's update.
    void Step(double seconds = 0.1) { Frame(seconds); }
    // Moves there, presses, releases: three frames.
    void Click(Vector2 screen) {
        MouseAt(screen);
        Step();
        Press();
        Step();
        Release();
        Step();
    }

    Canvas* canvas = nullptr;
    EventSystem* system = nullptr;
};

}  // namespace uitest
