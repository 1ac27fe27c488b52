#pragma once
// A fog texture with rectangular holes: full fog (255) everywhere, each hole
// transparent inside (`alpha`) with borders that fade from the hole's edge
// inwards; where two bands meet the square-root merge makes corners foggier
// than either band. The texture has one alpha channel and is clamped; it is
// rebuilt in the late step after a hole was added and set on the mesh
// renderer's material under "_Alpha". Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace BF {

class CustomMiwu : public engine::Behaviour {
public:
    // Border widths in pixels.
    struct Soft {
        int32_t left = 0, right = 0, top = 0, bottom = 0;
    };

    static constexpr int32_t MaxSize = 8192;
    static constexpr const char* AlphaProperty = "_Alpha";

    int32_t width = 0, height = 0;
    Soft softEdge;
    // Holes in texture pixels, maxima exclusive; stored back clamped.
    std::vector<xRectInt> rects;
    engine::Handle<engine::Texture2D> miwuTexture;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    bool isRefresh = false;
    engine::Color32 alpha{0, 0, 0, 0};

    void AddRect(const xRectInt& rect);
    // Rebuilds the texture. Nothing without a mesh renderer; sizes of 0 or
    // less or over MaxSize, and negative borders, are refused (logged).
    void Refresh();
    // Draws one hole (already inside the texture) into the pixels, row-major
    // from the bottom with stride `width`. Bands wider than the hole stay
    // inside it.
    void SetSoftRect(const xRectInt& rect, std::span<engine::Color32> pixels) const;
    // Merges a band value into an alpha: 255 takes v; otherwise the
    // square root of the sum of squares, at most 255, in float32.
    static void Alpha(uint8_t& a, int32_t v);

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    template <class Pixel>
    void Draw(const xRectInt& rect, std::span<Pixel> pixels) const;
    // The alpha plane of the last rebuild, kept for the next.
    std::vector<uint8_t> plane_;
};

}  // namespace BF
