#pragma once
// The scene camera as the scene objects read it: whether it may draw, the
// engine camera that draws the scene, its world position and the scene size
// its viewport shows. The scene camera itself lies above the scene; the
// start-up fills `current` from the application's current camera, tests put
// one of their own there. Main thread only.
#include <cstdint>
#include <functional>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"

namespace engine {
class Camera;
}

namespace BF {

class ISceneCamera {
public:
    virtual ~ISceneCamera() = default;
    // True while the camera's visibility flag has no veto.
    virtual bool active() = 0;
    virtual engine::Camera* mainCamera() = 0;
    virtual engine::Vector3 position() = 0;
    // Twice the orthographic size times the screen aspect, by twice the size.
    virtual engine::Vector2 viewPort2SceneSize() = 0;
    // The camera that draws the terrain, the one plates project with; the
    // main camera unless the scene camera has one of its own.
    virtual engine::Camera* tileCamera() { return mainCamera(); }
    // The layers the scene camera draws (the name plates' layer is switched
    // in and out of it); read and written on the main camera unless the
    // scene camera spreads them over cameras of its own.
    virtual int32_t cullingMask();
    virtual void cullingMask(int32_t value);
    // Whether the camera follows a target now.
    virtual bool hasCameraTarget() { return false; }
    // The rectangle of the camera's map range; false without a range.
    virtual bool mapRangeRect(xRect& rect) {
        (void)rect;
        return false;
    }
};

// Named apart from the camera layer's own `SceneCamera`, which fills it.
class SceneCameraSlot {
public:
    // The current scene camera, or null when there is none.
    static inline std::function<ISceneCamera*()> current;
    // `current`'s answer; null while the slot is empty.
    static ISceneCamera* Current() { return current ? current() : nullptr; }
};

}  // namespace BF
