/*
 * Advances a sprite index by frame time and shows the sprite it lands on; enabling only rewinds,
 * while Play rewinds and steps at once.
 */
#include "anim/SpritesPlay.h"

#include "anim/FrameLoop.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "runtime/Registry.h"

namespace BF {

void SpritesPlay::OnEnable() {
    frameIndex = -1;
    mDelta = 0.0f;
}

void SpritesPlay::Update() {
    Step(engine::Time::deltaTime());
}

void SpritesPlay::Play() {
    frameIndex = -1;
    mDelta = 0.0f;
    Step(engine::Time::deltaTime());
}

void SpritesPlay::Step(float frameTime) {
    engine::Image* shown = image.get();
    if (sprites.Count() == 0 || !(delay > 0.0f)) return;
    // The interval is a product, so a larger speed is slower: delay 0.1 with speed 2 gives 0.2
    // seconds per sprite. Without an image the index still advances.
    const int32_t kept = frameloop::Step(frameIndex, mDelta, delay * speed, frameTime, sprites.Count());
    if (frameIndex != kept && shown) shown->SetSprite(sprites[size_t(frameIndex)].get());
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpritesPlay) {
    using namespace BF;
    engine::ComponentClass<SpritesPlay>(m, "BF.SpritesPlay")
        .Base<engine::Behaviour>()
        .Field("image", &SpritesPlay::image)
        .Field("delay", &SpritesPlay::delay)
        .Field("speed", &SpritesPlay::speed)
        .Field("sprites", &SpritesPlay::sprites)
        .Method("Play", &SpritesPlay::Play);
}
