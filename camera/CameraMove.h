#pragma once
// The scene camera's smoothing mover: jumps or eases a transform's x and y
// towards a goal, keeping z at zValue. Stepped by the camera's late step.
#include "camera/ICameraTarget.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {
class Transform;
}

namespace BF {

class CameraMove {
public:
    static constexpr float maxMoveDistance = 0.01f;
    static constexpr float maxDeltaTime = 1.f / 30.f;
    static inline float threshold = 0.01f;

    MoveMode model = MoveMode::Smooth;
    float speed = 0.3f;
    engine::Handle<engine::Transform> transform;
    engine::Vector2 currentPosition;
    bool isDone = true;
    float zValue = -900;

    void SetPosition(engine::Vector2 position);
    void SetNow(engine::Vector2 position);
    // One step by the frame time; true while it moved.
    bool LateUpdate(float deltaTime);
};

}  // namespace BF
