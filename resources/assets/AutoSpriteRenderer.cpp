/*
 * Loads a sprite for a sprite renderer, choosing the loader from the form of the name and leaving
 * the binding to AutoRelease. The callback form of Set does the work; the plain form and SetAsync
 * pass it callbacks that assign the sprite if the renderer is still alive. Install hands the
 * callback form to a slot.
 */
#include "resources/assets/AutoSpriteRenderer.h"

#include <memory>

#include "core/util/AutoSpriteRendererSlot.h"
#include "core/util/UtilityTexture.h"
#include "resources/assets/SpritesLoad.h"

namespace BF {

namespace {
bool IsWebAddress(const std::string& name) {
    return name.starts_with("http://") || name.starts_with("https://");
}

IAsset* LoadHttp(const std::string& path, AssetEnd end) {
    return AssetManager::LoadHttp(path, std::move(end));
}

void GiveEmpty(engine::SpriteRenderer* renderer) {
    // A sprite already on the renderer is not replaced by the empty one.
    if (engine::IsAlive(renderer) && !renderer->sprite()) renderer->sprite(Utility::GetEmptySprite());
}
}  // namespace

AutoSpriteRenderer::Loader AutoSpriteRenderer::GetLoadFun(std::string& name) {
    if (IsWebAddress(name)) return &LoadHttp;
    // The path found is written back through the reference, which is why Set passes a copy of its
    // const name.
    if (!name.starts_with("Assets/"))
        if (auto path = SpritesLoad::GetAssetPathByName(name)) name = *path;
    return &DefaultLoad;
}

void AutoSpriteRenderer::Set(engine::SpriteRenderer* renderer, const std::string& name, End onEnd) {
    GiveEmpty(renderer);
    std::string path = name;
    Loader load = GetLoadFun(path);
    AutoRelease::Set<AutoSpriteRenderer>(renderer, path, std::move(onEnd), std::move(load));
}

void AutoSpriteRenderer::Set(engine::SpriteRenderer* renderer, const std::string& name) {
    Set(renderer, name, [](engine::SpriteRenderer* r, engine::Sprite* s) {
        if (engine::IsAlive(r)) r->sprite(s);
    });
}

rt::Routine AutoSpriteRenderer::SetAsync(engine::SpriteRenderer* renderer, std::string name) {
    // Shared with the callback, which may run after this routine has been dropped.
    auto done = std::make_shared<bool>(false);
    engine::Handle<engine::SpriteRenderer> shown(renderer);
    Set(renderer, name, [done](engine::SpriteRenderer* r, engine::Sprite* s) {
        if (engine::IsAlive(r)) r->sprite(s);
        *done = true;
    });
    // A renderer destroyed before the sprite arrived ends the wait too.
    while (!*done && shown.get()) co_yield nullptr;
}

void AutoSpriteRenderer::Install() {
    AutoSpriteRendererSlot::Install(
        [](engine::SpriteRenderer* renderer, const std::string& name, AutoSpriteRendererSlot::OnEnd onEnd) {
            Set(renderer, name, std::move(onEnd));
        });
}

}  // namespace BF
