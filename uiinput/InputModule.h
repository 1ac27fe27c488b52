/*
 * Adapts the static InputSystem calls to the virtual interface the UI's event code reads input
 * through. Each override passes its arguments straight on and returns the answer unchanged, apart
 * from the mouse position, which loses its z. The class keeps no state of its own, so nothing is
 * cached between calls and the two setters take effect in the source at once.
 */
#pragma once
// The UI's base input read through the input facade: an input module on the
// same object sees exactly what InputSystem's source reports.
#include "engine/ui/events/InputModules.h"
#include "uiinput/InputSystem.h"

namespace BF {

class InputModule : public engine::BaseInput {
public:
    std::string compositionString() override { return InputSystem::compositionString(); }
    engine::IMECompositionMode imeCompositionMode() override { return InputSystem::imeCompositionMode(); }
    void imeCompositionMode(engine::IMECompositionMode m) override { InputSystem::imeCompositionMode(m); }
    engine::Vector2 compositionCursorPos() override { return InputSystem::compositionCursorPos(); }
    void compositionCursorPos(engine::Vector2 p) override { InputSystem::compositionCursorPos(p); }
    bool mousePresent() override { return InputSystem::mousePresent(); }
    bool GetMouseButtonDown(int32_t b) override { return InputSystem::GetMouseButtonDown(b); }
    bool GetMouseButtonUp(int32_t b) override { return InputSystem::GetMouseButtonUp(b); }
    bool GetMouseButton(int32_t b) override { return InputSystem::GetMouseButton(b); }
    // The source reports a three-component position while BaseInput wants two, so the explicit
    // conversion keeps x and y and drops z.
    engine::Vector2 mousePosition() override { return engine::Vector2(InputSystem::mousePosition()); }
    engine::Vector2 mouseScrollDelta() override { return InputSystem::mouseScrollDelta(); }
    bool touchSupported() override { return InputSystem::touchSupported(); }
    int32_t touchCount() override { return InputSystem::touchCount(); }
    engine::Touch GetTouch(int32_t index) override { return InputSystem::GetTouch(index); }
    float GetAxisRaw(const std::string& n) override { return InputSystem::GetAxisRaw(n); }
    bool GetButtonDown(const std::string& n) override { return InputSystem::GetButtonDown(n); }
};

}  // namespace BF
