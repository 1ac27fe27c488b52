/*
 * Answers touch queries from one replaceable source: the static calls forward to the shared
 * pointer behind input(), which holds the real touches until SetInput swaps it. The simulation
 * works out mouse touches at the moment of each query, but its frozen finger is a copy that Update
 * took earlier. Update must therefore run each frame, as it alone follows the Alt and Control keys
 * and creates the marker object. TouchScale compares two touches with the pair kept in the
 * caller's Scale.
 */
#include "uiinput/ImitateTouch.h"

#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/gui/GUI.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "runtime/Builder.h"
#include "uiinput/InputModule.h"
#include "uiinput/InputSystem.h"

namespace BF {

using engine::KeyCode;
using engine::Touch;
using engine::TouchPhase;

int32_t ImitateTouch::Mobile::touchCount() { return InputSystem::touchCount(); }
Touch ImitateTouch::Mobile::GetTouch(int32_t id) { return InputSystem::GetTouch(id); }

Touch ImitateTouch::Simulation::MouseTouch(int32_t button) {
    Touch t;
    t.fingerId = button;
    t.position = engine::Vector2(InputSystem::mousePosition());
    t.rawPosition = t.position;
    if (InputSystem::GetMouseButtonDown(button))
        t.phase = TouchPhase::Began;
    else if (InputSystem::GetMouseButtonUp(button))
        t.phase = TouchPhase::Ended;
    else
        t.phase = TouchPhase::Moved;
    return t;
}

int32_t ImitateTouch::Simulation::touchCount() {
    int32_t n = isLeftAltDown ? 1 : 0;
    for (int32_t b = 0; b < 3; ++b)
        if (InputSystem::GetMouseButton(b)) ++n;
    return n;
}

Touch ImitateTouch::Simulation::GetTouch(int32_t id) {
    if (id == 0) return isLeftAltDown ? imitateTouch : MouseTouch(0);
    // With Alt held the frozen point takes id 0, so the primary button answers to id 1.
    return MouseTouch(id - 1);
}

void ImitateTouch::Simulation::Update() {
    if (!gui) {
        auto* go = engine::SceneObject::Create("gui");
        auto* host = go->AddComponent<ImitateTouchGui>();
        host->ongui = [this] { DrawMarker(); };
        gui = engine::Handle<engine::SceneObject>(go);
    }
    if (InputSystem::GetKeyDown(KeyCode::LeftAlt))
        isLeftAltDown = true;
    else if (InputSystem::GetKeyUp(KeyCode::LeftAlt))
        isLeftAltDown = false;
    // Refused while Alt is down, so touch 0 cannot jump during a pinch.
    if (InputSystem::GetKeyDown(KeyCode::LeftControl) && !isLeftAltDown) imitateTouch = MouseTouch(0);
}

ImitateTouch::Simulation::~Simulation() {
    // The callback holds a bare pointer to this simulation and the marker object outlives it, so
    // the callback has to go first.
    if (engine::SceneObject* go = gui.get())
        if (auto* host = go->GetComponent<ImitateTouchGui>()) host->ongui = nullptr;
}

void ImitateTouch::Simulation::DrawMarker() {
    if (touchCount() != 2) return;
    float left = imitateTouch.position.x - 1;
    // The pointer's y grows upwards and GUI rows downwards: at height 1080, y 500 gives 581.
    float top = float(engine::Screen::height()) - imitateTouch.position.y + 1;
    engine::GUI::DrawTexture(engine::Rect(left, top, 2, 2), engine::Texture2D::blackTexture());
}

std::shared_ptr<ImitateTouch::Input>& ImitateTouch::input() {
    static std::shared_ptr<Input> in = std::make_shared<Mobile>();
    return in;
}

void ImitateTouch::SetInput(std::shared_ptr<Input> in) {
    if (!in) {
        engine::ReportError("ImitateTouch.SetInput: no input given");
        return;
    }
    input() = std::move(in);
}

int32_t ImitateTouch::touchCount() { return input()->touchCount(); }
Touch ImitateTouch::GetTouch(int32_t id) { return input()->GetTouch(id); }

float ImitateTouch::TouchScale(Scale* scale) {
    if (!scale) {
        engine::ReportError("ImitateTouch.TouchScale: no scale given");
        return 0;
    }
    Touch t1 = GetTouch(0);
    Touch t2 = GetTouch(1);
    float result = 0;
    if (!scale->hasValue) {
        scale->hasValue = true;
    } else if (t2.phase != TouchPhase::Began) {
        // Fingers 100 pixels apart at the last call and 130 now give 30; closing fingers give a
        // negative step. A touch 1 that has just landed is left out, since the stored pair
        // predates it.
        result = engine::Vector2::Distance(t1.position, t2.position) -
                 engine::Vector2::Distance(scale->touch1.position, scale->touch2.position);
    }
    scale->touch1 = t1;
    scale->touch2 = t2;
    return result;
}

void ImitateTouchGui::OnGUI() {
    if (!ongui) return;
    try {
        ongui();
    } catch (...) {
        engine::ReportException(std::current_exception());
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterImitateTouch) {
    engine::ComponentClass<BF::ImitateTouchGui>(m, "BF.ImitateTouchGui").Base<engine::Behaviour>();
    engine::ComponentClass<BF::InputModule>(m, "BF.InputModule").Base<engine::BaseInput>();
}
