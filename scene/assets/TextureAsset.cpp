/*
 * Binds a loaded texture to a renderer and connects the sprite loader to the UI tools. Set wraps
 * SetTexture, which resolves the name through GetAssetPath and leaves the loading to AutoRelease;
 * on arrival the renderer is updated before the caller's callback runs.
 */
#include "scene/assets/TextureAsset.h"

#include "core/uitools/UISeams.h"
#include "resources/assets/AssetFrames.h"
#include "resources/assets/IntGroup.h"
#include "scene/assets/AutoSpriteTextureAsset.h"

namespace BF {

bool TextureAsset::GetAssetPath(std::string& name) {
    // "house" becomes "house.png", while "house.jpg" stays. The suffix remains in name even when
    // the lookup fails.
    if (name.find('.') == std::string::npos) name += ".png";
    std::string path;
    if (!IntGroup::TryGetValue(IntGroup::Bale, name, path)) return false;
    name = path;
    return true;
}

void TextureAsset::SetTexture(TextureRenderer* renderer, const std::string& name,
                              std::function<void(engine::Texture*)> onEnd) {
    std::string path = name;
    if (!GetAssetPath(path)) {
        // Deferred so that the callback does not run inside the caller's own SetTexture call.
        assetframes::Next(
            [onEnd] {
                if (onEnd) onEnd(nullptr);
            },
            "TextureAsset callback");
        return;
    }
    AutoRelease::Set<TextureAsset>(renderer, path, [onEnd](TextureRenderer* r, engine::Texture* t) {
        // The renderer may have died during the load; onEnd still receives the texture.
        if (engine::IsAlive(r)) {
            r->texture = engine::Handle<engine::Texture>(t);
            r->Refresh();
        }
        if (onEnd) onEnd(t);
    });
}

void TextureAsset::Set(TextureRenderer* renderer, const std::string& name, std::function<void()> onEnd) {
    SetTexture(renderer, name, [onEnd](engine::Texture*) {
        if (onEnd) onEnd();
    });
}

void SceneAssetsInit::Install() {
    auto& slots = UIToolSlots::current();
    slots.TextureAssetSet = [](engine::Image* image, const std::string& path, bool isSetSize,
                               UIToolSlots::End onEnd) {
        AutoSpriteTextureAsset::Set(image, path, isSetSize, std::move(onEnd));
    };
    slots.TextureAssetSetWith = [](engine::Image* image, const std::string& path,
                                   UIToolSlots::TextureEnd onEnd) {
        AutoSpriteTextureAsset::Set(image, path, std::move(onEnd));
    };
}

// Clears just the two slots that Install fills.
void SceneAssetsInit::Uninstall() {
    auto& slots = UIToolSlots::current();
    slots.TextureAssetSet = nullptr;
    slots.TextureAssetSetWith = nullptr;
}

}  // namespace BF
