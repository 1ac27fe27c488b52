#pragma once
// The bundle table and the bundle assets.
//
// The table comes from the resource file "allassets" (little-endian, no
// header; every count and index a strict 7-bit varint of at most 5 bytes):
//   N, then N strings (a byte count and that many UTF-8 bytes): one string
//      table for asset paths and bundle names;
//   B, then B records: bundle (string index), n, n asset indices, d, d
//      dependency indices (the bundles that must be open first, one level).
// A bundle asset (ABManager::Asset) holds one bundle file and its
// dependencies open for its holders (asset requests, scenes, the shader
// table). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/packs/OrderedMap.h"
#include "runtime/Stream.h"

namespace engine {
class AssetBundle;
}

namespace BF {

class ABManager {
public:
    using Names = std::shared_ptr<const std::vector<std::string>>;

    class Asset {
    public:
        using OnEnd = std::function<void(Asset*)>;

        bool isDone = false;
        std::string abName;
        Names dependencies;
        int32_t RefCount = 0;
        std::vector<OnEnd> OnEnds;
        int32_t load_total_res = 0;

        // The opened bundle; null while loading, after a failed load and once
        // the bundle was unloaded.
        engine::AssetBundle* assetBundle() const;
        void AddRef() { ++RefCount; }
        void SubRef() { --RefCount; }
        // Gives back its bundle counts and returns the record to the free list.
        void Release();
        // Bumped by every reset: a holder that saw another value holds a
        // record that was released (and may serve another bundle now).
        uint32_t generation() const { return generation_; }

    private:
        friend class ABManager;
        void Reset();
        void End(engine::AssetBundle* bundle);
        bool hasBundle_ = false;      // its bundle file opened
        bool selfRequested_ = false;  // its own bundle file was asked for
        uint32_t generation_ = 0;     // bumped by every reset; stale callbacks check it
    };
    using AssetPtr = std::shared_ptr<Asset>;

    // Clears the table and reads "allassets" from the resource set. Format
    // errors (a varint over 5 bytes, a string index outside the table, an
    // asset path listed twice, a cut-short file) are raised to the caller
    // after the stream is closed; what was read before them stays.
    static void Initialize();
    // The same over a given stream, which is closed in every case.
    static void Initialize(const rt::Ref<rt::Stream>& stream);

    // Null, with "assetPath:{0} not find AB!", when the path is not in the table.
    static const std::string* GetABNameByAssetPath(const std::string& assetPath);
    static bool HasAssetPath(const std::string& assetPath) { return AssetToAssetBundle.Contains(assetPath); }
    // Raises rt::ArgumentException for a path already in the table.
    static void AddToAssetToAssetBundle(const std::string& assetPath, const std::string& ab);
    static void ForEachAssetPath(const std::function<void(const std::string&)>& fun);
    // The listed dependencies, or the shared Emptys.
    static const Names& GetDependencies(const std::string& ab);

    // One count on the bundle asset of `ab`, opening it when needed: the
    // record at once when it is done (onEnd is not kept), else null and
    // onEnd(record) later.
    static Asset* GetOrLoad(const std::string& ab, Asset::OnEnd onEnd);
    // No count taken.
    static Asset* Get(const std::string& ab);

    static void UnloadUnusedAssets();
    static void DestroyAll();
    static void GetDebugInfo(std::string& text);

    static inline OrderedMap<Names> Dependencies;
    static inline OrderedMap<AssetPtr> Assets;
    static inline OrderedMap<std::string> AssetToAssetBundle;
    static inline const Names Emptys = std::make_shared<const std::vector<std::string>>();

private:
    static void Load(const AssetPtr& asset);
    static void OpenSelf(const AssetPtr& asset);
    static void ReleaseRecord(const AssetPtr& asset);
    static inline std::vector<AssetPtr> Pools;
};

}  // namespace BF
