#include "resources/assets/SSprite.h"

#include "core/log/LOG.h"
#include "engine/render/Sprite.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IAsset.h"

namespace BF {

std::shared_ptr<SSprite> SSprite::Create(const SpriteInfo& info) {
    auto s = std::make_shared<SSprite>(info);
    IAsset* request = AssetManager::GetRequest(info.assetPath);
    if (request && request->isDone()) {
        s->asset = request;
        request->AddRef();
    } else {
        // The end may come after the table let the sprite go.
        std::weak_ptr<SSprite> weak = s;
        s->asset = AssetManager::Load<engine::Sprite>(info.assetPath, [weak](IAsset*) {
            if (auto self = weak.lock()) self->LoadEnded();
        });
    }
    return s;
}

// Requests are pooled: after a teardown of the asset manager the handle may
// serve another path, and then it is no longer this sprite's.
IAsset* SSprite::Live() const { return asset && asset->assetPath() == info.assetPath ? asset : nullptr; }

void SSprite::AddRef() {
    ++refCount;
    if (IAsset* a = Live()) a->AddRef();
}

void SSprite::SubRef() {
    --refCount;
    if (IAsset* a = Live()) a->SubRef();
}

engine::Sprite* SSprite::Get() const {
    IAsset* a = Live();
    if (!a || !a->isDone()) return nullptr;
    return dynamic_cast<engine::Sprite*>(a->asset());
}

void SSprite::OnLoadEnd(LoadEnd callback) {
    if (!callback) return;
    if (!loadEnd) loadEnd = std::make_unique<std::vector<LoadEnd>>();
    loadEnd->push_back(std::move(callback));
}

void SSprite::LoadEnded() {
    std::unique_ptr<std::vector<LoadEnd>> queue = std::move(loadEnd);
    if (!queue) return;
    const std::shared_ptr<ZEL::ISprite> self = shared_from_this();
    for (auto& callback : *queue) {
        try {
            callback(self);
        } catch (const std::exception& e) {
            LOG::Exception(e);
        }
    }
    // The end has passed: callbacks queued from inside the walk are dropped too.
    loadEnd.reset();
}

void SSprite::Release() {
    if (IAsset* a = Live()) a->SubRef();
    asset = nullptr;
}

}  // namespace BF
