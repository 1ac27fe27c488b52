#pragma once
// Sprites: a rectangle of a texture with a pivot and a pixels-per-unit scale.
//
//   engine::Sprite* s = engine::Sprite::Create(texture, {0, 0, 64, 32}, {0.5f, 0.5f}, 100);
//
// A sprite packed into a late-bound sprite atlas (atlasTag() not empty) has
// no texture until an atlas of that tag is registered with the
// SpriteAtlasManager (SpriteAtlas.h); registering binds it to the atlas's
// texture and its place there.
#include <array>
#include <string>

#include "engine/math/Bounds.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite final : public Object {
public:
    // `rect` in pixels of the texture; `pivot` relative to the rectangle
    // (0, 0 lower left, 1, 1 upper right). Null (reported) for a destroyed
    // texture, a rectangle outside it, or a pixels-per-unit of 0 or less.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                          float pixelsPerUnit = 100.0f, std::string name = {});
    // A sprite waiting for the atlas `atlasTag`: size and pivot known, no texture yet.
    static Sprite* CreateLateBound(std::string name, std::string atlasTag, Vector2 size,
                                   Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);

    // The texture the sprite is drawn from (an atlas's once bound); null while unbound.
    Texture2D* texture() const noexcept { return texture_.get(); }
    // Its rectangle in pixels, as made (the size of the picture).
    Rect rect() const noexcept { return rect_; }
    // Where the picture lies in texture(): rect() for a plain sprite, the
    // atlas place once bound.
    Rect textureRect() const noexcept { return textureRect_; }
    // The pivot in pixels from the rectangle's lower left corner.
    Vector2 pivot() const noexcept { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    // The pivot relative to the rectangle.
    Vector2 normalizedPivot() const noexcept { return pivot_; }
    float pixelsPerUnit() const noexcept { return pixelsPerUnit_; }
    // The extent in world units around the pivot.
    Bounds bounds() const noexcept;

    // Nine-slice borders in pixels: (left, bottom, right, top); zero by default.
    Vector4 border() const noexcept { return border_; }
    // False (reported, borders kept) for negative borders or ones wider or
    // taller than the rectangle.
    bool SetBorder(Vector4 border);
    // The texture coordinates of textureRect(): (uMin, vMin, uMax, vMax);
    // (0, 0, 1, 1) while unbound.
    Vector4 outerUV() const noexcept;
    // The same inside the borders.
    Vector4 innerUV() const noexcept;
    // The four corners' coordinates: top left, top right, bottom left, bottom right.
    std::array<Vector2, 4> uv() const noexcept;

    // Transparent margins trimmed off the picture, in pixels: (left, bottom,
    // right, top); zero by default. Drawing rectangles are reduced by them
    // in proportion to the sprite's size.
    Vector4 padding() const noexcept { return padding_; }
    // False (reported, padding kept) for negative or not finite margins, or
    // ones wider or taller than the rectangle together.
    bool SetPadding(Vector4 padding);
    // The smallest size the nine-slice borders need: (left + right, bottom + top) pixels.
    Vector2 minimumSize() const noexcept { return {border_.x + border_.z, border_.y + border_.w}; }

    // The texture holding this sprite's alpha when its own texture carries
    // colour only (a split-alpha pair); none by default.
    Texture2D* alphaSplitTexture() const noexcept { return alphaTexture_.get(); }
    void alphaSplitTexture(Texture2D* texture) { alphaTexture_ = Handle<Texture2D>(texture); }

    // Late binding: the atlas tag ("" for none) and whether it is bound.
    const std::string& atlasTag() const noexcept { return atlasTag_; }
    bool packed() const noexcept { return !atlasTag_.empty(); }
    bool isBound() const noexcept { return texture_.get() != nullptr; }
    // Binds to a texture place (the atlas manager does this on Register).
    void Bind(Texture2D* texture, Rect textureRect);

private:
    Sprite(std::string name) : Object(std::move(name)) {}
    Handle<Texture2D> texture_;
    Rect rect_;
    Rect textureRect_;
    Vector2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100.0f;
    std::string atlasTag_;
    Vector4 border_;
    Vector4 padding_;
    Handle<Texture2D> alphaTexture_;
};

}  // namespace engine
