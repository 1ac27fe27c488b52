#pragma once
// Sprites loaded by name for sprite renderers, reached from below the
// resources subsystem: its sprite loader fills the slot when it starts
// (showing the shared empty sprite while a renderer has none, binding the
// load to the renderer). While the slot is empty every load ends at once
// without a sprite, and the first such load is logged. Main thread only.
#include <functional>
#include <string>

namespace engine {
class Sprite;
class SpriteRenderer;
}  // namespace engine

namespace BF {

class AutoSpriteRendererSlot {
public:
    // Told the renderer (null once it has gone) and the loaded sprite (null
    // when the load failed).
    using OnEnd = std::function<void(engine::SpriteRenderer* renderer, engine::Sprite* sprite)>;
    // Starts the load of `name` for `renderer`; calls onEnd when it ends.
    using SetFn = std::function<void(engine::SpriteRenderer* renderer, const std::string& name, OnEnd onEnd)>;

    // Replaces the slot; returns the one set before.
    static SetFn Install(SetFn fn);

    // The load; onEnd is not called when empty. An exception of onEnd is
    // logged.
    static void Set(engine::SpriteRenderer* renderer, const std::string& name, OnEnd onEnd);
    // The same, setting the loaded sprite on the renderer while it lives.
    static void Set(engine::SpriteRenderer* renderer, const std::string& name);
};

}  // namespace BF
