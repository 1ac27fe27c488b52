#pragma once
// Billboard: each frame turns its object to the camera's world rotation
// times the rotation of the Euler angles Normal.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Camera.h"

namespace BF {

class Billboard : public engine::Behaviour {
public:
    engine::Handle<engine::Camera> m_Camera;
    engine::Vector3 Normal;  // degrees
    engine::Quaternion direction = engine::Quaternion::identity();

protected:
    void Update() override;
};

}  // namespace BF
