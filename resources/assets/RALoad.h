#pragma once
// Loads by short name: the kind's extension is appended to a name without a
// '.', the name is resolved in the "Bale" group and loaded through the asset
// manager. The releasing forms give the handle's reference back right after
// the caller's callback; a caller that keeps the handle AddRefs it there.
#include <functional>
#include <string>

#include "resources/assets/AssetManager.h"
#include "resources/assets/IntGroup.h"
#include "runtime/Stream.h"

namespace BF {

class RALoad {
public:
    static constexpr const char* PrefabSuffix = ".prefab";
    static constexpr const char* TextureSuffix = ".png";

    template <class T>
    static IAsset* Load(const std::string& name, const std::string& suffix, AssetEnd fun) {
        return LoadType(name, suffix, rt::TypeOf<T>(), std::move(fun), false);
    }
    template <class T>
    static IAsset* TryLoad(const std::string& name, const std::string& suffix, AssetEnd fun) {
        return LoadType(name, suffix, rt::TypeOf<T>(), std::move(fun), true);
    }
    // "Load<{0}> name is null!" / "TryLoad<{0}> name is null!" for an empty
    // name (no callback); a name not in the group calls fun(null) on the next
    // frame ("group:{0} asset:{1} not find!" unless `silent`).
    static IAsset* LoadType(const std::string& name, const std::string& suffix, AssetType type, AssetEnd fun,
                            bool silent);

    static void InstantiatePrefab(const std::string& name, std::function<void(engine::SceneObject*)> fun);
    static void LoadPrefab(const std::string& name, AssetEnd fun);
    static IAsset* TryLoadPrefab(const std::string& name, AssetEnd fun);
    static void LoadTexture(const std::string& name, AssetEnd fun);
    static void LoadMatAsset(const std::string& name, AssetEnd fun);
    static void PreloadPrefab(const std::string& name);
    static void LoadScene(const std::string& assetPath, std::function<void()> fun);
    static rt::Ref<rt::Stream> GetStream(const std::string& name);

    // The name with `suffix` appended when it has no '.'.
    static std::string WithSuffix(const std::string& name, const std::string& suffix);

    // Engine types of the releasing forms.
    static AssetType TemplateType();
    static AssetType TextureType();
    static AssetType MaterialType();
    static const std::string& MaterialSuffix();
};

}  // namespace BF
