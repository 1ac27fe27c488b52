#pragma once
// The asset manager: one request per asset path in a process-wide table,
// every caller handed the same reference-counted handle (IAsset), completed
// on a later frame through the bundle layer (ABManager, AssetBundleLoad),
// and unloaded once AssetCountUnload requests nobody holds have piled up.
// Also icons over HTTP, scenes from bundles, and counts for debugging.
// Main thread only; completions come from frame callbacks of
// TimerMgrObj::Instance().
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "engine/objects/Object.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/IAsset.h"
#include "resources/packs/OrderedMap.h"
#include "runtime/Object.h"
#include "runtime/TypeErrors.h"

namespace engine {
class SpriteAtlas;
class Texture2D;
}  // namespace engine

namespace BF {

// The engine asset type a load asks for (sprite, texture, template, ...).
using AssetType = const rt::Type*;

class AssetManager {
public:
    // The on-demand pack store is in use. Start-up sets it from the server
    // info; bundle opening and the version check read it, the update from
    // a pool thread. Until files can be fetched on demand, a bundle file that
    // is not on disk while it is set counts as missing.
    static inline std::atomic<bool> isMicroend{true};

    class AssetRequest final : public IAsset {
    public:
        // IAsset
        bool isDone() const override { return isDone_; }
        const std::string& assetPath() const override { return assetPath_; }
        engine::Object* asset() const override { return asset_.get(); }
        void AddRef() override;
        void SubRef() override { SubRef(1); }
        void SubRef(int count) override;
        engine::SceneObject* Instantiate() override;
        void AddEnd(AssetEnd onEnd) override;
        engine::AssetBundle* assetBundle() const override;

        int32_t RefCount() const { return refCount; }
        bool isLangRes() const;
        // The bundle asset's name, or null.
        const std::string* abName() const;
        const std::vector<std::string>& atlas() const { return atlas_; }
        AssetType srcType() const { return srcType_; }
        engine::Texture2D* texture() const;

        // A request from the free list (or a new one), reset, with onEnd added.
        static AssetRequest* CreateRequest(const std::string& file, AssetType type, AssetEnd onEnd);
        void Reset(const std::string& path, AssetType type);
        void BeginLoad() { BeginLoad(true); }
        // With a URL resolver: getURL(assetPath, continuation with the real URL).
        using GetURL = std::function<void(const std::string& assetPath, std::function<void(const std::string&)> next)>;
        void BeginLoadByHttp(GetURL getURL = nullptr);
        // Gives back the counts on its atlases and bundle asset, resets it and
        // returns it to the free list.
        void Unload();
        // Resets it and returns it to the free list, without count bookkeeping.
        void Destroy();
        // Resets it for good, without count bookkeeping: a teardown's requests
        // may still be held (copies, sprites, fonts kept across a restart), so
        // they never serve another path and their counts change nothing.
        void Retire();
        bool retired() const { return retired_; }

        // The engine's registration of a loaded sprite atlas with its atlas
        // manager, called before the atlas request's end callbacks.
        static std::function<void(engine::SpriteAtlas*)> s_Register;

    private:
        friend class AssetManager;
        // `withAtlases` false: an atlas that another request waits for loads
        // straight from its bundle, so a damaged table cannot make loads wait
        // on each other in a ring, nor nest atlases without end.
        void BeginLoad(bool withAtlases);
        void OnEndCall();
        // Ends the request on the next frame update (never inside the load call).
        void EndNextFrame(const char* what);
        void OnLoadAssetEnd(ABManager::Asset* a);
        void OpenBundle();
        void LoadHttpFile(const std::string& cacheFile, const std::string& url);
        bool MakeSprite(const std::string& file);
        void SetAsset(engine::Object* object);
        void ClearTexture();
        // ab_asset while it is still the record that arrived (a release of
        // every bundle asset, ABManager::DestroyAll, may have reused it).
        ABManager::Asset* BundleAsset() const;

        bool isDone_ = false;
        std::string assetPath_;
        engine::Handle<engine::Object> asset_;
        std::vector<std::string> atlas_;
        int32_t refCount = 0;
        engine::Handle<engine::Object> texture_;
        ABManager::Asset* ab_asset = nullptr;
        uint32_t abGeneration_ = 0;  // ab_asset's generation when it arrived
        AssetType srcType_ = nullptr;
        std::vector<AssetEnd> OnEnds;
        uint32_t generation_ = 0;  // bumped by every reset; stale callbacks check it
        bool retired_ = false;     // dropped by a teardown, never reused
    };

    // Loading: the handle with one reference taken for the caller; onEnd gets
    // the same handle on a later frame.
    template <class T>
    static IAsset* Load(const std::string& file, AssetEnd onEnd = nullptr) {
        return LoadType(file, rt::TypeOf<T>(), std::move(onEnd));
    }
    static IAsset* LoadType(const std::string& file, AssetType type, AssetEnd onEnd = nullptr);
    // `name` of asset group `group` (silent lookup). Absent: "group:{0}
    // asset:{1} not find!", onEnd(null) on the next frame, null returned.
    template <class T>
    static IAsset* LoadByGroup(const std::string& group, const std::string& name, AssetEnd onEnd = nullptr) {
        return LoadByGroupType(group, name, rt::TypeOf<T>(), std::move(onEnd));
    }
    static IAsset* LoadByGroupType(const std::string& group, const std::string& name, AssetType type,
                                   AssetEnd onEnd = nullptr);
    // An image at a URL as a sprite, cached under the temporary cache folder + "Icon/".
    static IAsset* LoadHttp(const std::string& file, AssetEnd onEnd = nullptr,
                            AssetRequest::GetURL getURL = nullptr);

    // Lookups; no reference taken.
    static IAsset* GetRequest(const std::string& file);
    // False for null and for a handle a teardown retired (it serves nothing).
    static bool IsLive(const IAsset* handle);
    static engine::Object* Get(const std::string& file);
    // Null when absent or loading; raises rt::InvalidCastException for an asset of another type.
    template <class T>
    static T* Get(const std::string& file) {
        engine::Object* o = Get(file);
        if (!o) return nullptr;
        T* t = dynamic_cast<T*>(o);
        if (!t) throw rt::InvalidCastException("Specified cast is not valid.");
        return t;
    }
    // The engine's resolver of {"asset": path} references in documents: the
    // loaded asset of a live request, else the asset from its bundle when
    // that bundle is open; null otherwise. No reference is taken.
    static engine::Object* ResolveAsset(std::string_view path, AssetType type);
    // Ends in ".png" or ".jpg", ignoring case.
    static bool IsSprite(const std::string& assetPath);

    // Scenes (mode: single 0, additive 1); onEnd gets the bundle asset.
    static void LoadScene(const std::string& path, int mode, std::function<void(ABManager::Asset*)> onEnd);
    static void UnloadScene(const std::string& path);

    // Housekeeping.
    static void UnloadUnusedAssets();
    static void ReleaseLang();
    static void Release();
    static void DestroyAll();

    // Counts and diagnostics.
    static int32_t Count() { return int32_t(requests.Count()); }
    static inline int32_t AssetCountUnload = 30;
    static inline int32_t ZeroCount = 0;
    static inline int32_t LoadingCount = 0;
    // "app:{0}\nres:{1}": the program's version and the resource set's
    // (empty without one); made on first read and kept for the process.
    static const std::string& VersionInfo();
    static void GetDebugInfo(std::string& text);
    static std::string GetDebugInfo();
    static void GetSummaryInfo(std::string& text);

    // The atlases an asset needs before it loads (the sprite atlas table
    // fills it; empty until then), and the sprite table's release, which
    // DestroyAll calls. Tests may put fakes here.
    using AtlasLookup = std::shared_ptr<const std::vector<std::string>> (*)(const std::string& assetPath);
    static inline AtlasLookup s_GetAtlases = nullptr;
    static inline void (*s_SpritesRelease)() = nullptr;

    static inline OrderedMap<AssetRequest*> requests;
    static inline OrderedMap<ABManager::Asset*> Scenes;

private:
    static IAsset* Load(const std::string& file, AssetType type, AssetEnd onEnd, bool http,
                        AssetRequest::GetURL getURL, bool withAtlases = true);
    // An atlas a request needs: loaded without the atlases listed for it.
    static IAsset* LoadNeededAtlas(const std::string& file, AssetEnd onEnd);
    static void ArmUnloadCheck();
    static inline TimerFrame::Handle s_check_delete;
    static inline std::string s_VersionInfo;
    static inline bool s_VersionInfoMade = false;
};

}  // namespace BF
