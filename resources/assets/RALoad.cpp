/*
 * Turns short names into asset paths through the "Bale" group and starts their loads. The named
 * forms pass through LoadType, which adds the suffix, looks up the path and calls the asset
 * manager. Most wrap the caller's callback in Releasing, so the load's reference lasts just as
 * long as that callback. Scenes and streams skip the group lookup.
 */
#include "resources/assets/RALoad.h"

#include "core/log/Log.h"
#include "engine/bundles/AssetKinds.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/content/Template.h"
#include "resources/assets/AssetFrames.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/Type.h"

namespace BF {

namespace {

std::string TypeName(AssetType type) { return type ? type->Name() : std::string("null"); }

// The caller's callback, then the load's reference dropped in every case.
AssetEnd Releasing(std::string name, const char* failure, std::function<void(IAsset*)> fun) {
    // `name` is held by value because the callback may run after the caller's string is gone;
    // `failure` is kept as a bare pointer and so has to be a literal or otherwise outlive the
    // load.
    return [name = std::move(name), failure, fun = std::move(fun)](IAsset* handle) {
        try {
            // An exception ends in the catch below and does not reach the asset manager, so the
            // SubRef that follows is always carried out.
            if (fun) fun(handle);
        } catch (...) {
            Log::Error(failure, name);
            Log::Exception(std::current_exception());
        }
        if (handle) handle->SubRef();
    };
}

}  // namespace

AssetType RALoad::TemplateType() { return rt::TypeOf<engine::Template>(); }
AssetType RALoad::TextureType() { return rt::TypeOf<engine::Texture2D>(); }
AssetType RALoad::MaterialType() { return rt::TypeOf<engine::Material>(); }
const std::string& RALoad::MaterialSuffix() {
    static const std::string suffix(engine::extensions::kMaterial);
    return suffix;
}

std::string RALoad::WithSuffix(const std::string& name, const std::string& suffix) {
    // A dot anywhere counts, even in a folder: "icon" with ".png" becomes "icon.png", while
    // "ui.v2/icon" stays as it is.
    return name.find('.') == std::string::npos ? name + suffix : name;
}

IAsset* RALoad::LoadType(const std::string& name, const std::string& suffix, AssetType type, AssetEnd fun,
                         bool silent) {
    if (name.empty()) {
        // `silent` changes only the wording here; an empty name is logged either way.
        Log::Error(silent ? "TryLoad<{0}> name is null!" : "Load<{0}> name is null!", TypeName(type));
        return nullptr;
    }
    const std::string file = WithSuffix(name, suffix);
    std::string path;
    // `fun` goes on unwrapped, so whoever calls LoadType, Load or TryLoad directly has to give the
    // load's reference back.
    if (IntGroup::tryGetValue(IntGroup::Bale, file, path)) return AssetManager::LoadType(path, type, std::move(fun));
    if (!silent) Log::Error("group:{0} asset:{1} not find!", IntGroup::Bale, file);
    if (fun) assetframes::Next([fun = std::move(fun)] { fun(nullptr); }, "RALoad callback");
    return nullptr;
}

void RALoad::InstantiatePrefab(const std::string& name, std::function<void(engine::SceneObject*)> fun) {
    LoadType(name, PrefabSuffix, TemplateType(),
             Releasing(name, "InstantiatePrefab:{0} error!",
                       [fun = std::move(fun)](IAsset* h) {
                           // The copy is made and handed over while the load's reference is still
                           // held; a failed load gives `fun` null.
                           if (fun) fun(h ? h->Instantiate() : nullptr);
                       }),
             false);
}

void RALoad::LoadPrefab(const std::string& name, AssetEnd fun) {
    LoadType(name, PrefabSuffix, TemplateType(), Releasing(name, "LoadPrefab:{0} error!", std::move(fun)), false);
}

// The returned handle brings the caller no reference of its own, as the load's one is dropped
// after the callback. Use AddRef inside `fun` to keep it.
IAsset* RALoad::TryLoadPrefab(const std::string& name, AssetEnd fun) {
    return LoadType(name, PrefabSuffix, TemplateType(), Releasing(name, "LoadPrefab:{0} error!", std::move(fun)),
                    true);
}

void RALoad::LoadTexture(const std::string& name, AssetEnd fun) {
    LoadType(name, TextureSuffix, TextureType(), Releasing(name, "LoadPrefab:{0} error!", std::move(fun)), false);
}

void RALoad::LoadMatAsset(const std::string& name, AssetEnd fun) {
    LoadType(name, MaterialSuffix(), MaterialType(), Releasing(name, "LoadMat:{0} error!", std::move(fun)), false);
}

void RALoad::PreloadPrefab(const std::string& name) {
    // Nothing is held once the load has ended, so a preload alone does not pin the template.
    LoadType(name, PrefabSuffix, TemplateType(), [](IAsset* h) {
        if (h) h->SubRef();
    }, false);
}

// Takes a full asset path, with no suffix or group lookup. `fun` is not told how the load went,
// since the asset passed in is ignored.
void RALoad::LoadScene(const std::string& assetPath, std::function<void()> fun) {
    AssetManager::LoadScene(assetPath, 0, [fun = std::move(fun)](ABManager::Asset*) {
        if (fun) fun();
    });
}

rt::Ref<rt::Stream> RALoad::GetStream(const std::string& name) { return ResourcesPack::FindBaseStream(name); }

}  // namespace BF
