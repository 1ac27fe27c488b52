#pragma once
// What an inspector can learn of a UI graphic's pictures: the texture it
// draws and, for an image, the sprite assigned to it. UI graphics implement
// this beside being components, so a scene object's graphic is found with
// GetComponent<IGraphicTexture>().
//
// Also the graphics format of a texture: the pixel layout its buffers have
// (textures here keep RGBA8 whatever their tag, render textures by format).
#include <cstdint>
#include <string_view>

namespace engine {

class Sprite;
class Texture;

class IGraphicTexture {
public:
    virtual ~IGraphicTexture() = default;
    // The texture drawn (the sprite's, the material's or a default white one); null when none.
    virtual Texture* mainTexture() const = 0;
    // Whether the graphic is an image, which shows a sprite.
    virtual bool isImage() const { return false; }
    // The sprite assigned to an image; null when none or not an image.
    virtual Sprite* assignedSprite() const { return nullptr; }
};

enum class GraphicsFormat : int32_t {
    None = 0,
    R8G8B8A8_UNorm = 1,
    R5G6B5_UNormPack16 = 2,
    R16G16B16A16_SFloat = 3,
    B10G11R11_UFloatPack32 = 4,
};

// The format of a live texture; None for null.
GraphicsFormat GraphicsFormatOf(const Texture* texture) noexcept;
// Its name as written in the enumeration ("R8G8B8A8_UNorm").
std::string_view GraphicsFormatName(GraphicsFormat format) noexcept;

}  // namespace engine
