#pragma once
// Template caches over the asset manager, for the hot-update code:
//   AssetLoad<T>   entries by short name (T: AssetResource or CacheResource)
//   CacheResource  an entry that recycles the instances given back to it
//   PreloadAsset   handles loaded ahead, instantiated once done
//   AssetHelp      the process-wide cache (ac) and preload set (preload)
// Each instance made by Instantiate holds its own reference on the template
// until destroyed; an entry's own reference keeps the template loaded
// between uses. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Object.h"
#include "resources/assets/IAsset.h"
#include "resources/packs/OrderedMap.h"

namespace BF {

using OnPrefab = std::function<void(engine::SceneObject*)>;

class IAssetLoad {
public:
    virtual ~IAssetLoad() = default;
    virtual bool isDone() = 0;
    virtual void Preload(const std::string& file) = 0;
    virtual void LoadPrefab(const std::string& name, OnPrefab onend) = 0;
    virtual void ReleaseCache() = 0;
    virtual void ReleaseAll() = 0;
    virtual void Recycle(const std::string& name, engine::SceneObject* instance) = 0;
};

class IResource {
public:
    virtual ~IResource() = default;
    virtual bool isDone() = 0;
    virtual void Init(const std::string& file) = 0;
    virtual void GetOrLoad(OnPrefab onend) = 0;
    virtual void Recycle(engine::SceneObject* instance) = 0;
    virtual void Unload(bool isUnloadAsset) = 0;
};

class AssetResource : public IResource {
public:
    std::string url;
    IAsset* asset = nullptr;  // holds one reference

    // With a handle its isDone; without one the load begins now.
    bool isDone() override;
    void Init(const std::string& file) override { url = file; }
    void GetOrLoad(OnPrefab onend) override;
    void Recycle(engine::SceneObject* instance) override;
    void Unload(bool isUnloadAsset) override;
    void Preload();

protected:
    // The handle, dropped first when a teardown of the asset manager retired it.
    IAsset* Held();
};

class CacheResource : public AssetResource {
public:
    std::vector<engine::Handle<engine::SceneObject>> caches;  // inactive, without parent

    void GetOrLoad(OnPrefab onend) override;
    void Recycle(engine::SceneObject* instance) override;
    void Unload(bool isUnloadAsset) override;
};

template <class T>
class AssetLoad : public IAssetLoad {
public:
    OrderedMap<std::shared_ptr<T>> assets;

    bool isDone() override {
        bool done = true;
        for (const std::string& k : assets.Keys())
            if (auto* e = assets.Find(k); e && !(*e)->isDone()) done = false;
        return done;
    }
    void Preload(const std::string& file) override {
        if (assets.Contains(file)) return;
        auto e = std::make_shared<T>();
        assets.Add(file, e);
        e->Init(file);
    }
    void LoadPrefab(const std::string& name, OnPrefab onend) override;
    // The entry when it is done, else null with a log line.
    std::shared_ptr<T> Get(const std::string& name);
    void Recycle(const std::string& name, engine::SceneObject* instance) override;
    void ReleaseCache() override {
        for (const std::string& k : assets.Keys())
            if (auto* e = assets.Find(k)) (*e)->Unload(false);
    }
    void ReleaseAll() override {
        for (const std::string& k : assets.Keys())
            if (auto* e = assets.Find(k)) (*e)->Unload(true);
        assets.Clear();
    }
};

class IPreloadAsset {
public:
    virtual ~IPreloadAsset() = default;
    virtual void Preload(const std::string& file) = 0;
    virtual engine::SceneObject* Instantiate(const std::string& file) = 0;
    virtual void ReleaseAll() = 0;
};

class PreloadAsset : public IPreloadAsset {
public:
    OrderedMap<IAsset*> assets;  // each holds one reference, or is null

    void Preload(const std::string& file) override;
    // Null with "PreloadAsset <file> not preload!" / " asset is null!" / " asset not load end!".
    engine::SceneObject* Instantiate(const std::string& file) override;
    void ReleaseAll() override;
};

class AssetHelp {
public:
    static IAssetLoad& ac();
    static IPreloadAsset& preload();
};

namespace detail {
void LogAssetLoad(const std::string& text);
void DestroyInstance(engine::SceneObject* instance);
}  // namespace detail

template <class T>
void AssetLoad<T>::LoadPrefab(const std::string& name, OnPrefab onend) {
    if (name.empty()) {
        detail::LogAssetLoad("LoadPrefab is null!");
        if (onend) onend(nullptr);
        return;
    }
    std::shared_ptr<T> e;
    if (auto* found = assets.Find(name)) {
        e = *found;
    } else {
        e = std::make_shared<T>();
        assets.Add(name, e);
        e->Init(name);
    }
    e->GetOrLoad(std::move(onend));
}

template <class T>
std::shared_ptr<T> AssetLoad<T>::Get(const std::string& name) {
    auto* found = assets.Find(name);
    if (!found) {
        detail::LogAssetLoad("AssetCache.Get(" + name + " not find!)");
        return nullptr;
    }
    if (!(*found)->isDone()) {
        detail::LogAssetLoad("AssetCache.Get(" + name + " not done!)");
        return nullptr;
    }
    return *found;
}

template <class T>
void AssetLoad<T>::Recycle(const std::string& name, engine::SceneObject* instance) {
    if (auto* found = assets.Find(name)) (*found)->Recycle(instance);
    else detail::DestroyInstance(instance);
}

}  // namespace BF
