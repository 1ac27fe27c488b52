#pragma once
// A sprite on a sprite renderer, bound to the renderer's object: a web
// address ("http://", "https://") is fetched as given; a short name is looked
// up in the sprite-name table first (an unknown one is loaded as given).
#include <functional>
#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Routine.h"

namespace BF {

class AutoSpriteRenderer : public AutoRelease<engine::SpriteRenderer, engine::Sprite> {
public:
    using End = std::function<void(engine::SpriteRenderer* renderer, engine::Sprite* sprite)>;

    // Binds the named sprite; onEnd gets it (it does not set the sprite).
    static void Set(engine::SpriteRenderer* renderer, const std::string& name, End onEnd);
    // Binds the named sprite and sets it on the renderer when it arrives.
    static void Set(engine::SpriteRenderer* renderer, const std::string& name);
    // Set(renderer, name), then one frame at a time until the sprite was set.
    static rt::Routine SetAsync(engine::SpriteRenderer* renderer, std::string name);
    // The loader for `name`, which becomes the asset path to load.
    static Loader GetLoadFun(std::string& name);

    // Fills AutoSpriteRendererSlot with Set.
    static void Install();
};

}  // namespace BF
