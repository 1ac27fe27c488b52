#pragma once
// A texture alpha mask stored as a data asset.
#include "engine/content/ScriptableObject.h"
#include "engine/math/Bounds.h"
#include "tilerender/TextureAlphaMask.h"

namespace BF {

class TextureAlphaAsset : public engine::ScriptableObject {
public:
    TextureAlphaMask alphaMask;

    void GetSize(int& width, int& height) const {
        width = alphaMask.width;
        height = alphaMask.height;
    }
    // Centred on the origin, 100 mask pixels to a world unit.
    engine::Bounds GetBounds() const {
        return engine::Bounds({0, 0, 0}, {alphaMask.width * 0.01f, alphaMask.height * 0.01f, 0.01f});
    }
};

}  // namespace BF
