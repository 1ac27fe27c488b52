#pragma once
// The component of an update driver's own object: calls `lateUpdate` in each
// late frame of the engine (registered as "zel.Animator.Update").
#include <functional>

#include "engine/objects/Component.h"

namespace zel::Animator {

class UpdateComponent final : public engine::Behaviour {
public:
    std::function<void()> lateUpdate;

protected:
    void LateUpdate() override {
        if (lateUpdate) lateUpdate();
    }
};

}  // namespace zel::Animator
