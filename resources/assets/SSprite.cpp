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

void SSprite::AddRef() {
    ++refCount;
    if (asset) asset->AddRef();
}

void SSprite::SubRef() {
    --refCount;
    if (asset) asset->SubRef();
}

engine::Sprite* SSprite::Get() const {
    if (!asset || !asset->isDone()) return nullptr;
    return dynamic_cast<engine::Sprite*>(asset->asset());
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
    if (asset) asset->SubRef();
    asset = nullptr;
}

}  // namespace BF
