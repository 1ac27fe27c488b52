#pragma once
// The input the scene camera and its click layer read, through one small
// host that the application fills (the input system, the UI system and the
// state switchers lie above the camera). Without a host the camera sees no
// input at all and the pointer counts as over the UI. Main thread only.
#include <cstdint>

#include "engine/input/Input.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace engine {
class Behaviour;
class Graphic;
class SceneObject;
}  // namespace engine

namespace BF {

class StateRoot;

// One pinch consumer's memory between frames: whether it holds the two
// touches of the previous call, and those touches.
struct PinchState {
    bool hasValue = false;
    engine::Touch touch1{};
    engine::Touch touch2{};
};

class CameraHost {
public:
    virtual ~CameraHost() = default;
    // The pointer's screen position in pixels (z 0).
    virtual engine::Vector3 mousePosition() = 0;
    // Button 0 is the mouse button or the first touch: went down this frame,
    // is held, went up this frame.
    virtual bool GetMouseButtonDown(int button) = 0;
    virtual bool GetMouseButton(int button) = 0;
    virtual bool GetMouseButtonUp(int button) = 0;
    // Touches from the real or the mouse-simulated touch source.
    virtual int touchCount() = 0;
    // This frame's wheel movement (the camera reads y).
    virtual engine::Vector2 mouseScrollDelta() { return {}; }
    // With two touches: the change of the pixel distance between touch 0 and
    // touch 1 since the previous call on `scale`; 0 on the first call after
    // `scale.hasValue` was cleared and while touch 1 is just beginning.
    // Always records the current two touches in `scale`.
    virtual float TouchScale(PinchState& scale) {
        scale.hasValue = true;
        return 0.f;
    }
    // True when a UI element is under the pointer. A host without a UI
    // system answers true, as does having no host.
    virtual bool isContain() { return true; }
    // The state switcher behind a camera (null when the component is none),
    // its current index, and a switch.
    virtual StateRoot* AsStateRoot(engine::Behaviour& component) {
        (void)component;
        return nullptr;
    }
    virtual int32_t StateIndex(StateRoot& root) {
        (void)root;
        return 0;
    }
    virtual void CurrentState(StateRoot& root, int32_t value) {
        (void)root;
        (void)value;
    }
    // The UI object under the first touch (the panel manager's answer), or
    // null: no touch, no event system, or no UI system.
    virtual engine::SceneObject* PointerOverGameObject() { return nullptr; }
    // The framework's graphic raycaster on the nearest panel above
    // `graphic`, or null (no panel, or a panel without one). Switched on and
    // off through its enabled state.
    virtual engine::Behaviour* PanelGraphicRaycaster(engine::Graphic* graphic) {
        (void)graphic;
        return nullptr;
    }
    // The two-colour vertex gradient on `graphic`, added when missing; null
    // when the host has none to give.
    virtual engine::Behaviour* GetOrAddGradient(engine::Graphic* graphic) {
        (void)graphic;
        return nullptr;
    }
    // Its top and bottom colours; false for a gradient this host did not make.
    virtual bool GetGradient(engine::Behaviour* gradient, engine::Color32& top, engine::Color32& bottom) {
        (void)gradient, (void)top, (void)bottom;
        return false;
    }
    // Sets both colours and marks the graphic's vertices for a rebuild.
    virtual void SetGradient(engine::Behaviour* gradient, engine::Color32 top, engine::Color32 bottom) {
        (void)gradient, (void)top, (void)bottom;
    }
};

struct CameraInput {
    // The installed host, or null.
    static CameraHost* host() noexcept { return s_host; }
    static void host(CameraHost* value) noexcept { s_host = value; }

private:
    static inline CameraHost* s_host = nullptr;
};

}  // namespace BF
