#pragma once
// A binding of many asset references to one owner, so that they are given
// back when the owner goes away:
//   ResLoad           the counting core (a plain object)
//   CustomResLoad     a free-standing binding, released when disposed
//   ResLoadComponent  a binding living on a scene object, released when it is destroyed
//   Factory           makes either
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/objects/Component.h"
#include "resources/assets/IAsset.h"

namespace rt {
class Type;
}
namespace engine {
class Texture2D;
class SceneObject;
}  // namespace engine

namespace BF {

class IBindRes {
public:
    using TextureEnd = std::function<void(engine::Texture2D*)>;

    virtual ~IBindRes() = default;
    // Some load asked for through the binding has not ended.
    virtual bool isLoading() const = 0;
    // Called once when the loading count returns to zero, then cleared.
    virtual void onLoadAllEnd(std::function<void()> callback) = 0;
    // The live handle of the path; no reference taken.
    virtual IAsset* Get(const std::string& assetPath) const = 0;
    virtual engine::Object* GetAsset(const std::string& assetPath) const = 0;
    // `onEnd` is required; the returned handle's reference belongs to the binding.
    virtual IAsset* LoadAsset(const std::string& assetPath, const rt::Type* type, AssetEnd onEnd) = 0;
    // A member of the group; absent: "group:{0} asset:{1} not find!", onEnd(null)
    // on the next frame update, null returned.
    virtual IAsset* LoadAssetByGroup(const std::string& group, const std::string& file, const rt::Type* type,
                                     AssetEnd onEnd) = 0;
    // The same in the "Bale" group.
    virtual IAsset* LoadAssetByGroup(const std::string& file, const rt::Type* type, AssetEnd onEnd) = 0;
    // Gives back one reference taken through the binding.
    virtual void Release(const std::string& assetPath) = 0;
    // A "Bale" member as a texture; onEnd gets the texture or null.
    virtual void LoadTexture(const std::string& filename, TextureEnd onEnd) = 0;
    // Gives back every reference taken through the binding.
    virtual void Reset() = 0;
};

class ResLoad : public IBindRes {
public:
    ResLoad();
    ResLoad(const ResLoad&) = delete;
    ResLoad& operator=(const ResLoad&) = delete;
    // Gives nothing back: a plain ResLoad is released by its owner.
    ~ResLoad() override;

    bool isLoading() const override { return loadingCount > 0; }
    void onLoadAllEnd(std::function<void()> callback) override { onLoadAllEnd_ = std::move(callback); }
    IAsset* Get(const std::string& assetPath) const override;
    engine::Object* GetAsset(const std::string& assetPath) const override;
    IAsset* LoadAsset(const std::string& assetPath, const rt::Type* type, AssetEnd onEnd) override;
    IAsset* LoadAssetByGroup(const std::string& group, const std::string& file, const rt::Type* type,
                             AssetEnd onEnd) override;
    IAsset* LoadAssetByGroup(const std::string& file, const rt::Type* type, AssetEnd onEnd) override;
    void Release(const std::string& assetPath) override;
    void LoadTexture(const std::string& filename, TextureEnd onEnd) override;
    void Reset() override { Release(); }

    // Gives back every reference; the loading count goes to 0 and the
    // all-loaded callback is dropped. Loads still under way call their
    // callers back but no longer count.
    void Release();
    // The live handle with one more reference, counted in the binding; null when there is none.
    IAsset* GetAddRef(const std::string& assetPath);

    // References held per path.
    std::unordered_map<std::string, int32_t> assets;
    int32_t loadingCount = 0;

private:
    void LoadEnded();
    // The live request the binding holds for the path; null when the path's
    // request is gone or is another one (the first was dropped by a teardown).
    IAsset* Held(const std::string& assetPath) const;

    std::unordered_map<std::string, IAsset*> handles_;  // the request each held path was taken from

    std::function<void()> onLoadAllEnd_;
    // The end callbacks of loads find the binding through this; it is
    // cleared when the binding goes, and a release starts a new generation.
    struct Self {
        ResLoad* owner;
        uint32_t generation = 0;
    };
    std::shared_ptr<Self> self_;
};

// A free-standing binding; disposing it (or destroying it) gives everything back.
class CustomResLoad final : public ResLoad {
public:
    ~CustomResLoad() override { Dispose(); }
    void Dispose() { ResLoad::Release(); }
};

// A binding on a scene object, released when the object is destroyed.
class ResLoadComponent final : public engine::Behaviour, public IBindRes {
public:
    ResLoad resLoad;
    IBindRes* res() { return this; }

    bool isLoading() const override { return resLoad.isLoading(); }
    void onLoadAllEnd(std::function<void()> callback) override { resLoad.onLoadAllEnd(std::move(callback)); }
    IAsset* Get(const std::string& assetPath) const override { return resLoad.Get(assetPath); }
    engine::Object* GetAsset(const std::string& assetPath) const override { return resLoad.GetAsset(assetPath); }
    IAsset* LoadAsset(const std::string& assetPath, const rt::Type* type, AssetEnd onEnd) override {
        return resLoad.LoadAsset(assetPath, type, std::move(onEnd));
    }
    IAsset* LoadAssetByGroup(const std::string& group, const std::string& file, const rt::Type* type,
                             AssetEnd onEnd) override {
        return resLoad.LoadAssetByGroup(group, file, type, std::move(onEnd));
    }
    IAsset* LoadAssetByGroup(const std::string& file, const rt::Type* type, AssetEnd onEnd) override {
        return resLoad.LoadAssetByGroup(file, type, std::move(onEnd));
    }
    void Release(const std::string& assetPath) override { resLoad.Release(assetPath); }
    void LoadTexture(const std::string& filename, TextureEnd onEnd) override {
        resLoad.LoadTexture(filename, std::move(onEnd));
    }
    void Reset() override { resLoad.Reset(); }

protected:
    void OnDestroy() override { resLoad.Release(); }
};

class Factory {
public:
    // The object's ResLoadComponent, added when it has none; null for no object.
    static IBindRes* GetOrCreate(engine::SceneObject* object);
    static std::unique_ptr<CustomResLoad> CreateCustom();
};

}  // namespace BF
