/*
 * Creates sprites and derives their texture coordinates and local bounds. A sprite is made either
 * with its texture or late-bound, with only a size and an atlas tag, and receives its texture
 * through Bind. Two rectangles keep this apart: rect_ gives the sprite's own size, which borders,
 * padding and bounds use, while textureRect_ says where its pixels lie in the texture.
 */
#include "engine/render/Sprite.h"

#include <cmath>
#include <memory>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/SpriteAtlas.h"

namespace engine {

namespace {
// Last step of both creators: the world takes ownership, and the returned pointer is the caller's
// view of the object, not something to delete.
Sprite* AdoptSprite(std::unique_ptr<Sprite> s) {
    s->SetRuntimeTypeGetter(&rt::TypeOf<Sprite>);
    return static_cast<Sprite*>(detail::World::Get().AdoptObject(std::move(s)));
}
}  // namespace

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::string name) {
    if (!engine::IsAlive(texture)) {
        ReportError("Sprite.Create: the texture is null or destroyed");
        return nullptr;
    }
    // Written as "inside" tests so that a NaN anywhere is outside too.
    const bool inside = rect.width >= 0 && rect.height >= 0 && rect.x >= 0 && rect.y >= 0 &&
                        rect.x + rect.width <= static_cast<float>(texture->width()) &&
                        rect.y + rect.height <= static_cast<float>(texture->height());
    if (!inside) {
        ReportError("Sprite.Create: the rectangle ({0}, {1}, {2}, {3}) is outside the {4} x {5} texture '{6}'", rect.x,
                    rect.y, rect.width, rect.height, texture->width(), texture->height(), texture->name());
        return nullptr;
    }
    // The negated comparison rejects NaN as well as zero and negatives, and isfinite rejects
    // infinity; bounds() divides by this value.
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) {
        ReportError("Sprite.Create: pixels per unit must be a finite number above 0, not {0}", pixelsPerUnit);
        return nullptr;
    }
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        ReportError("Sprite.Create: the pivot ({0}, {1}) is not a finite point", pivot.x, pivot.y);
        return nullptr;
    }
    std::unique_ptr<Sprite> s(new Sprite(name.empty() ? texture->name() : std::move(name)));
    s->texture_ = texture;
    s->rect_ = rect;
    s->textureRect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    return AdoptSprite(std::move(s));
}

Sprite* Sprite::CreateLateBound(std::string name, std::string atlasTag, Vector2 size, Vector2 pivot,
                                float pixelsPerUnit) {
    std::unique_ptr<Sprite> s(new Sprite(std::move(name)));
    s->atlasTag_ = std::move(atlasTag);
    s->rect_ = Rect(0, 0, size.x, size.y);
    s->textureRect_ = s->rect_;
    s->pivot_ = pivot;
    // Zero, negative and NaN values fall back to 100 here instead of being refused as in Create.
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    Sprite* made = AdoptSprite(std::move(s));
    // Tracked through the adopted pointer, since the unique_ptr is empty by now. Without a tag
    // there is no atlas to wait for.
    if (!made->atlasTag_.empty()) SpriteAtlasManager::Track(made);
    return made;
}

bool Sprite::SetBorder(Vector4 b) {
    // x and z share the width, y and w the height. On a width of 10, borders 4 and 6 just fit and
    // leave no middle; 4 and 7 are refused.
    if (!(b.x >= 0 && b.y >= 0 && b.z >= 0 && b.w >= 0) || b.x + b.z > rect_.width || b.y + b.w > rect_.height) {
        ReportError("Sprite '{0}': the borders ({1}, {2}, {3}, {4}) do not fit its {5} x {6} rectangle", name(), b.x, b.y,
                    b.z, b.w, rect_.width, rect_.height);
        return false;
    }
    border_ = b;
    return true;
}

bool Sprite::SetPadding(Vector4 p) {
    if (!(p.x >= 0 && p.y >= 0 && p.z >= 0 && p.w >= 0) || !(p.x + p.z <= rect_.width) ||
        !(p.y + p.w <= rect_.height)) {
        ReportError("Sprite '{0}': the padding ({1}, {2}, {3}, {4}) does not fit its {5} x {6} rectangle", name(), p.x,
                    p.y, p.z, p.w, rect_.width, rect_.height);
        return false;
    }
    padding_ = p;
    return true;
}

Vector4 Sprite::outerUV() const noexcept {
    Texture2D* t = texture_.get();
    // An unbound or empty texture gives the full unit square, which also avoids dividing by zero.
    if (!t || t->width() <= 0 || t->height() <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    // The result is min u, min v, max u, max v. For a 256 x 128 texture and a rectangle at (64,
    // 32) of 64 x 64 it is (0.25, 0.25, 0.5, 0.75).
    return {textureRect_.x / w, textureRect_.y / h, (textureRect_.x + textureRect_.width) / w,
            (textureRect_.y + textureRect_.height) / h};
}

Vector4 Sprite::innerUV() const noexcept {
    Vector4 o = outerUV();
    if (rect_.width <= 0 || rect_.height <= 0) return o;
    // Borders are in rect_ units, so this scale stays right when textureRect_ has another size.
    // With u from 0.25 to 0.5 over a width of 64, a left border of 16 moves u to 0.3125.
    float du = (o.z - o.x) / rect_.width, dv = (o.w - o.y) / rect_.height;
    return {o.x + border_.x * du, o.y + border_.y * dv, o.z - border_.z * du, o.w - border_.w * dv};
}

std::array<Vector2, 4> Sprite::uv() const noexcept {
    Vector4 o = outerUV();
    // Corner order: min u with max v, max u with max v, then the same two at min v. Anything that
    // pairs these with vertices must use the same order.
    return {Vector2(o.x, o.w), Vector2(o.z, o.w), Vector2(o.x, o.y), Vector2(o.z, o.y)};
}

Bounds Sprite::bounds() const noexcept {
    Vector2 size(rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_);
    // The pivot is a fraction of the rectangle and sits at the local origin. A 200 x 100 sprite at
    // 100 pixels per unit measures 2 x 1; pivot (0, 0) puts its centre at (1, 0.5).
    Vector2 centre((0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y);
    return Bounds(Vector3(centre.x, centre.y, 0), Vector3(size.x, size.y, 0));
}

// Leaves rect_ alone, so size, pivot, borders and bounds stay the same and only the texture
// coordinates change.
void Sprite::Bind(Texture2D* texture, Rect textureRect) {
    texture_ = texture;
    textureRect_ = textureRect;
}

}  // namespace engine
