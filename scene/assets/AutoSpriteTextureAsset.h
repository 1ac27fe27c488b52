#pragma once
// The building picture of a template for a UI image: the template's
// SceneBuilding shows a SpriteTextureAsset (its sprite and stored size) or a
// plain sprite (its rectangle's size). A short name is looked up in the
// "Bale" group; an unknown one is logged and binds nothing.
#include <functional>
#include <string>

#include "engine/content/Template.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/AutoRelease.h"

namespace BF {

class AutoSpriteTextureAsset : public AutoRelease<engine::Image, engine::Template> {
public:
    using TextureEnd =
        std::function<void(engine::Image* image, engine::Sprite* sprite, int width, int height)>;

    // Assigns the sprite on arrival; with isSetSize the image becomes
    // (2 × width / p, 2 × height / p), p its pixels per unit; then onEnd.
    static void Set(engine::Image* image, const std::string& name, bool isSetSize,
                    std::function<void()> onEnd);
    // onend gets the picture and does the assignment itself.
    static void Set(engine::Image* image, const std::string& name, TextureEnd onend);
};

}  // namespace BF
