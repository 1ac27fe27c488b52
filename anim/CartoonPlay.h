#pragma once
// Frame players on UI images:
// - CartoonPlay loops the cartoon named by AnimName (looked up by the rich
//   text's cartoon lookup at Play), one frame per delay x speed seconds.
// - CartoonFrame shows the last frame of a cartoon as a still.
// An empty frame slot leaves the image as it is. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "anim/Cartoon.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/ui/canvas/Image.h"

namespace BF {

// The cartoon for `name` from the installed provider, else from the cartoon
// table's slot; null when there is none.
std::shared_ptr<Cartoon> GetCartoon(const std::string& name);

class CartoonPlay final : public CustomMonoUpdate {
public:
    engine::Handle<engine::Image> image;
    float delay = 0.1f;
    float speed = 1.0f;
    int32_t frameIndex = -1;
    float mDelta = 0.0f;
    std::string animName;
    std::shared_ptr<Cartoon> cartoon;

    const std::string& AnimName() const { return animName; }
    void AnimName(std::string name) { animName = std::move(name); }
    // Looks the cartoon up again and restarts (frame 0, or later when the
    // frame's time already covers whole steps, shows at once).
    void Play();
    // One step of `frameTime` seconds.
    void Step(float frameTime);

protected:
    void OnEnable() override;
    void CustomUpdate() override;
};

class CartoonFrame final : public engine::Behaviour {
public:
    engine::Handle<engine::Image> image;
    std::string animName;

    const std::string& AnimName() const { return animName; }
    void AnimName(std::string name) { animName = std::move(name); }
    void Play();
};

}  // namespace BF
