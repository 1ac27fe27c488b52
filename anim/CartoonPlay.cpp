/*
 * Shows cartoons on UI images, as a running loop or as a still of the last frame. Play looks the
 * cartoon up by name and rewinds; from then on CustomUpdate hands the frame's time to Step, which
 * swaps the sprite when the frame index moves. The loop's lookup happens only in Play, so a new
 * name alone changes nothing on screen.
 */
#include "anim/CartoonPlay.h"

#include "anim/FrameLoop.h"
#include "core/util/CartoonLoad.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "runtime/Registry.h"

namespace BF {

std::shared_ptr<Cartoon> GetCartoon(const std::string& name) {
    if (ZEL::Tools::s_get_cartoon) return ZEL::Tools::s_get_cartoon(name);
    return CartoonLoad::Get(name);
}

// The cartoon is kept, so a player enabled again starts its loop over without another Play.
void CartoonPlay::OnEnable() {
    CustomMonoUpdate::OnEnable();
    frameIndex = -1;
    mDelta = 0.0f;
}

void CartoonPlay::CustomUpdate() {
    Step(engine::Time::deltaTime());
}

void CartoonPlay::Play() {
    cartoon = GetCartoon(animName);
    frameIndex = -1;
    mDelta = 0.0f;
    Step(engine::Time::deltaTime());
}

void CartoonPlay::Step(float frameTime) {
    engine::Image* shown = image.get();
    // Written as !(delay > 0) so that a NaN delay stops here too. The pace comes from the player's
    // own fields, not from the frames' delays: a delay of 0.1 with a speed of 2 holds a frame for
    // 0.2 s, so a larger speed plays slower.
    if (!cartoon || cartoon->frames.empty() || !shown || !(delay > 0.0f)) return;
    const int32_t kept =
        frameloop::Step(frameIndex, mDelta, delay * speed, frameTime, cartoon->frames.size());
    if (frameIndex == kept) return;
    const Cartoon::Frame& f = cartoon->frames[size_t(frameIndex)];
    if (f.sprite) shown->SetSprite(f.sprite->Get());
}

void CartoonFrame::Play() {
    engine::Image* shown = image.get();
    if (!shown) return;
    std::shared_ptr<Cartoon> c = GetCartoon(animName);
    // back() on an empty list would be undefined, hence the check before it.
    if (!c || c->frames.empty()) return;
    if (const auto& s = c->frames.back().sprite) shown->SetSprite(s->Get());
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCartoonPlay) {
    using namespace BF;
    engine::ComponentClass<CartoonPlay>(m, "BF.CartoonPlay")
        .Base<engine::Behaviour>()
        .Field("image", &CartoonPlay::image)
        .Field("delay", &CartoonPlay::delay)
        .Field("speed", &CartoonPlay::speed)
        .Field("animName", &CartoonPlay::animName)
        .Method(
            "get_AnimName", +[](CartoonPlay& c) { return c.animName; })
        .Method(
            "set_AnimName", +[](CartoonPlay& c, std::string n) { c.AnimName(std::move(n)); })
        .Method("Play", &CartoonPlay::Play);
    engine::ComponentClass<CartoonFrame>(m, "BF.CartoonFrame")
        .Base<engine::Behaviour>()
        .Field("image", &CartoonFrame::image)
        .Field("animName", &CartoonFrame::animName)
        .Method(
            "get_AnimName", +[](CartoonFrame& c) { return c.animName; })
        .Method(
            "set_AnimName", +[](CartoonFrame& c, std::string n) { c.AnimName(std::move(n)); })
        .Method("Play", &CartoonFrame::Play);
}
