#pragma once
// Asset bundles: files of our own format (BundleFormat.h) holding assets by
// asset path, opened from a file at a byte offset or from a seekable stream,
// at once or over frames.
//
//   rt::Ref<engine::AssetBundleCreateRequest> op = engine::AssetBundle::LoadFromFileAsync(pack, 0, offset);
//   // a later frame: op->isDone(), op->assetBundle() (null, reported, for a damaged or missing bundle)
//   rt::Ref<engine::AssetBundleRequest> r = bundle->LoadAssetAsync("Assets/UI/Login.prefab", rt::TypeOf<engine::Template>());
//   // a later frame: r->asset()
//   bundle->Unload(true);   // destroys the bundle and every object loaded from it
//
// Asynchronous loads are done on a later frame than the one that asked,
// never inside the call: they advance with the frame loop's operations
// (AsyncOperation.h), and their `completed` event is the completion notice.
//
// Assets are engine objects owned by the world, held through Handle. Asked
// twice, a bundle gives the same object (until it is destroyed). Entries by
// kind (AssetKinds.h): templates through Template::Load, images as Texture2D
// (or a Sprite over the whole picture when a sprite is asked for; sprites of
// a late-bound atlas wait for it, SpriteAtlas.h), sprite atlases, materials,
// shaders, fonts, audio clips, data assets and text assets. Type arguments
// are registered engine types (null or Object: the entry's main asset);
// an entry whose asset is not of the type asked for gives null.
//
// References from templates, materials and data assets to other assets
// ({"asset": path}) are looked up in the same bundle first, then in the
// other open bundles, then through the asset resolver (AssetResolver.h).
//
// Scenes of an open bundle load by name (or path) through SceneManager's
// loads, alone or added, at once or over frames, and unload by name:
//   engine::SceneManager::LoadSceneAsync("Login", engine::LoadSceneMode::Additive);
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundles/BundleFormat.h"
#include "engine/content/AsyncOperation.h"
#include "engine/objects/Object.h"
#include "runtime/RefCounted.h"
#include "runtime/Stream.h"

namespace rt {
class Type;
}

namespace engine {

class AssetBundle;

// Opening a bundle over frames.
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    // The opened bundle once done; null while loading and after a failure.
    AssetBundle* assetBundle() const noexcept { return bundle_.get(); }

private:
    friend class AssetBundle;
    AssetBundleCreateRequest() = default;
    bool Advance() override;
    rt::Ref<bundle::ByteSource> source_;
    int32_t startFrame_ = 0;
    Handle<AssetBundle> bundle_;
};

// Loading assets of an open bundle over frames.
class AssetBundleRequest final : public AsyncOperation {
public:
    // The first asset loaded (null while loading, or when nothing matched).
    Object* asset() const noexcept;
    // Every asset loaded (one for a named load; all of the type for LoadAllAssetsAsync).
    std::vector<Object*> allAssets() const;

private:
    friend class AssetBundle;
    AssetBundleRequest() = default;
    bool Advance() override;
    Handle<AssetBundle> bundle_;
    std::string name_;
    bool all_ = false;
    const rt::Type* type_ = nullptr;
    int32_t startFrame_ = 0;
    std::vector<Handle<Object>> assets_;
};

class AssetBundle final : public Object {
public:
    // ---- opening. `crc` is accepted and not checked (entries carry their own
    // CRC-32); `offset` is where the bundle starts in the file. Failures are
    // reported and give null.
    static AssetBundle* LoadFromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0);
    static rt::Ref<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint32_t crc = 0,
                                                              uint64_t offset = 0);
    // The stream is kept and read from (at absolute positions from `offset`)
    // while the bundle is open; it must stay seekable.
    static AssetBundle* LoadFromStream(rt::Ref<rt::Stream> stream, uint32_t crc = 0, uint64_t offset = 0);
    static rt::Ref<AssetBundleCreateRequest> LoadFromStreamAsync(rt::Ref<rt::Stream> stream, uint32_t crc = 0,
                                                                uint64_t offset = 0);
    // Bytes in memory (copied).
    static AssetBundle* LoadFromMemory(std::span<const uint8_t> bytes);
    static rt::Ref<AssetBundleCreateRequest> LoadFromMemoryAsync(std::span<const uint8_t> bytes);

    // Every open bundle, in the order opened.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    // Unloads every open bundle.
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    // ---- contents
    bool Contains(std::string_view path) const;
    // Asset paths of the entries that are not scenes, in bundle order.
    std::vector<std::string> GetAllAssetNames() const;
    // Asset paths of the scenes.
    std::vector<std::string> GetAllScenePaths() const;
    bool isStreamedSceneAssetBundle() const noexcept;
    // The entry of a path: exact, then ignoring case, then by file name with
    // or without extension when only one entry has it. Null when none.
    const bundle::Entry* FindEntry(std::string_view name) const;

    // ---- loading, at once
    Object* LoadAsset(std::string_view name, const rt::Type* type = nullptr);
    template <class T>
    T* LoadAsset(std::string_view name) {
        return dynamic_cast<T*>(LoadAsset(name, rt::TypeOf<T>()));
    }
    // Every asset of the type (null: every asset), in bundle order.
    std::vector<Object*> LoadAllAssets(const rt::Type* type = nullptr);
    // ---- over frames
    rt::Ref<AssetBundleRequest> LoadAssetAsync(std::string_view name, const rt::Type* type = nullptr);
    rt::Ref<AssetBundleRequest> LoadAllAssetsAsync(const rt::Type* type = nullptr);

    // A scene's document bytes by name or path (false when the bundle has no
    // such scene, or its bytes are damaged; reported). `path` gets its asset path.
    bool ReadScene(std::string_view name, std::vector<uint8_t>& bytes, std::string& path) const;
    // An entry's bytes (CRC-checked); false (reported) when damaged or missing.
    bool ReadBytes(std::string_view name, std::vector<uint8_t>& out) const;

    // Closes the file handle the bundle holds; later reads open it again.
    void CloseSource();

    // Destroys the bundle; with unloadAllLoadedObjects every object loaded
    // from it is destroyed at once too (handles to them read null).
    void Unload(bool unloadAllLoadedObjects);

    // Objects loaded from it that are still alive.
    size_t loadedObjectCount() const;

    ~AssetBundle() override;

private:
    friend class AssetBundleCreateRequest;
    struct Loaded {
        Handle<Object> main;     // the entry's main asset
        Handle<Object> sprite;   // images: the sprite over the texture
    };
    AssetBundle(std::string name) : Object(std::move(name)) {}
    static AssetBundle* Open(rt::Ref<bundle::ByteSource> source);
    Object* LoadEntry(size_t index, const rt::Type* type);
    Object* MakeAsset(size_t index, const rt::Type* type);
    int32_t IndexOf(std::string_view name) const;

    rt::Ref<bundle::ByteSource> source_;
    bundle::Table table_;
    std::unordered_map<std::string, size_t> byPath_;
    std::vector<Loaded> loaded_;
    std::vector<Handle<Object>> extra_;  // other objects made for entries (atlas textures)
    std::vector<uint8_t> loading_;       // entries being made (reference cycles are refused)
    bool unloadedAll_ = false;           // Unload(true) ran (perhaps while an entry was being made)
};

}  // namespace engine
