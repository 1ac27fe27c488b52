/*
 * Turns a template name into a sprite with a width and height and hands them to a callback or
 * straight to an image. The sizing overload of Set wraps the callback overload, which resolves the
 * path and leaves the loading to AutoRelease. When the template arrives, Picture extracts the
 * sprite and size, and the caller's callback then runs with them.
 */
#include "scene/assets/AutoSpriteTextureAsset.h"

#include <cmath>
#include <exception>

#include "core/log/LOG.h"
#include "core/util/UtilityTexture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/SpriteTextureAsset.h"
#include "resources/assets/IntGroup.h"
#include "scene/SceneBuilding.h"

namespace BF {

namespace {
// The picture of a building template: a SpriteTextureAsset, a sprite or
// nothing. The template is read through a copy made under an inactive
// holder (so none of its components wakes) and destroyed at once; the
// picture is an asset the copy only refers to.
void Picture(engine::Template* tpl, engine::Sprite*& sprite, int& width, int& height) {
    // Defaults for a dead template, a missing SceneBuilding or a picture of another type: a null
    // sprite and a size of 1 by 1.
    sprite = nullptr;
    width = height = 1;
    if (!engine::IsAlive(tpl)) return;
    engine::SceneObject* holder = engine::SceneObject::Create("TextureAssetRead");
    holder->SetActive(false);
    engine::SceneObject* copy = engine::Instantiate(tpl, holder->transform());
    auto* building = copy ? copy->GetComponent<SceneBuilding>() : nullptr;
    engine::Object* shown = building ? building->spriteTextureAsset.get() : nullptr;
    // The picture pointer must be read before this, since the copy and its components go with
    // their holder.
    engine::Object::DestroyImmediate(holder);
    if (auto* sta = dynamic_cast<SpriteTextureAsset*>(shown)) {
        sprite = sta->sprite();
        width = sta->width;
        height = sta->height;
    } else if (auto* s = dynamic_cast<engine::Sprite*>(shown)) {
        sprite = s;
        width = int(s->rect().width);
        height = int(s->rect().height);
    }
}
}  // namespace

void AutoSpriteTextureAsset::Set(engine::Image* image, const std::string& name, TextureEnd onend) {
    // Only an image without a sprite gets the placeholder, so one already showing a picture keeps
    // it until the new one arrives.
    if (engine::IsAlive(image) && !image->GetSprite()) image->SetSprite(Utility::GetEmptySprite());
    std::string path = name;
    // A name starting with "Assets/" is used as the path itself; on a failed lookup onend is not
    // called.
    if (!path.starts_with("Assets/") && !IntGroup::tryGetValue(IntGroup::Bale, name, path)) {
        LOG::Error(name + " not find!");
        return;
    }
    AutoRelease::Set<AutoSpriteTextureAsset>(image, path, [onend](engine::Image* img, engine::Template* tpl) {
        if (!onend) return;
        engine::Sprite* sprite = nullptr;
        int w = 1, h = 1;
        Picture(tpl, sprite, w, h);
        onend(img, sprite, w, h);
    });
}

void AutoSpriteTextureAsset::Set(engine::Image* image, const std::string& name, bool isSetSize,
                                 std::function<void()> onEnd) {
    Set(image, name, [isSetSize, onEnd](engine::Image* img, engine::Sprite* sprite, int width, int height) {
        if (engine::IsAlive(img)) {
            img->SetSprite(sprite);
            if (isSetSize && img->GetSprite()) {
                const float p = img->pixelsPerUnit();
                // Written as a negation so that NaN is rejected too, along with zero, negative and
                // infinite values, before the division.
                if (!(p > 0) || !std::isfinite(p)) {
                    LOG::Error("AutoSpriteTextureAsset {0}: pixels per unit {1}, no size set", img->name(),
                               p);
                } else if (engine::RectTransform* rt = img->rectTransform()) {
                    // With both anchors at one point, sizeDelta is the size itself: 40 by 20 at p
                    // = 100 gives 0.8 by 0.4.
                    rt->anchorMax = rt->anchorMin();
                    rt->sizeDelta = engine::Vector2(2.f * float(width) / p, 2.f * float(height) / p);
                    img->SetAllDirty();
                }
            }
        }
        // Runs even when the image has died or its size was rejected.
        if (onEnd) onEnd();
    });
}

}  // namespace BF
