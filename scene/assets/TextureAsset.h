#pragma once
// A texture on a TextureRenderer, by a name of the "Bale" group (".png"
// appended when the name has no "."). An unknown name calls back on the next
// frame with nothing bound.
#include <functional>
#include <string>

#include "engine/render/Texture.h"
#include "resources/assets/AutoRelease.h"
#include "scene/TextureRenderer.h"

namespace BF {

class TextureAsset : public AutoRelease<TextureRenderer, engine::Texture> {
public:
    static void Set(TextureRenderer* renderer, const std::string& name,
                    std::function<void()> onEnd = nullptr);
    static void SetTexture(TextureRenderer* renderer, const std::string& name,
                           std::function<void(engine::Texture*)> onEnd = nullptr);
    // The asset path of `name` (logged when absent).
    static bool GetAssetPath(std::string& name);
};

// Fills the UI tools' texture-asset slots with AutoSpriteTextureAsset.
struct SceneAssetsInit {
    static void Install();
    static void Uninstall();
};

}  // namespace BF
