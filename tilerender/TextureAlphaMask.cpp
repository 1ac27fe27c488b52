/*
 * Answers whether a pixel of a packed one-bit mask is transparent, and can draw the mask as a
 * picture. Texture coordinates are turned into a pixel by isAlpha0UV, checked against the size by
 * isAlpha0 and read by Bit, which also copes with a mask that is too short.
 */
#include "tilerender/TextureAlphaMask.h"

#include <cmath>
#include <vector>

#include "core/log/Log.h"
#include "engine/math/Color.h"
#include "engine/render/Texture.h"
#include "runtime/Registry.h"
#include "tilerender/TextureAlphaAsset.h"

namespace BF {

bool TextureAlphaMask::Bit(int index) const {
    // The index must not be negative; isAlpha0 sees to that. In a mask 10 wide, pixel (3, 2) has
    // index 23, so byte 2, bit 7.
    size_t byte = size_t(index) / 8;
    size_t have = mask ? mask.Count() : 0;
    if (byte >= have) {
        if (!reportedShort_) {
            reportedShort_ = true;
            Log::Error("TextureAlphaMask: {0} bytes hold fewer than the {1}x{2} pixels; the rest reads as transparent",
                       int(have), int(width), int(height));
        }
        return false;
    }
    return (mask.Span()[byte] >> (index % 8)) & 1;
}

bool TextureAlphaMask::isAlpha0UV(float u, float v) const {
    // With width 10, u = 0.35 gives column 3, while u = 1 gives 10, which is outside and reads as
    // transparent.
    float fx = std::trunc(float(width) * u), fy = std::trunc(float(height) * v);
    // Not-a-number and anything outside the mask read as transparent.
    if (!(fx >= 0 && fx < float(width) && fy >= 0 && fy < float(height))) return true;
    // Converted to int only after the range test, since casting NaN or a huge float is undefined.
    return isAlpha0(int(fx), int(fy));
}

bool TextureAlphaMask::isAlpha0(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return true;
    return !Bit(x + y * int(width));
}

engine::Texture2D* TextureAlphaMask::Create() const {
    engine::Texture2D* t = engine::Texture2D::Create(width, height, engine::TextureFormat::ARGB32);
    // Tested before the buffer is sized, because a negative side would become a huge size_t.
    if (!t) return nullptr;
    const engine::Color32 opaque(engine::Color(1, 0, 0, 0.5f));
    std::vector<engine::Color32> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!isAlpha0(x, y)) pixels[size_t(y) * size_t(width) + size_t(x)] = opaque;
    t->SetPixels32(pixels);
    t->Apply();
    return t;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTextureAlphaMask) {
    rt::Class<BF::TextureAlphaMask>(m, "BF.TextureAlphaMask")
        .Field("width", &BF::TextureAlphaMask::width)
        .Field("height", &BF::TextureAlphaMask::height)
        .Field("mask", &BF::TextureAlphaMask::mask);
    engine::DataAssetClass<BF::TextureAlphaAsset>(m, "BF.TextureAlphaAsset")
        .Base<engine::ScriptableObject>()
        .Field("alphaMask", &BF::TextureAlphaAsset::alphaMask);
}
