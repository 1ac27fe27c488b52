#pragma once
// Loops its own sprite array on a UI image, one sprite per delay x speed
// seconds, on the engine's per-frame call. Main thread only.
#include <cstdint>

#include "engine/objects/Component.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Collections.h"

namespace BF {

class SpritesPlay final : public engine::Behaviour {
public:
    engine::Handle<engine::Image> image;
    float delay = 0.1f;
    float speed = 1.0f;
    int32_t frameIndex = -1;
    float mDelta = 0.0f;
    rt::ArrayOf<engine::Handle<engine::Sprite>> sprites;

    void Play();
    void Step(float frameTime);

protected:
    void OnEnable() override;
    void Update() override;
};

}  // namespace BF
