#pragma once
// Records which texture an object's UI graphic or sprite renderer shows,
// refreshed every late update, for inspection while the game runs. Fields of
// a source that is not there keep their previous values.
#include <cstdint>
#include <string>

#include "engine/objects/Component.h"
#include "engine/render/GraphicTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace BF {

class GraphicTextureInfo : public engine::Behaviour {
public:
    engine::Handle<engine::Texture> texture;
    // Only when `texture` is exactly a plain 2D texture.
    engine::TextureFormat format = engine::TextureFormat::RGBA32;
    engine::GraphicsFormat graphicsFormat = engine::GraphicsFormat::None;
    // Not written here; free for the inspector.
    std::string assetPath;
    std::string assetName;
    // The short class name of the texture ("Texture2D", "RenderTexture").
    std::string textureType;
    int32_t width = 0;
    int32_t height = 0;
    engine::Handle<engine::Sprite> sprite;
    int32_t spriteInstance = 0;

    // The refresh the late update runs.
    void Refresh();

protected:
    void LateUpdate() override { Refresh(); }
};

}  // namespace BF
