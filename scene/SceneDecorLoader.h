#pragma once
// Decoration streaming: the placements of a map's decorations come from
// "装饰/FieldInfo.bytes" (sector grid and asset names) and one block file
// "装饰/{0}_{1}.bytes" per `multiple` × `multiple` sectors. ShowPosition keeps
// the decorations of the 3 × 3 sectors around the shown position standing:
// leaving sectors give their objects back to per-asset caches first, entering
// ones take them again at once, the shortfall is placed one object per frame
// per asset kind and sector, and what nobody took is parked under "回收".
// Generations stop the late work of a view that has been recycled.
//
// File errors are logged and never reach the caller: a bad field file leaves
// the loader inert, a bad block file keeps the sectors read before the fault.
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/tasks/Coroutines.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/Zone.h"
#include "resources/assets/IAsset.h"
#include "resources/packs/StrKeyReader.h"
#include "runtime/Object.h"
#include "scene/ResourceContent.h"

namespace BF {

class SceneDecorLoader;

namespace decor {

// One asset kind: the loaded template and the objects parked for reuse.
class AssetCache : public std::enable_shared_from_this<AssetCache> {
public:
    using OnLoad = std::function<void(AssetCache&)>;

    std::string name;
    // The loaded template, one reference held; null until loaded.
    IAsset* asset = nullptr;
    // Parked under the loader's "回收" object.
    std::deque<engine::Handle<engine::Transform>> caches;
    // Given back during the current ShowPosition and not yet parked.
    std::vector<engine::Handle<engine::Transform>> NowCaches;
    // Requests waiting for the load.
    std::vector<OnLoad> onLoadEnd;
    bool isDestroy = false;

    ~AssetCache();
    // The end of the template load: keeps the handle (one reference) and
    // answers every waiting request in order; a failing one is logged and the
    // others still run. Nothing after Destroy; a missing template keeps the
    // requests waiting.
    void OnLoadEnd(IAsset* handle);
    // A parked object, else a new instance (zero rotation, unit scale), under
    // `root` at the local `position`, active. Null when a new instance is
    // needed and the template has no object ("asset.asset == null").
    engine::Transform* Get(engine::Transform* root, engine::Vector3 position);
    // Parks every given-back object under `recycleRoot`, in order.
    void CacheNow(engine::Transform* recycleRoot);
    // Deactivates the object and parks it.
    void Free(engine::Transform* go);
    // Drops the template reference and destroys every parked and given-back object.
    void Destroy();
};

// The view of one shown sector.
class SectorInfo : public std::enable_shared_from_this<SectorInfo> {
public:
    // The empty component on the sector's object that owns its placement tasks.
    class ST final : public engine::Behaviour {
    public:
        Coroutines tasks;

    protected:
        void OnDestroy() override { tasks.EndAllCoroutine(); }
    };

    SceneDecorLoader* loader = nullptr;
    // Raised on every recycle and destroy: late callbacks and tasks of an
    // earlier showing see the change and stop.
    int32_t currentAssetId = 0;
    rt::Ref<ResourceContent> content;
    rt::Ref<Sector> sector;
    engine::Handle<ST> root;
    // Shown objects per asset name.
    std::map<std::string, std::vector<engine::Handle<engine::Transform>>> currents;

    // Names (or renames) the sector's object "{0}_{1}" and asks for every asset
    // of the content, in file order.
    void BeginLoad();
    // Ends the showing: raises the generation, stops the tasks, gives every
    // shown object back to the loader. The object stays.
    void Recycle();
    void Reset(const rt::Ref<Sector>& s, const rt::Ref<ResourceContent>& c) { sector = s, content = c; }
    // Raises the generation and destroys the sector's object.
    void Destroy();

private:
    void Place(AssetCache& ac, const std::string& name, int32_t generation);
    static rt::Routine PlaceRest(std::weak_ptr<SectorInfo> self, std::shared_ptr<AssetCache> ac,
                                 std::string name, rt::Ref<ResourceContent> content, size_t from,
                                 int32_t generation, std::shared_ptr<const bool> loaderGone);
};

}  // namespace decor

class SceneDecorLoader final : public rt::Instance {
public:
    using AssetCache = decor::AssetCache;
    using SectorInfo = decor::SectorInfo;
    using ST = decor::SectorInfo::ST;

    // The block file's sectors; kept for the loader's life.
    class Block {
    public:
        std::unordered_map<int32_t, rt::Ref<ResourceContent>> contents;
        // Reads "count, then (x, y, record) × count". A fault raises after the
        // sectors read before it were stored.
        void Init(DecorReader& reader, const StrKeyReader& strKey);
    };

    static constexpr const char* FieldFile = "装饰/FieldInfo.bytes";
    // Sector coordinates are stored as signed 16-bit numbers.
    static constexpr int32_t MaxSectors = 32768;

    // Where the files and templates come from; the resource set's data files
    // and short-name template loads unless a test installs its own.
    static inline std::function<rt::Ref<rt::Stream>(const std::string&)> openFile;
    static inline std::function<void(const std::string&, AssetEnd)> loadPrefab;

    rt::Ref<Zone> zone;
    rt::Ref<Sector> currentSector;
    engine::Handle<engine::Transform> root;
    engine::Handle<engine::Transform> recycleRoot;
    std::unordered_map<std::string, std::shared_ptr<AssetCache>> assetCaches;
    bool isDestroyed = false;
    int32_t multiple = 1;
    StrKeyReader strKey;
    std::unordered_map<int64_t, Block> blocks;
    std::deque<std::shared_ptr<SectorInfo>> recycle;

    SceneDecorLoader();
    ~SceneDecorLoader() override;

    // Makes "装饰" and the inactive "回收" under `parent` and reads the field
    // file. Without it nothing is streamed; a damaged or unsound one is logged
    // and also streams nothing.
    void Init(engine::Transform* parent);
    bool isReady() const { return ready_; }
    void ShowPosition(float x, float y);
    void Destroy();

    // The content of sector (x, y), reading its block file on first use; an
    // empty content (not kept) when the block has none.
    rt::Ref<ResourceContent> GetOrLoad(int32_t x, int32_t y);
    void LoadPrefab(const std::string& name, AssetCache::OnLoad onend);
    void Recycle(const std::string& name, std::vector<engine::Handle<engine::Transform>>& list);
    std::shared_ptr<SectorInfo> Create();

    // Parses a field file into the zone, `multiple` and the table; false with
    // `error` set when it is damaged or unsound (the loader is left as it was).
    bool ReadField(std::span<const uint8_t> bytes, std::string& error);
    // How many block files were read (each at most once).
    int32_t blockReads() const { return blockReads_; }
    std::shared_ptr<const bool> gone() const { return gone_; }

private:
    void RecycleView(const rt::Ref<Sector>& s);
    static rt::Ref<ResourceContent> ContentOf(const Sector& s);
    bool ready_ = false;
    int32_t blockReads_ = 0;
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

}  // namespace BF
