#pragma once
// Passes a camera's before-render and after-render moments to two actions
// (either may be none). Sits on the camera's object. Main thread only.
#include <functional>

#include "engine/objects/Component.h"

namespace BF {

class CameraEvent : public engine::Behaviour {
public:
    std::function<void()> onPostRender;
    std::function<void()> onPreRender;

    const engine::MessageTable* messageTable() const override;

private:
    void OnPreRender() {
        if (onPreRender) onPreRender();
    }
    void OnPostRender() {
        if (onPostRender) onPostRender();
    }
};

}  // namespace BF
