#pragma once
// The pointer input the scene camera and its click layer read, through one
// small host that the application fills (the input system lies above the
// camera). Without a host the camera sees no input at all. Main thread only.
#include "engine/math/Vector.h"

namespace BF {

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
};

struct CameraInput {
    // The installed host, or null.
    static CameraHost* host() noexcept { return s_host; }
    static void host(CameraHost* value) noexcept { s_host = value; }

private:
    static inline CameraHost* s_host = nullptr;
};

}  // namespace BF
