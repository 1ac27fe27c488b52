#include "engine/render/Sprite.h"

#include <memory>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/SpriteAtlas.h"

namespace engine {

namespace {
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
    if (rect.width < 0 || rect.height < 0 || rect.x < 0 || rect.y < 0 ||
        rect.x + rect.width > static_cast<float>(texture->width()) ||
        rect.y + rect.height > static_cast<float>(texture->height())) {
        ReportError("Sprite.Create: the rectangle ({0}, {1}, {2}, {3}) is outside the {4} x {5} texture '{6}'", rect.x,
                    rect.y, rect.width, rect.height, texture->width(), texture->height(), texture->name());
        return nullptr;
    }
    if (!(pixelsPerUnit > 0)) {
        ReportError("Sprite.Create: pixels per unit must be above 0, not {0}", pixelsPerUnit);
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
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    Sprite* made = AdoptSprite(std::move(s));
    if (!made->atlasTag_.empty()) SpriteAtlasManager::Track(made);
    return made;
}

Bounds Sprite::bounds() const noexcept {
    Vector2 size(rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_);
    Vector2 centre((0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y);
    return Bounds(Vector3(centre.x, centre.y, 0), Vector3(size.x, size.y, 0));
}

void Sprite::Bind(Texture2D* texture, Rect textureRect) {
    texture_ = texture;
    textureRect_ = textureRect;
}

}  // namespace engine
