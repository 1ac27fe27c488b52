#pragma once
// A UI image that takes its sprite from the current language's atlas. When
// enabled while the default language is not in use (isDefault false) and
// assetPath is set, it clears assetPath (so this runs once per component),
// finds the atlas that holds that sprite and shows the atlas's sprite named
// by the file name of assetPath without extension: at once when the atlas is
// loaded, else when its load ends (then only if the component still exists
// and the asset is a sprite atlas; the load's reference is given back in
// every case). The atlas table and the loads are the resource layer's,
// reached through Slots, which ResourcesInit fills.
#include <functional>
#include <optional>
#include <string>

#include "engine/ui/canvas/Image.h"

namespace engine {
class SpriteAtlas;
}

namespace TQ {

class LanguageImage : public engine::Image {
public:
    // The sprite's asset path, set in the scene.
    std::string assetPath;
    // True at start-up; the hot code may clear it.
    static inline bool isDefault = true;

    struct Slots {
        // The asset path of the atlas that holds the sprite; none when not listed.
        std::function<std::optional<std::string>(const std::string& spritePath)> AtlasOf{};
        // The atlas when its load has ended with a sprite atlas; else null.
        std::function<engine::SpriteAtlas*(const std::string& atlasPath)> Loaded{};
        // Starts (or joins) the atlas's load; onEnd gets the loaded asset (or
        // null) on a later frame, after which the load's reference is given back.
        std::function<void(const std::string& atlasPath, std::function<void(engine::Object* asset)> onEnd)> Load{};
    };
    // Replaces the slots; returns the slots set before.
    static Slots Install(Slots slots);

protected:
    void OnEnable() override;

private:
    static Slots& slots();
    void Apply(engine::SpriteAtlas* atlas, const std::string& spriteName);
};

}  // namespace TQ
