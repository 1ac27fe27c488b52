/*
 * Streams map decoration in and out around a moving position. Init makes the scene roots and reads
 * the field file, which sets up the sector grid and the name table; ShowPosition does nothing
 * until that has succeeded. On a change of sector, views that left the neighbourhood give back
 * their instances, and newly near sectors take their content from block files and request their
 * prefabs by name. One AssetCache per name answers those requests, and the views reuse returned
 * instances before creating more. Generation numbers and weak pointers make late answers harmless
 * after a view is recycled or the loader is destroyed.
 */
#include "scene/SceneDecorLoader.h"

#include <cmath>
#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/RALoad.h"
#include "resources/packs/TextLoad.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "runtime/Stream.h"

namespace BF {

namespace {

// y takes the high 16 bits and x the low 16: (1, 2) gives 0x00020001. The mask keeps a negative x
// from spilling into y. Coordinates that differ by a multiple of 65536 share a key.
int32_t SectorKey(int32_t x, int32_t y) {
    return int32_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
}
// The cast through uint32_t stops a negative x from sign-extending over the y half.
int64_t BlockKey(int32_t x, int32_t y) {
    return (int64_t(y) << 32) | int64_t(uint32_t(x));
}

// Destroys the whole scene object, not just the transform; a handle whose object is gone is
// skipped.
void DestroyObject(const engine::Handle<engine::Transform>& t) {
    if (engine::Transform* p = t.get()) engine::Object::Destroy(p->sceneObject());
}

// The whole file, or nothing when it is missing.
bool ReadFile(const std::string& name, std::vector<uint8_t>& bytes) {
    // A set openFile hook replaces the TextLoad source completely; there is no fallback from one
    // to the other.
    rt::Ref<rt::Stream> s =
        SceneDecorLoader::openFile ? SceneDecorLoader::openFile(name) : TextLoad::GetStream(name);
    if (!s) return false;
    bytes = s->ReadToEnd();
    s->Close();
    return true;
}

}  // namespace

// [SECTION] AssetCache

namespace decor {

// Releases the reference taken in OnLoadEnd, unless Destroy has already done so and nulled the
// pointer.
AssetCache::~AssetCache() {
    if (asset) asset->SubRef();
}

void AssetCache::OnLoadEnd(IAsset* handle) {
    if (isDestroy || !handle) return;  // a missing template keeps its requests waiting
    // The first template to arrive is kept for the life of the cache; a later handle does not
    // replace it.
    if (!asset) {
        asset = handle;
        asset->AddRef();
    }
    // The list is moved out before the calls, because a callback may end the loader, and Destroy
    // clears onLoadEnd while this loop is running.
    std::vector<OnLoad> waiting = std::move(onLoadEnd);
    onLoadEnd.clear();
    for (OnLoad& onend : waiting) {
        if (isDestroy) break;
        // Caught per request, so one failing view does not cost the others their decoration.
        try {
            onend(*this);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

// Hands out the oldest idle instance, passing over dead handles, and instantiates only when none
// is left. The position is local to root. Returns null when there is no template to instantiate.
engine::Transform* AssetCache::Get(engine::Transform* root, engine::Vector3 position) {
    engine::Transform* t = nullptr;
    while (!t && !caches.empty()) {
        t = caches.front().get();
        caches.pop_front();
    }
    if (!t) {
        engine::SceneObject* go = asset && asset->asset() ? asset->Instantiate() : nullptr;
        if (!go) {
            Log::Error("asset.asset == null");
            return nullptr;
        }
        t = go->transform();
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3::one());
    }
    t->SetParent(root, false);
    t->localPosition(position);
    // Needed for instances that Free switched off.
    t->sceneObject()->SetActive(true);
    return t;
}

// Moves the instances no new view claimed into the idle queue. They go under recycleRoot, which
// Init switched off, so they need no switching off of their own.
void AssetCache::CacheNow(engine::Transform* recycleRoot) {
    for (const auto& h : NowCaches) {
        if (engine::Transform* t = h.get()) {
            t->SetParent(recycleRoot, false);
            caches.push_back(h);
        }
    }
    NowCaches.clear();
}

void AssetCache::Free(engine::Transform* go) {
    if (!go) return;
    go->sceneObject()->SetActive(false);
    caches.emplace_back(go);
}

void AssetCache::Destroy() {
    // Set before anything is released, so late load answers and running placements see it and
    // stop.
    isDestroy = true;
    if (asset) std::exchange(asset, nullptr)->SubRef();
    for (const auto& h : caches) DestroyObject(h);
    for (const auto& h : NowCaches) DestroyObject(h);
    caches.clear();
    NowCaches.clear();
    onLoadEnd.clear();
}

// [SECTION] SectorInfo

void SectorInfo::BeginLoad() {
    // Reset must have given the view its content and sector first; otherwise nothing is requested.
    if (!content || !sector) return;
    const std::string objectName = rt::Format("{0}_{1}", sector->x(), sector->y());
    // A recycled view still has its root object, so it is only renamed for the new sector.
    if (ST* st = root.get()) {
        st->sceneObject()->name(objectName);
    } else {
        engine::SceneObject* go = engine::SceneObject::Create(objectName);
        root = go->AddComponent<ST>();
        engine::Transform* t = go->transform();
        t->SetParent(loader ? loader->root.get() : nullptr, false);
        t->localPosition(engine::Vector3::zero());
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3::one());
    }
    // Remembers which use of the view this request belongs to. Recycle and Destroy raise
    // currentAssetId, so an answer requested at 3 that arrives when the counter is 4 is dropped in
    // Place.
    const int32_t generation = currentAssetId;
    // Requests may wait in a cache for a long time; a weak pointer keeps them from holding the
    // view alive.
    std::weak_ptr<SectorInfo> self = weak_from_this();
    for (const auto& kind : content->resToPosition) {
        const std::string& name = kind.first;
        if (!loader) break;
        loader->LoadPrefab(name, [self, name, generation](AssetCache& ac) {
            if (auto s = self.lock()) s->Place(ac, name, generation);
        });
    }
}

// Fills the positions of one prefab name. Instances just given back by leaving views are moved
// over at once, and a coroutine handles the rest. With 5 positions and 2 returned instances,
// indexes 0 and 1 are served here and PlaceRest starts at 2.
void SectorInfo::Place(AssetCache& ac, const std::string& name, int32_t generation) {
    if (generation != currentAssetId || !content) return;
    ST* st = root.get();
    const ResourceContent::Positions* positions = content->Find(name);
    if (!st || !positions) return;
    auto& list = currents[name];
    const size_t n = positions->size();
    size_t i = 0;
    while (i < n && !ac.NowCaches.empty()) {
        engine::Transform* t = ac.NowCaches.back().get();
        // Popped before the check, so a dead handle is dropped without using up a position.
        ac.NowCaches.pop_back();
        if (!t) continue;  // destroyed by someone else meanwhile
        t->SetParent(st->transform(), true);
        t->position((*positions)[i]);
        list.emplace_back(t);
        ++i;
    }
    if (i < n && loader)
        st->tasks.BeginCoroutine(
            PlaceRest(weak_from_this(), ac.shared_from_this(), name, content, i, generation, loader->gone()));
}

// Takes its arguments by value because the coroutine outlives the call that started it. It places
// at most one instance per step to spread the cost of instantiation.
rt::Routine SectorInfo::PlaceRest(std::weak_ptr<SectorInfo> self, std::shared_ptr<AssetCache> ac,
                                  std::string name, rt::Ref<ResourceContent> content, size_t from,
                                  int32_t generation, std::shared_ptr<const bool> loaderGone) {
    co_yield nullptr;
    const ResourceContent::Positions* positions = content->Find(name);
    const size_t n = positions ? positions->size() : 0;
    for (size_t i = from; i < n; ++i) {
        {
            // The strong reference lives only inside this block, so the view is not kept alive
            // across the yield. Everything is checked again each step, since the view, the loader
            // or the cache may have ended in between.
            std::shared_ptr<SectorInfo> s = self.lock();
            if (!s || s->currentAssetId != generation || *loaderGone || ac->isDestroy) co_return;
            ST* st = s->root.get();
            if (!st) co_return;
            if (engine::Transform* t = ac->Get(st->transform(), (*positions)[i]))
                s->currents[name].emplace_back(t);
        }
        co_yield nullptr;
    }
}

void SectorInfo::Recycle() {
    // Raised first, so answers still under way for the old sector no longer match. The root object
    // stays for the view's next use.
    ++currentAssetId;
    if (ST* st = root.get()) st->tasks.EndAllCoroutine();
    for (auto& [name, list] : currents) {
        if (loader)
            loader->Recycle(name, list);
        else
            list.clear();
    }
    currents.clear();
    // Dropping content and sector also breaks the reference loop between the content and its view.
    content.reset();
    sector.reset();
}

// Ends the view for good, root object included, whereas Recycle keeps it for reuse.
void SectorInfo::Destroy() {
    ++currentAssetId;
    if (ST* st = root.get()) {
        st->tasks.EndAllCoroutine();
        engine::Object::Destroy(st->sceneObject());
    }
    root.reset();
}

}  // namespace decor

// [SECTION] SceneDecorLoader

void SceneDecorLoader::Block::Init(DecorReader& reader, const StrKeyReader& strKey) {
    const int32_t count = reader.Read7BitEncodedInt();
    // A count of zero or less leaves a block without sectors.
    if (count <= 0) return;
    // An entry takes at least its two coordinates and its kind count.
    if (size_t(count) > reader.Left() / 5)
        throw rt::FormatError(rt::Format("{0} sectors do not fit the {1} bytes left", count, reader.Left()));
    for (int32_t i = 0; i < count; ++i) {
        const int16_t x = reader.ReadInt16();
        const int16_t y = reader.ReadInt16();
        const int32_t key = SectorKey(x, y);
        if (contents.count(key)) throw rt::FormatError(rt::Format("sector ({0}, {1}) is listed twice", x, y));
        rt::Ref<ResourceContent> content = rt::New<ResourceContent>();
        content->Reader(reader, strKey);
        // Stored only once fully read. If a later entry throws, the sectors before it stay usable,
        // and GetOrLoad relies on that.
        contents.emplace(key, std::move(content));
    }
}

SceneDecorLoader::SceneDecorLoader() = default;

SceneDecorLoader::~SceneDecorLoader() {
    if (!isDestroyed) Destroy();
}

void SceneDecorLoader::Init(engine::Transform* parent) {
    auto make = [parent](const char* name) {
        engine::Transform* t = engine::SceneObject::Create(name)->transform();
        t->SetParent(parent, false);
        t->localPosition(engine::Vector3::zero());
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3::one());
        return t;
    };
    root = make("装饰");
    recycleRoot = make("回收");
    recycleRoot->sceneObject()->SetActive(false);
    // Created before the file is read, so zone is set even on a map without decoration; ReadField
    // then fills this same object.
    zone = rt::New<Zone>();
    std::vector<uint8_t> bytes;
    if (!ReadFile(FieldFile, bytes)) return;  // nothing to stream on this map
    std::string error;
    if (!ReadField(bytes, error)) Log::Error("SceneDecorLoader: \"{0}\" is refused: {1}", FieldFile, error);
}

// Reads, in order, the multiple, the rectangle, the sector size and the names. Failures are thrown
// inside and come back as false with the text in error. The multiple, the name table and ready_
// change only after all the checks.
bool SceneDecorLoader::ReadField(std::span<const uint8_t> bytes, std::string& error) {
    try {
        DecorReader r(bytes);
        const int32_t m = r.Read7BitEncodedInt();
        if (m < 1) throw rt::FormatError(rt::Format("multiple {0} is below 1", m));
        const float xMin = r.ReadSingle(), yMin = r.ReadSingle(), xMax = r.ReadSingle(),
                    yMax = r.ReadSingle();
        const float cellWidth = r.ReadSingle(), cellHeight = r.ReadSingle();
        // The sector grid works on the float sizes.
        const float w = xMax - xMin, h = yMax - yMin;
        // The negated comparisons are also true for NaN, which a plain w <= 0 would let through.
        if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
            throw rt::FormatError(rt::Format("the rectangle ({0}, {1})-({2}, {3}) is empty or not finite",
                                             xMin, yMin, xMax, yMax));
        if (!std::isfinite(cellWidth) || !std::isfinite(cellHeight) || !(cellWidth > 0) || !(cellHeight > 0))
            throw rt::FormatError(
                rt::Format("the sector size {0} x {1} is not above 0", cellWidth, cellHeight));
        const xRect rect(xMin, yMin, xMax - xMin, yMax - yMin);
        // Rounded up so that a partial sector at the edge counts: a width of 100 with sectors of
        // 30 gives 4.
        const double xCount = std::ceil(double(rect.width()) / cellWidth);
        const double yCount = std::ceil(double(rect.height()) / cellHeight);
        if (!(xCount <= MaxSectors) || !(yCount <= MaxSectors))
            throw rt::FormatError(
                rt::Format("{0} x {1} sectors are more than {2} a side", xCount, yCount, MaxSectors));
        StrKeyReader table;
        const int32_t n = r.Read7BitEncodedInt();
        // Each name takes at least its length byte.
        if (n < 0 || size_t(n) > r.Left())
            throw rt::FormatError(rt::Format("{0} names do not fit the {1} bytes left", n, r.Left()));
        // Reserved only after the count was checked against the bytes left, so a damaged count
        // cannot ask for a huge allocation.
        table.list.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) table.list.push_back(r.ReadString());
        // The grid rounds its counts in float, which can give one more than
        // the check above: its own counts decide, on a grid not yet adopted.
        rt::Ref<Zone> z = rt::New<Zone>();
        if (!z->init(rect, cellWidth, cellHeight)) throw rt::FormatError("the sector grid was refused");
        if (z->xCount > MaxSectors || z->yCount > MaxSectors)
            throw rt::FormatError(
                rt::Format("{0} x {1} sectors are more than {2} a side", z->xCount, z->yCount, MaxSectors));
        if (zone && !zone->init(rect, cellWidth, cellHeight))
            throw rt::FormatError("the sector grid was refused");
        if (!zone) zone = z;
        multiple = m;
        strKey = std::move(table);
        ready_ = true;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// Null means this sector's content has not been fetched yet.
rt::Ref<ResourceContent> SceneDecorLoader::ContentOf(const Sector& s) {
    return s.content.Is<rt::Ref<ResourceContent>>() ? s.content.As<rt::Ref<ResourceContent>>() : nullptr;
}

rt::Ref<ResourceContent> SceneDecorLoader::GetOrLoad(int32_t x, int32_t y) {
    // Sectors are filed in blocks of multiple x multiple. With multiple 8, sector (19, 5) lies in
    // block (2, 0). ReadField refuses a multiple below 1, which would break this division.
    const int32_t bx = x / multiple, by = y / multiple;
    // The entry is made before the file is read, so a missing or damaged file is tried once and
    // not on each later lookup.
    auto [it, made] = blocks.try_emplace(BlockKey(bx, by));
    Block& block = it->second;
    if (made) {
        const std::string file = rt::Format("装饰/{0}_{1}.bytes", bx, by);
        std::vector<uint8_t> bytes;
        if (ReadFile(file, bytes)) {
            ++blockReads_;
            DecorReader reader(bytes);
            try {
                block.Init(reader, strKey);
            } catch (const std::exception& e) {
                Log::Error("SceneDecorLoader: \"{0}\" stopped after {1} sectors at byte {2}: {3}", file,
                           block.contents.size(), reader.Position(), e.what());
            }
        }
    }
    auto found = block.contents.find(SectorKey(x, y));
    // A sector the block does not list gets an empty content, never null, which ShowPosition
    // stores on the sector like a real one.
    return found != block.contents.end() ? found->second : rt::New<ResourceContent>();
}

// Only the first request for a name starts a load; later ones wait in the same queue, or are
// answered at once when the template is there.
void SceneDecorLoader::LoadPrefab(const std::string& name, AssetCache::OnLoad onend) {
    auto [it, made] = assetCaches.try_emplace(name);
    if (made) {
        it->second = std::make_shared<AssetCache>();
        it->second->name = name;
    }
    // Held locally because onend may end the loader and empty assetCaches while the cache is still
    // in use here.
    std::shared_ptr<AssetCache> cache = it->second;
    if (cache->asset) {
        try {
            onend(*cache);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
        return;
    }
    // Queued before the load starts, since the loader may answer within the call itself.
    cache->onLoadEnd.push_back(std::move(onend));
    if (made) {
        // An answer that arrives after the cache is gone finds nothing to lock and is ignored.
        std::weak_ptr<AssetCache> weak = cache;
        auto done = [weak](IAsset* handle) {
            if (auto c = weak.lock()) c->OnLoadEnd(handle);
        };
        if (loadPrefab)
            loadPrefab(name, std::move(done));
        else
            RALoad::LoadPrefab(name, std::move(done));
    }
}

void SceneDecorLoader::Recycle(const std::string& name,
                               std::vector<engine::Handle<engine::Transform>>& list) {
    auto it = assetCaches.find(name);
    // Instances go to NowCaches rather than the idle queue, so views loaded in the same
    // ShowPosition pass can take them first. Without a live cache they are destroyed.
    if (it != assetCaches.end() && !it->second->isDestroy) {
        for (const auto& h : list)
            if (h) it->second->NowCaches.push_back(h);
    } else {
        for (const auto& h : list) DestroyObject(h);
    }
    list.clear();
}

std::shared_ptr<SceneDecorLoader::SectorInfo> SceneDecorLoader::Create() {
    // An idle view brings its root object along, which saves creating a new one.
    if (!recycle.empty()) {
        std::shared_ptr<SectorInfo> view = std::move(recycle.front());
        recycle.pop_front();
        return view;
    }
    auto view = std::make_shared<SectorInfo>();
    view->loader = this;
    return view;
}

// Does nothing for a sector that shows no view, so it may be called for any neighbour.
void SceneDecorLoader::RecycleView(const rt::Ref<Sector>& s) {
    rt::Ref<ResourceContent> content = s ? ContentOf(*s) : nullptr;
    if (!content || !content->content) return;
    std::shared_ptr<SectorInfo> view = std::move(content->content);
    content->content.reset();
    view->Recycle();
    recycle.push_back(std::move(view));
}

void SceneDecorLoader::ShowPosition(float x, float y) {
    if (isDestroyed || !ready_ || !zone) return;
    rt::Ref<Sector> s = zone->GetSector(x, y);
    // Moving within a sector ends here. It also means that when s is null below, currentSector is
    // not.
    if (s == currentSector) return;
    if (!s) {
        for (Sector* n : currentSector->neighbors()) RecycleView(rt::Ref<Sector>(n));
        currentSector.reset();
        return;
    }
    // Leaving sectors are recycled before the new ones load, so their instances are ready for
    // reuse. Neighbours shared by the old and new sector keep their views.
    if (currentSector)
        for (Sector* n : currentSector->neighbors())
            if (!s->HasNeighbor(n)) RecycleView(rt::Ref<Sector>(n));
    for (Sector* n : s->neighbors()) {
        rt::Ref<ResourceContent> content = ContentOf(*n);
        if (!content) {
            content = GetOrLoad(n->x(), n->y());
            n->content = rt::Object(content);
        }
        // Already shown, so its view is left untouched.
        if (content->content) continue;
        std::shared_ptr<SectorInfo> view = Create();
        view->Reset(rt::Ref<Sector>(n), content);
        // Linked before BeginLoad, so if a prefab answers at once and ends the loader, Destroy
        // still finds this view and cuts it loose.
        content->content = view;
        view->BeginLoad();
        if (isDestroyed) return;  // a placement answered at once and ended the loader
    }
    // Runs after all new views have had their pick; what is left becomes idle.
    for (auto& [name, cache] : assetCaches) cache->CacheNow(recycleRoot.get());
    currentSector = s;
}

void SceneDecorLoader::Destroy() {
    // Both flags go up first: isDestroyed stops ShowPosition, and the shared flag behind gone_ can
    // still be read by placement coroutines once the loader itself is gone.
    isDestroyed = true;
    *gone_ = true;
    // Moved into a local, so code reached during the teardown finds assetCaches already empty.
    std::unordered_map<std::string, std::shared_ptr<AssetCache>> caches = std::move(assetCaches);
    assetCaches.clear();
    for (auto& [name, cache] : caches) cache->Destroy();
    DestroyObject(root);
    std::deque<std::shared_ptr<SectorInfo>> idle = std::move(recycle);
    recycle.clear();
    for (auto& view : idle) view->Destroy();
    // Shown views and their contents point at each other (and at their
    // sectors): cut the links so nothing outlives the loader.
    if (zone)
        zone->ForEach([](const rt::Ref<Sector>& s) {
            rt::Ref<ResourceContent> content = s ? ContentOf(*s) : nullptr;
            if (!content || !content->content) return;
            std::shared_ptr<SectorInfo> view = std::move(content->content);
            content->content.reset();
            // Makes pending answers for this view stale. Its list of instances is only cleared
            // here, because the sector objects hang below root, which was destroyed above.
            ++view->currentAssetId;
            view->currents.clear();
            view->content.reset();
            view->sector.reset();
        });
    currentSector.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneDecorLoader) {
    using BF::SceneDecorLoader;
    rt::Class<SceneDecorLoader>(m, "BF.SceneDecorLoader")
        .Ctor<>()
        .Field("isDestroyed", &SceneDecorLoader::isDestroyed)
        .Field("multiple", &SceneDecorLoader::multiple)
        .Field("zone", &SceneDecorLoader::zone)
        .Field("currentSector", &SceneDecorLoader::currentSector)
        .Method(
            "Init", +[](SceneDecorLoader& l, engine::Handle<engine::Transform> t) { l.Init(t.get()); })
        .Method("ShowPosition", &SceneDecorLoader::ShowPosition)
        .Method("GetOrLoad", &SceneDecorLoader::GetOrLoad)
        .Method("Destroy", &SceneDecorLoader::Destroy);
    // BeginLoad adds this component to each new sector root; its tasks run the placement
    // coroutines.
    engine::ComponentClass<SceneDecorLoader::ST>(m, "BF.SceneDecorLoader+SectorInfo+ST")
        .Base<engine::Behaviour>();
}
