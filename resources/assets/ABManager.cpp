/*
 * Reads the table that maps asset paths to bundles and bundles to their dependencies, and keeps
 * counted records of the bundles in use. A request creates or reuses a record, asks for the
 * dependencies first, then opens the bundle itself and runs the waiting callbacks. Released
 * records go back to a pool, so each carries a generation number that lets late callbacks
 * recognise a record that has since been reset. Initialize has to fill the tables before a load
 * can find its dependencies.
 */
#include "resources/assets/ABManager.h"

#include "core/log/Log.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetFrames.h"
#include "resources/assets/IntGroup.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

// Counts and indices of one table, checked against the bytes left so that
// nothing is allocated beyond what the file can hold. The file is read whole
// first: it is parsed byte by byte.
class TableReader {
public:
    explicit TableReader(std::span<const uint8_t> bytes) : bytes_(bytes), reader_(bytes) {}

    int32_t Varint() { return BinaryWRExtensions::Read7BitEncodedInt(reader_); }
    // A count whose items take at least `minBytes` each.
    int32_t Count(int64_t minBytes) {
        const int32_t n = Varint();
        if (n < 0) throw rt::OverflowException("Arithmetic operation resulted in an overflow.");
        // The product is taken in 64 bits because a large count times minBytes would overflow an
        // int32. With 10 bytes left and 3 per item, a count of 3 passes and 4 is refused.
        if (int64_t(n) * minBytes > int64_t(reader_.Remaining())) throw EndOfStreamError();
        return n;
    }
    std::string String() {
        const int32_t length = Count(1);
        // Taken after the length prefix, so it marks the first byte of the text. The loop only
        // moves the reader on; the decoding works on the original span.
        const size_t at = reader_.Position();
        for (int32_t i = 0; i < length; ++i) reader_.ReadByte();
        return rt::DecodeUtf8(bytes_.subspan(at, size_t(length)));
    }
    const std::string& At(const std::vector<std::string>& table) {
        // Indices are zero-based, and one equal to the table size is already out of range.
        const int32_t index = Varint();
        if (index < 0 || size_t(index) >= table.size())
            throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
        return table[size_t(index)];
    }

private:
    std::span<const uint8_t> bytes_;
    ByteReader reader_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The table

void ABManager::Initialize() {
    // Cleared before the lookup, so a missing stream leaves empty tables instead of those of an
    // earlier call.
    AssetToAssetBundle.Clear();
    Dependencies.Clear();
    rt::Ref<rt::Stream> stream = ResourcesPack::FindBaseStream("allassets");
    if (!stream) {
        Log::Error("allassets stream == null");
        return;
    }
    Initialize(stream);
}

// The layout is a string table followed by records that refer to it by index: bundle, asset count
// and assets, dependency count and dependencies. For example 2, 1 'a', 1 'b', 1, 1, 1, 0, 0 holds
// the strings a and b and one record that puts asset a into bundle b with no dependencies. A null
// stream just leaves both tables empty.
void ABManager::Initialize(const rt::Ref<rt::Stream>& stream) {
    AssetToAssetBundle.Clear();
    Dependencies.Clear();
    if (!stream) return;
    // Held back until the stream has been closed. An error from Close is only logged, so it cannot
    // replace the parse error.
    std::exception_ptr failure;
    try {
        const std::vector<uint8_t> bytes = stream->ReadToEnd();
        TableReader in(bytes);
        std::vector<std::string> strings;
        const int32_t n = in.Count(1);
        strings.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) strings.push_back(in.String());
        for (const std::string& s : strings) IntGroup::AddFile(s, 0);
        AssetToAssetBundle.Reserve(strings.size());  // at most one entry per string

        const int32_t records = in.Count(3);  // bundle, n and d take a byte each
        for (int32_t r = 0; r < records; ++r) {
            const std::string& bundle = in.At(strings);
            const int32_t count = in.Count(1);
            for (int32_t i = 0; i < count; ++i) AddToAssetToAssetBundle(in.At(strings), bundle);
            const int32_t d = in.Count(1);
            // A bundle without dependencies gets no entry; GetDependencies answers Emptys for it.
            if (d > 0) {
                auto deps = std::make_shared<std::vector<std::string>>();
                deps->reserve(size_t(d));
                for (int32_t i = 0; i < d; ++i) deps->push_back(in.At(strings));
                if (!Dependencies.Add(bundle, std::move(deps)))
                    throw rt::ArgumentException("An item with the same key has already been added. Key: " + bundle);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        stream->Close();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    if (failure) std::rethrow_exception(failure);
}

const std::string* ABManager::GetABNameByAssetPath(const std::string& assetPath) {
    if (const std::string* ab = AssetToAssetBundle.Find(assetPath)) return ab;
    Log::Error("assetPath:{0} not find AB!", assetPath);
    return nullptr;
}

void ABManager::AddToAssetToAssetBundle(const std::string& assetPath, const std::string& ab) {
    if (!AssetToAssetBundle.Add(assetPath, ab))
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + assetPath);
}

void ABManager::ForEachAssetPath(const std::function<void(const std::string&)>& fun) {
    for (const std::string& path : AssetToAssetBundle.Keys()) fun(path);
}

const ABManager::Names& ABManager::GetDependencies(const std::string& ab) {
    if (const Names* deps = Dependencies.Find(ab)) return *deps;
    return Emptys;
}

// ---------------------------------------------------------------------------
// Bundle assets

engine::AssetBundle* ABManager::Asset::assetBundle() const {
    // Through the file's record, whose source knows whether the bundle lives.
    if (!isDone || !hasBundle_) return nullptr;
    const AssetBundleLoad::ABPtr* record = AssetBundleLoad::Find(abName);
    return record ? (*record)->assetBundle() : nullptr;
}

// Prepares the record for the pool. The generation goes up and never back to zero, so a callback
// that remembered the old number no longer matches. The name and dependency list are lost here, so
// whatever needs them has to run before.
void ABManager::Asset::Reset() {
    isDone = false;
    hasBundle_ = false;
    abName.clear();
    dependencies.reset();
    RefCount = 0;
    OnEnds.clear();
    load_total_res = 0;
    selfRequested_ = false;
    ++generation_;
}

// A null bundle also ends the load: the record is done but has no bundle. The state is set before
// the callbacks, so one that asks for the same bundle gets the record at once. The list is moved
// out first because a callback may release the record, and Reset clears OnEnds.
void ABManager::Asset::End(engine::AssetBundle* bundle) {
    hasBundle_ = bundle != nullptr;
    isDone = true;
    const uint32_t generation = generation_;
    std::vector<OnEnd> ends = std::move(OnEnds);
    OnEnds.clear();
    for (const OnEnd& fun : ends) {
        try {
            fun(this);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        if (generation != generation_) return;  // released by a callback
    }
}

void ABManager::Asset::Release() {
    // Does nothing unless the table still holds this very record. RefCount is not consulted.
    if (AssetPtr* self = Assets.Find(abName); self && self->get() == this) {
        // Removing the entry drops the table's reference, so this copy keeps the record alive
        // until it has been released.
        AssetPtr keep = *self;
        Assets.Remove(abName);
        ReleaseRecord(keep);
    }
}

// Returns the record if it is done; onEnd is then not called, and the caller uses the result.
// Otherwise it returns null and onEnd follows when loading ends. The count rises in both cases:
// two requests during one load give RefCount 2 and two callbacks.
ABManager::Asset* ABManager::GetOrLoad(const std::string& ab, Asset::OnEnd onEnd) {
    if (const AssetPtr* found = Assets.Find(ab)) {
        const AssetPtr asset = *found;
        ++asset->RefCount;
        if (asset->isDone) return asset.get();
        if (onEnd) asset->OnEnds.push_back(std::move(onEnd));
        return nullptr;
    }
    AssetPtr asset;
    if (Pools.empty()) {
        asset = std::make_shared<Asset>();
    } else {
        asset = std::move(Pools.back());
        Pools.pop_back();
    }
    asset->abName = ab;
    if (onEnd) asset->OnEnds.push_back(std::move(onEnd));
    ++asset->RefCount;
    // Entered before Load starts, so a request for the same name made meanwhile joins this record.
    Assets.Add(ab, asset);
    Load(asset);
    return nullptr;
}

ABManager::Asset* ABManager::Get(const std::string& ab) {
    const AssetPtr* found = Assets.Find(ab);
    return found ? found->get() : nullptr;
}

// load_total_res counts the dependencies still pending. With three of them and one already loaded
// it reaches 2, and the second callback brings it to 0 and opens the bundle. The callback ignores
// its argument, so a dependency that ended without a bundle counts as finished too.
void ABManager::Load(const AssetPtr& asset) {
    asset->dependencies = GetDependencies(asset->abName);
    asset->load_total_res = 0;
    const uint32_t generation = asset->generation_;
    // A separate reference to the list, so the loop can finish even if a reset drops the record's
    // own.
    const Names deps = asset->dependencies;
    for (const std::string& dep : *deps) {
        auto onDep = [asset, generation](engine::AssetBundle*) {
            // The capture keeps the record alive but not its meaning: by now it may be serving
            // another bundle.
            if (asset->generation_ != generation) return;
            if (--asset->load_total_res == 0) OpenSelf(asset);
        };
        if (!AssetBundleLoad::GetOrLoad(dep, onDep, asset->abName)) ++asset->load_total_res;
    }
    // With nothing pending, no callback would open the bundle. It is handed to assetframes::Next,
    // and the generation is checked again when that runs.
    if (asset->load_total_res == 0) {
        assetframes::Next(
            [asset, generation] {
                if (asset->generation_ == generation) OpenSelf(asset);
            },
            "ABManager open bundle");
    }
}

void ABManager::OpenSelf(const AssetPtr& asset) {
    const uint32_t generation = asset->generation_;
    // Set before the request, so a release that happens during the call also gives back the
    // record's own file.
    asset->selfRequested_ = true;
    engine::AssetBundle* bundle = AssetBundleLoad::GetOrLoad(
        asset->abName,
        [asset, generation](engine::AssetBundle* b) {
            if (asset->generation_ == generation) asset->End(b);
        },
        asset->abName);
    // A bundle that is already there is returned directly, so End is called here; otherwise the
    // callback does it.
    if (bundle) asset->End(bundle);
}

// Gives back the file and each dependency under the same owner name they were requested with. The
// caller has already taken the record out of Assets. Reset comes after the releases, which need
// the name and the list.
void ABManager::ReleaseRecord(const AssetPtr& asset) {
    // A record released before it asked for its own file holds no count on it.
    if (asset->selfRequested_) AssetBundleLoad::Release(asset->abName, asset->abName);
    if (asset->dependencies)
        for (const std::string& dep : *asset->dependencies) AssetBundleLoad::Release(dep, asset->abName);
    asset->Reset();
    Pools.push_back(asset);
}

void ABManager::UnloadUnusedAssets() {
    // Collected first and removed afterwards, so the table does not change while it is being
    // walked. Records still loading stay, even at count zero.
    std::vector<AssetPtr> unused;
    Assets.ForEach([&](const std::string&, const AssetPtr& a) {
        if (a->isDone && a->RefCount == 0) unused.push_back(a);
    });
    for (const AssetPtr& a : unused) {
        Assets.Remove(a->abName);
        ReleaseRecord(a);
    }
}

// Releases every record whatever its count or state. The table is emptied first, so lookups made
// during the releases do not find a record about to be reset.
void ABManager::DestroyAll() {
    std::vector<AssetPtr> all;
    Assets.ForEach([&](const std::string&, const AssetPtr& a) { all.push_back(a); });
    Assets.Clear();
    for (const AssetPtr& a : all) ReleaseRecord(a);
}

// Appends to text without clearing it: the total, then one line per record such as "asset:ui
// refCount:2".
void ABManager::GetDebugInfo(std::string& text) {
    text += "AssetBundles.Asset Count:";
    text += std::to_string(Assets.Count());
    text += '\n';
    Assets.ForEach([&](const std::string& name, const AssetPtr& a) {
        text += rt::Format("asset:{0} refCount:{1}", name, a->RefCount);
        text += '\n';
    });
}

}  // namespace BF
