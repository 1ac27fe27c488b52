#include "core/util/AutoSpriteRendererSlot.h"

#include <exception>
#include <utility>

#include "core/log/Log.h"
#include "engine/render/Renderer.h"

namespace BF {

namespace {
struct State {
    AutoSpriteRendererSlot::SetFn set;
    bool reported = false;  // the empty slot was logged
};
State& S() {
    static State s;
    return s;
}

// Runs the caller's end callback as a load's end would: inside a catch-all.
void End(const AutoSpriteRendererSlot::OnEnd& onEnd, engine::SpriteRenderer* renderer, engine::Sprite* sprite) {
    if (!onEnd) return;
    try {
        onEnd(renderer, sprite);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}
}  // namespace

AutoSpriteRendererSlot::SetFn AutoSpriteRendererSlot::Install(SetFn fn) {
    S().reported = false;
    return std::exchange(S().set, std::move(fn));
}

void AutoSpriteRendererSlot::Set(engine::SpriteRenderer* renderer, const std::string& name, OnEnd onEnd) {
    State& s = S();
    if (!s.set) {
        if (!s.reported) {
            s.reported = true;
            Log::Error("AutoSpriteRenderer: no sprite loader, \"{0}\" not loaded", name);
        }
        End(onEnd, engine::IsAlive(renderer) ? renderer : nullptr, nullptr);
        return;
    }
    // A copy: the load may replace the slot while it runs.
    SetFn set = s.set;
    set(renderer, name, std::move(onEnd));
}

void AutoSpriteRendererSlot::Set(engine::SpriteRenderer* renderer, const std::string& name) {
    Set(renderer, name, [](engine::SpriteRenderer* r, engine::Sprite* sprite) {
        if (engine::IsAlive(r)) r->sprite(sprite);
    });
}

}  // namespace BF
