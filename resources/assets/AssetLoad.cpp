/*
 * Turns prefab names into scene instances on top of counted asset requests. AssetResource holds
 * one request and instantiates from it, at once or when it finishes; CacheResource puts a store of
 * recycled instances in front of that. PreloadAsset keeps a set of requests loaded ahead, so that
 * Instantiate can answer without waiting. Before using a held request they check
 * AssetManager::IsLive, because a teardown retires requests that are still referenced here.
 */
#include "resources/assets/AssetLoad.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IntGroup.h"
#include "resources/assets/RALoad.h"

namespace BF {

namespace detail {
void LogAssetLoad(const std::string& text) { Log::Error(text); }
void DestroyInstance(engine::SceneObject* instance) {
    if (instance) engine::Object::Destroy(instance);
}
}  // namespace detail

namespace {
// Without a callback nothing is instantiated, as no one would receive the instance.
void CallInstantiate(const OnPrefab& onend, IAsset* handle) {
    if (onend) onend(handle ? handle->Instantiate() : nullptr);
}
}  // namespace

// ---------------------------------------------------------------------------
// AssetResource

IAsset* AssetResource::Held() {
    // A teardown's requests serve nothing: the entry loads again.
    if (asset && !AssetManager::IsLive(asset)) asset = nullptr;
    return asset;
}

// Asking also starts the load when no live request is held. If that yields no request, the answer
// is true, so a caller polling this does not wait forever.
bool AssetResource::isDone() {
    if (Held()) return asset->isDone();
    Preload();
    return asset ? asset->isDone() : true;
}

void AssetResource::Preload() {
    asset = RALoad::LoadType(url, RALoad::PrefabSuffix, RALoad::TemplateType(), [](IAsset*) {}, false);
}

void AssetResource::GetOrLoad(OnPrefab onend) {
    if (!Held()) {
        // The short name is looked up under its asset path.
        std::string path;
        IAsset* live = nullptr;
        if (IntGroup::tryGetValue(IntGroup::Bale, RALoad::WithSuffix(url, RALoad::PrefabSuffix), path))
            live = AssetManager::GetRequest(path);
        if (live) {
            // The request belongs to other holders too, so this entry takes its own count, which
            // Unload gives back.
            live->AddRef();
            asset = live;
        } else {
            asset = RALoad::LoadType(url, RALoad::PrefabSuffix, RALoad::TemplateType(),
                                     [onend](IAsset* h) { CallInstantiate(onend, h); }, false);
            // The callback passed to LoadType delivers the instance; going on to the code below
            // would deliver a second one.
            return;
        }
    }
    if (asset->isDone()) {
        CallInstantiate(onend, asset);
        return;
    }
    // Captures only onend and not this entry, so the callback does not depend on the entry's
    // lifetime.
    asset->AddEnd([onend](IAsset* h) { CallInstantiate(onend, h); });
}

void AssetResource::Recycle(engine::SceneObject* instance) { detail::DestroyInstance(instance); }

void AssetResource::Unload(bool isUnloadAsset) {
    // Held comes first so that a request retired by a teardown is forgotten without a SubRef.
    if (isUnloadAsset && Held()) {
        asset->SubRef();
        asset = nullptr;
    }
}

// ---------------------------------------------------------------------------
// CacheResource

void CacheResource::GetOrLoad(OnPrefab onend) {
    // Takes the instance recycled last. Handles whose object was destroyed in the meantime give
    // null and are dropped on the way.
    while (!caches.empty()) {
        engine::Handle<engine::SceneObject> h = caches.back();
        caches.pop_back();
        if (engine::SceneObject* instance = h.get()) {
            // Handed out as Recycle left it, inactive and without a parent, unlike a fresh
            // instance.
            if (onend) onend(instance);
            return;
        }
    }
    AssetResource::GetOrLoad(std::move(onend));
}

void CacheResource::Recycle(engine::SceneObject* instance) {
    if (!instance) return;
    // Without a live asset the instance is destroyed, not kept for reuse.
    if (!Held()) {
        detail::DestroyInstance(instance);
        return;
    }
    instance->SetActive(false);
    instance->transform()->SetParent(nullptr);
    caches.emplace_back(instance);
}

void CacheResource::Unload(bool isUnloadAsset) {
    // The stored instances go in either case; isUnloadAsset decides only about the asset, whose
    // count is given back after them.
    while (!caches.empty()) {
        detail::DestroyInstance(caches.back().get());
        caches.pop_back();
    }
    AssetResource::Unload(isUnloadAsset);
}

// ---------------------------------------------------------------------------
// PreloadAsset

void PreloadAsset::Preload(const std::string& file) {
    // A handle a teardown retired is loaded again.
    if (IAsset* const* found = assets.Find(file); found && *found && !AssetManager::IsLive(*found)) assets.Remove(file);
    // One request per name, however often it is preloaded, so ReleaseAll has one count to give
    // back for each.
    if (assets.Contains(file)) return;
    assets.Add(file, RALoad::LoadType(file, RALoad::PrefabSuffix, RALoad::TemplateType(), [](IAsset*) {}, false));
}

engine::SceneObject* PreloadAsset::Instantiate(const std::string& file) {
    IAsset* const* found = assets.Find(file);
    if (found && *found && !AssetManager::IsLive(*found)) {
        assets.Remove(file);  // retired by a teardown
        // Remove ended the entry this pointed to; null sends the call to the "not preload" error.
        found = nullptr;
    }
    if (!found) {
        Log::Error("PreloadAsset " + file + " not preload!");
        return nullptr;
    }
    if (!*found) {
        Log::Error("PreloadAsset " + file + " asset is null!");
        return nullptr;
    }
    // Never waits or starts a load: a request still running is an error here, and the caller gets
    // null.
    if (!(*found)->isDone()) {
        Log::Error("PreloadAsset " + file + " asset not load end!");
        return nullptr;
    }
    return (*found)->Instantiate();
}

void PreloadAsset::ReleaseAll() {
    assets.ForEach([](const std::string&, IAsset* h) {
        if (h) h->SubRef();
    });
    assets.Clear();
}

// ---------------------------------------------------------------------------

IAssetLoad& AssetHelp::ac() {
    // Built on first use and shared by all callers, as is the preload set below.
    static AssetLoad<CacheResource> cache;
    return cache;
}

IPreloadAsset& AssetHelp::preload() {
    static PreloadAsset set;
    return set;
}

}  // namespace BF
