/*
 * Maps a texture to the graphics format of its pixels, and a format to its enumeration name.
 */
#include "engine/render/GraphicTexture.h"

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace engine {

GraphicsFormat GraphicsFormatOf(const Texture* texture) noexcept {
    // Must come before the dynamic_cast, which needs an object that still exists.
    if (!IsAlive(texture)) return GraphicsFormat::None;
    if (auto* rt = dynamic_cast<const RenderTexture*>(texture)) {
        switch (rt->format()) {
            case RenderTextureFormat::RGB565: return GraphicsFormat::R5G6B5_UNormPack16;
            case RenderTextureFormat::ARGBHalf:
            case RenderTextureFormat::DefaultHDR: return GraphicsFormat::R16G16B16A16_SFloat;
            case RenderTextureFormat::RGB111110Float: return GraphicsFormat::B10G11R11_UFloatPack32;
            // Formats without their own case report RGBA8, so one with another pixel layout needs
            // a case above.
            default: return GraphicsFormat::R8G8B8A8_UNorm;
        }
    }
    return GraphicsFormat::R8G8B8A8_UNorm;
}

std::string_view GraphicsFormatName(GraphicsFormat format) noexcept {
    switch (format) {
        case GraphicsFormat::None: return "None";
        case GraphicsFormat::R8G8B8A8_UNorm: return "R8G8B8A8_UNorm";
        case GraphicsFormat::R5G6B5_UNormPack16: return "R5G6B5_UNormPack16";
        case GraphicsFormat::R16G16B16A16_SFloat: return "R16G16B16A16_SFloat";
        case GraphicsFormat::B10G11R11_UFloatPack32: return "B10G11R11_UFloatPack32";
    }
    // Reached only by a value outside the enumeration, such as 9 cast to GraphicsFormat.
    return "None";
}

}  // namespace engine
