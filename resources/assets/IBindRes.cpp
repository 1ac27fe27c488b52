/*
 * Keeps count of the asset references one binding has taken, so that they can be given back one by
 * one or all together. LoadAsset and GetAddRef raise the path's count in `assets` and note its
 * request in `handles_`; the two Release forms check that request against the asset manager's
 * before they call SubRef. Load callbacks reach the binding through the shared `self_`, which
 * tells them whether it still exists and whether it was released since they began.
 */
#include "resources/assets/IBindRes.h"

#include "core/log/LOG.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Texture.h"
#include "resources/assets/AssetFrames.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IntGroup.h"

namespace BF {

ResLoad::ResLoad() : self_(std::make_shared<Self>(Self{this})) {}

// Callbacks of loads under way hold their own share of `self_`, so it outlives the binding; the
// null owner makes them skip LoadEnded.
ResLoad::~ResLoad() { self_->owner = nullptr; }

IAsset* ResLoad::Get(const std::string& assetPath) const { return AssetManager::GetRequest(assetPath); }

engine::Object* ResLoad::GetAsset(const std::string& assetPath) const {
    IAsset* r = Get(assetPath);
    return r ? r->asset() : nullptr;
}

IAsset* ResLoad::LoadAsset(const std::string& assetPath, const rt::Type* type, AssetEnd onEnd) {
    // Raised before the call, so a callback run inside LoadType would find its own load counted.
    ++loadingCount;
    std::shared_ptr<Self> self = self_;
    const uint32_t generation = self_->generation;
    // A failing onEnd goes on to the asset manager's callback loop, which
    // logs it; that load then does not lower the count.
    IAsset* handle = AssetManager::LoadType(assetPath, type, [self, generation, onEnd](IAsset* h) {
        // onEnd comes first: a load it starts takes the count from 1 to 2, and LoadEnded then
        // leaves 1, so the all-loaded callback waits for it too. The owner is tested only
        // afterwards because onEnd may destroy or release the binding.
        if (onEnd) onEnd(h);
        if (self->owner && self->generation == generation) self->owner->LoadEnded();
    });
    ++assets[assetPath];
    handles_[assetPath] = handle;
    return handle;
}

void ResLoad::LoadEnded() {
    if (--loadingCount != 0 || !onLoadAllEnd_) return;
    // Moved to a local and cleared before the call, so the callback may register a successor or
    // destroy the binding.
    std::function<void()> callback = std::move(onLoadAllEnd_);
    onLoadAllEnd_ = nullptr;
    callback();
}

IAsset* ResLoad::LoadAssetByGroup(const std::string& group, const std::string& file, const rt::Type* type,
                                  AssetEnd onEnd) {
    std::string key;
    if (IntGroup::tryGetValue(group, file, key)) return LoadAsset(key, type, std::move(onEnd));
    LOG::Error("group:{0} asset:{1} not find!", group, file);
    // A miss never reaches LoadAsset: loadingCount stays as it is, and the all-loaded callback
    // does not wait for this onEnd.
    if (onEnd) assetframes::Next([onEnd] { onEnd(nullptr); }, "LoadAssetByGroup");
    return nullptr;
}

IAsset* ResLoad::LoadAssetByGroup(const std::string& file, const rt::Type* type, AssetEnd onEnd) {
    return LoadAssetByGroup(IntGroup::Bale, file, type, std::move(onEnd));
}

// The reference is counted under the full asset path the group lookup gives, so Release needs that
// path and not `filename`.
void ResLoad::LoadTexture(const std::string& filename, TextureEnd onEnd) {
    LoadAssetByGroup(IntGroup::Bale, filename, rt::TypeOf<engine::Texture2D>(), [onEnd](IAsset* h) {
        if (onEnd) onEnd(h ? dynamic_cast<engine::Texture2D*>(h->asset()) : nullptr);
    });
}

void ResLoad::Release(const std::string& assetPath) {
    auto it = assets.find(assetPath);
    if (it == assets.end()) {
        LOG::Error("Release assetPath:{0} not find!", assetPath);
        return;
    }
    IAsset* r = Held(assetPath);
    if (!r) {
        LOG::Error("assetPath:{0} not find!", assetPath);
        return;
    }
    r->SubRef();
    // After two loads of a path the first Release leaves a count of 1 and keeps both entries; the
    // second erases them.
    if (--it->second <= 0) {
        assets.erase(it);
        handles_.erase(assetPath);
    }
}

void ResLoad::Release() {
    // Taken out first: a SubRef may run code that uses the binding again.
    std::unordered_map<std::string, int32_t> held = std::move(assets);
    assets.clear();
    std::unordered_map<std::string, IAsset*> handles = std::move(handles_);
    handles_.clear();
    loadingCount = 0;
    onLoadAllEnd_ = nullptr;
    // Without this, a load from before the release would lower the count of later ones: with one
    // new load running, the old end would take 1 to 0 and report all loaded too early.
    ++self_->generation;
    for (auto& [path, count] : held) {
        auto h = handles.find(path);
        IAsset* r = AssetManager::GetRequest(path);
        // Held cannot be used here, since `handles_` is already empty; the same comparison is made
        // against the local map.
        if (r && h != handles.end() && h->second == r) r->SubRef(count);
        else LOG::Error("Release {0} not find!", path);
    }
}

IAsset* ResLoad::GetAddRef(const std::string& assetPath) {
    IAsset* r = AssetManager::GetRequest(assetPath);
    if (!r) return nullptr;
    r->AddRef();
    ++assets[assetPath];
    handles_[assetPath] = r;
    return r;
}

// The stored pointer is only compared, never dereferenced, as its request may be gone.
IAsset* ResLoad::Held(const std::string& assetPath) const {
    IAsset* r = AssetManager::GetRequest(assetPath);
    auto h = handles_.find(assetPath);
    return r && h != handles_.end() && h->second == r ? r : nullptr;
}

// Callers naming the same object share one binding, so a Reset by one gives back the references of
// the others.
IBindRes* Factory::GetOrCreate(engine::SceneObject* object) {
    if (!engine::IsAlive(object)) return nullptr;
    if (auto* c = object->GetComponent<ResLoadComponent>()) return c;
    return object->AddComponent<ResLoadComponent>();
}

std::unique_ptr<CustomResLoad> Factory::CreateCustom() { return std::make_unique<CustomResLoad>(); }

}  // namespace BF
