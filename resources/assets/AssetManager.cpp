/*
 * Keeps one request per asset path in a table: a load finds the entry or takes a request object
 * from the free list, waits for the atlases it needs, opens the bundle, loads the asset and runs
 * the end callbacks. References are counted, but a request that drops to zero keeps its asset and
 * its place in the table until a frame check sees enough idle ones and runs an unload pass.
 * Request objects are reused, so their asynchronous steps capture generation_ and do nothing once
 * a reset has changed it. HTTP icons reach the same end call by another route, and scenes have a
 * table of their own.
 */
#include "resources/assets/AssetManager.h"

#include <filesystem>
#include <fstream>

#include "app/host/ProgramConfig.h"
#include "core/log/Log.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetKinds.h"
#include "engine/content/SceneManager.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetFrames.h"
#include "resources/assets/AutoDestroy.h"
#include "resources/assets/IntGroup.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/transfer/HttpFactory.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"

namespace BF {

namespace {

// Every request ever made lives for the process; the free list reuses those
// an unload pass gives back.
std::vector<std::unique_ptr<AssetManager::AssetRequest>>& AllRequests() {
    // Held through unique_ptr so that growth of the vector leaves the requests where they are; the
    // table, the free list and the pending callbacks keep raw pointers to them.
    static std::vector<std::unique_ptr<AssetManager::AssetRequest>> all;
    return all;
}
// Filled at the back by Destroy and emptied from the front by CreateRequest, so the request idle
// longest is reused first.
std::deque<AssetManager::AssetRequest*>& s_pools() {
    static std::deque<AssetManager::AssetRequest*> pools;
    return pools;
}

}  // namespace

std::function<void(engine::SpriteAtlas*)> AssetManager::AssetRequest::s_Register = [](engine::SpriteAtlas* atlas) {
    engine::SpriteAtlasManager::Register(atlas);
};

// ---------------------------------------------------------------------------
// AssetRequest

void AssetManager::AssetRequest::AddRef() {
    // After a teardown ZeroCount belongs to the new requests, so a late AddRef or SubRef on a
    // retired one must not move it.
    if (retired_) return;
    // ZeroCount is the number of requests at refCount 0, so it changes only when a count leaves or
    // reaches zero. A new request adds 1 in CreateRequest and takes it off again with the first
    // AddRef in Load.
    if (refCount == 0) --ZeroCount;
    ++refCount;
}

// Gives back several references in one step, for example 3 of 3, which makes the request idle.
// Nothing is unloaded here, so a Load before the next unload pass gets the asset back without
// loading. Callers must not give back more than they took, because only a result of exactly 0 is
// counted as idle.
void AssetManager::AssetRequest::SubRef(int count) {
    if (retired_) return;
    refCount -= count;
    if (refCount == 0) ++ZeroCount;
}

// Callbacks run in the order they were added; one added while OnEndCall is running its loop is
// still reached by that loop.
void AssetManager::AssetRequest::AddEnd(AssetEnd onEnd) {
    if (onEnd) OnEnds.push_back(std::move(onEnd));
}

engine::AssetBundle* AssetManager::AssetRequest::assetBundle() const {
    ABManager::Asset* a = BundleAsset();
    return a ? a->assetBundle() : nullptr;
}

engine::Texture2D* AssetManager::AssetRequest::texture() const {
    return dynamic_cast<engine::Texture2D*>(texture_.get());
}

// True when the asset's own bundle or one of its listed dependencies is a language bundle. Before
// a bundle record has arrived, and for icons over HTTP, the answer is false.
bool AssetManager::AssetRequest::isLangRes() const {
    ABManager::Asset* a = BundleAsset();
    if (!a) return false;
    if (AssetBundleLoad::IsLangAB(a->abName)) return true;
    if (a->dependencies)
        for (const std::string& d : *a->dependencies)
            if (AssetBundleLoad::IsLangAB(d)) return true;
    return false;
}

// The pointer refers into the bundle record, so copy the name if it must outlast that record's
// use.
const std::string* AssetManager::AssetRequest::abName() const {
    ABManager::Asset* a = BundleAsset();
    return a ? &a->abName : nullptr;
}

// Compares the generation stored by OnLoadAssetEnd with the record's present one. Without the
// check, Unload could give back a count on a record that by now serves another bundle.
ABManager::Asset* AssetManager::AssetRequest::BundleAsset() const {
    return ab_asset && ab_asset->generation() == abGeneration_ ? ab_asset : nullptr;
}

AssetManager::AssetRequest* AssetManager::AssetRequest::CreateRequest(const std::string& file, AssetType type,
                                                                     AssetEnd onEnd) {
    AssetRequest* r;
    if (s_pools().empty()) {
        AllRequests().push_back(std::make_unique<AssetRequest>());
        r = AllRequests().back().get();
    } else {
        r = s_pools().front();
        s_pools().pop_front();
    }
    // Reset empties OnEnds, so onEnd may be added only after it. It also sets the count to 0
    // without touching ZeroCount, hence the increment that follows.
    r->Reset(file, type);
    ++ZeroCount;
    if (onEnd) r->OnEnds.push_back(std::move(onEnd));
    return r;
}

// Leaves ZeroCount, LoadingCount and the references on atlases and bundle as they are; the caller
// settles those first. The new generation turns callbacks still pending from the former use into
// no-ops.
void AssetManager::AssetRequest::Reset(const std::string& path, AssetType type) {
    refCount = 0;
    isDone_ = false;
    assetPath_ = path;
    asset_.reset();
    srcType_ = type;
    atlas_.clear();
    OnEnds.clear();
    ab_asset = nullptr;
    ClearTexture();
    ++generation_;
}

// Only MakeSprite sets texture_, so the texture destroyed here is one this request created itself,
// not one from a bundle.
void AssetManager::AssetRequest::ClearTexture() {
    if (engine::Object* t = texture_.get()) engine::Object::DestroyImmediate(t);
    texture_.reset();
}

void AssetManager::AssetRequest::SetAsset(engine::Object* object) { asset_ = engine::Handle<engine::Object>(object); }

// Takes one of three routes: an image with exactly one atlas is cut from that atlas and never
// opens its own bundle, an asset without atlases opens its bundle at once, and the others open it
// after the last atlas has ended.
void AssetManager::AssetRequest::BeginLoad(bool withAtlases) {
    ++LoadingCount;
    ArmUnloadCheck();
    if (withAtlases && s_GetAtlases)
        if (auto atlases = s_GetAtlases(assetPath_)) atlas_ = *atlases;
    // A request never waits for itself (a damaged table can list it).
    std::erase(atlas_, assetPath_);
    const uint32_t generation = generation_;

    if (atlas_.size() == 1 && IsSprite(assetPath_)) {
        const std::string atlasPath = atlas_[0];
        // The returned handle is ignored, but the reference taken with it is kept: Unload gives it
        // back by looking up the paths in atlas_.
        LoadNeededAtlas(atlasPath, [this, generation, atlasPath](IAsset* a) {
            if (generation != generation_) return;
            auto* sa = a ? dynamic_cast<engine::SpriteAtlas*>(a->asset()) : nullptr;
            if (sa) SetAsset(sa->GetSprite(engine::FileStem(assetPath_)));
            else Log::Error("sa:{0} is null!", atlasPath);
            // A missing atlas still ends the request, with a null asset, so that waiting callers
            // are told.
            OnEndCall();
        });
        return;
    }
    if (atlas_.empty()) {
        OpenBundle();
        return;
    }
    // Set to the full number before the first atlas is asked for, so an early end cannot open the
    // bundle too soon. With three atlases it goes 2, 1, 0, and the third end opens it. An atlas
    // that failed counts down as well.
    auto remaining = std::make_shared<size_t>(atlas_.size());
    // The loop runs over a copy because a reset during one of the loads clears atlas_; the
    // generation test after each load then stops the loop.
    const std::vector<std::string> atlases = atlas_;
    for (const std::string& path : atlases) {
        LoadNeededAtlas(path, [this, generation, remaining](IAsset*) {
            if (generation != generation_) return;
            if (--*remaining == 0) OpenBundle();
        });
        if (generation != generation_) return;
    }
}

void AssetManager::AssetRequest::OpenBundle() {
    const uint32_t generation = generation_;
    const std::string* bundle = ABManager::GetABNameByAssetPath(assetPath_);
    // An asset that belongs to no bundle ends with a null asset, one frame later so that Load has
    // returned the handle before the callbacks run.
    if (!bundle) {
        EndNextFrame("AssetRequest end");
        return;
    }
    const std::string name = *bundle;
    ABManager::Asset* a = ABManager::GetOrLoad(name, [this, generation](ABManager::Asset* done) {
        if (generation == generation_) OnLoadAssetEnd(done);
    });
    // A record that is there at once is passed on in the next frame, which keeps the end callbacks
    // out of the caller's Load. It may be released and reused in between, so its generation is
    // captured too; on a mismatch the request ends as failed.
    if (a) {
        assetframes::Next(
            [this, generation, a, abGeneration = a->generation()] {
                if (generation == generation_) OnLoadAssetEnd(a->generation() == abGeneration ? a : nullptr);
            },
            "AssetRequest bundle");
    }
}

void AssetManager::AssetRequest::OnLoadAssetEnd(ABManager::Asset* a) {
    // Stored before the bundle is tested: even if the load fails, Unload must give back the count
    // on the record.
    ab_asset = a;
    abGeneration_ = a ? a->generation() : 0;
    engine::AssetBundle* bundle = a ? a->assetBundle() : nullptr;
    if (!bundle) {
        Log::Error("OnLoadAssetEnd:{0} is null!", assetPath_);
        asset_.reset();
        OnEndCall();
        return;
    }
    rt::Ref<engine::AssetBundleRequest> op = bundle->LoadAssetAsync(assetPath_, srcType_);
    // A null operation ends the request with a null asset; a finished one is used without waiting
    // for a frame.
    if (!op || op->isDone()) {
        SetAsset(op ? op->asset() : nullptr);
        OnEndCall();
        return;
    }
    const uint32_t generation = generation_;
    // Polls once per frame update: true keeps the callback, false removes it. The captured op
    // keeps the operation referenced meanwhile.
    assetframes::While(
        [this, generation, op] {
            if (generation != generation_) return false;
            if (!op->isDone()) return true;
            SetAsset(op->asset());
            OnEndCall();
            return false;
        },
        "AssetRequest asset load");
}

void AssetManager::AssetRequest::EndNextFrame(const char* what) {
    const uint32_t generation = generation_;
    assetframes::Next(
        [this, generation] {
            // The isDone_ test keeps this callback from ending a request that has ended meanwhile,
            // which would lower LoadingCount twice.
            if (generation == generation_ && !isDone_) OnEndCall();
        },
        what);
}

// Common end of bundle, atlas and HTTP loads, failed ones included: a null asset is logged, yet
// the callbacks still run and must test asset() themselves.
void AssetManager::AssetRequest::OnEndCall() {
    if (!asset_) Log::Error("url:{0} asset is null!", assetPath_);
    --LoadingCount;
    if (engine::HasExtension(assetPath_, engine::extensions::kSpriteAtlas)) {
        if (auto* atlas = dynamic_cast<engine::SpriteAtlas*>(asset_.get()); atlas && s_Register) {
            // A failing registration is logged and must not stop the request from becoming done.
            try {
                s_Register(atlas);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
    }
    // Set before the callbacks, so they see a finished request, and a Load of the same path from
    // inside one is answered on the next frame instead of being appended to this list.
    isDone_ = true;
    const uint32_t generation = generation_;
    for (size_t i = 0; i < OnEnds.size(); ++i) {
        // Copied because the callback may add to OnEnds, which can move its elements, or reset the
        // request, which destroys them while the function is still running.
        AssetEnd fun = OnEnds[i];
        try {
            fun(this);
        } catch (...) {
            Log::Error("url:{0}", assetPath_);
            Log::Exception(std::current_exception());
        }
        if (generation != generation_) return;  // torn down by a callback
    }
    OnEnds.clear();
}

// Works only when the loaded asset is an object template. A missing asset, another type or an
// exception while copying is logged and gives null, so callers must test the result.
engine::SceneObject* AssetManager::AssetRequest::Instantiate() {
    engine::Object* a = asset_.get();
    if (!a) {
        Log::Error("Instantiate url:{0} is null!", assetPath_);
        return nullptr;
    }
    auto* tpl = dynamic_cast<engine::Template*>(a);
    if (!tpl) {
        Log::Error("Instantiate url:{0} is not an object template!", assetPath_);
        return nullptr;
    }
    engine::SceneObject* copy = nullptr;
    try {
        copy = engine::Instantiate(tpl);
        if (copy) {
            copy->name(tpl->name());
            AutoDestroy::Add(copy, this);
        }
    } catch (...) {
        Log::Error("url:{0} Instantiate error!", assetPath_);
        Log::Exception(std::current_exception());
        copy = nullptr;
    }
    // Done last, once the copy has its name and is tied to this request. The copy becomes active
    // even if the template is stored inactive.
    if (copy) copy->SetActive(true);
    return copy;
}

// Expects a finished request with count 0 that is already out of the table. The decrement takes it
// out of the idle number, and the counts must be given back before Destroy, whose reset clears
// atlas_.
void AssetManager::AssetRequest::Unload() {
    --ZeroCount;
    for (const std::string& path : atlas_) {
        if (IAsset* r = GetRequest(path)) r->SubRef();
        else Log::Error("assetPath:{0} atlas:{1} not find!", assetPath_, path);
    }
    if (ABManager::Asset* a = BundleAsset()) a->SubRef();
    ab_asset = nullptr;
    Destroy();
}

void AssetManager::AssetRequest::Destroy() {
    Reset({}, nullptr);
    s_pools().push_back(this);
}

// The object stays owned by AllRequests but never enters the free list, so a handle kept past the
// teardown still points to a valid request, now with a null asset.
void AssetManager::AssetRequest::Retire() {
    Reset({}, nullptr);
    retired_ = true;
}


// ---------------------------------------------------------------------------
// Icons over HTTP

void AssetManager::AssetRequest::BeginLoadByHttp(GetURL getURL) {
    ++LoadingCount;
    // Named by the hash of the asset path and not of the resolved URL, so a cached image is found
    // without calling getURL.
    const std::string cacheFile =
        rt::Format("{0}Icon/{1}", ::ResourcesPath::LocalTempPath(), IntGroup::GetHashCode(assetPath_));
    const uint32_t generation = generation_;
    std::error_code ec;
    if (std::filesystem::exists(cacheFile, ec)) {
        if (MakeSprite(cacheFile)) {
            EndNextFrame("AssetRequest icon");
            return;
        }
        asset_.reset();
        // A damaged cache file goes, and the image is downloaded again.
        std::filesystem::remove(cacheFile, ec);
        if (ec) Log::Error("assetPath:{0} delete {1} error:{2}", assetPath_, cacheFile, ec.message());
    }
    // The resolver may call this at once or much later; a URL that arrives after a reset is
    // dropped.
    auto start = [this, generation, cacheFile](const std::string& url) {
        if (generation == generation_) LoadHttpFile(cacheFile, url);
    };
    if (getURL) {
        try {
            getURL(assetPath_, start);
        } catch (...) {
            Log::Exception(std::current_exception());
            EndNextFrame("AssetRequest icon");
        }
    } else {
        start(assetPath_);
    }
}

void AssetManager::AssetRequest::LoadHttpFile(const std::string& cacheFile, const std::string& url) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cacheFile).parent_path(), ec);
    HttpDownRef down;
    try {
        down = HttpFactory::Down(url, cacheFile, 0, false);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // An exception and a null result end the same way: logged, then finished on the next frame
    // with a null asset.
    if (!down) {
        Log::Error("assetPath:{0} error:{1}", assetPath_, "no download");
        EndNextFrame("AssetRequest icon");
        return;
    }
    const uint32_t generation = generation_;
    // A reset request disposes of its download and stops polling. A download error, or a file that
    // is no image, still reaches OnEndCall, with a null asset.
    auto poll = [this, generation, down, cacheFile] {
        if (generation != generation_) {
            down->OnDispose();
            return false;
        }
        if (!down->isDone()) return true;
        if (std::optional<std::string> error = down->error()) Log::Error("assetPath:{0} error:{1}", assetPath_, *error);
        else MakeSprite(cacheFile);
        OnEndCall();
        return false;
    };
    // Without a frame-callback manager (logged) the download cannot be
    // watched, and the request stays loading like any other load.
    if (!assetframes::While(poll, "AssetRequest download")) down->OnDispose();
}

bool AssetManager::AssetRequest::MakeSprite(const std::string& file) {
    ClearTexture();
    try {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::Texture2D* tex = engine::Texture2D::Create(1, 1);
        // Stored right after creation so that the ClearTexture in the handler destroys it if a
        // later step throws. An unreadable file gives no bytes and fails the same way.
        texture_ = engine::Handle<engine::Object>(tex);
        if (bytes.empty() || !tex->LoadImage(bytes, true))
            throw std::runtime_error(rt::Format("assetPath:{0} file:{1} is no image!", assetPath_, file));
        // The size is read after LoadImage, which replaces the 1 by 1 texture: a 64 by 48 image
        // gives a rect of 64 by 48, with the pivot in its centre.
        engine::Sprite* sprite = engine::Sprite::Create(
            tex, engine::Rect(0, 0, float(tex->width()), float(tex->height())), engine::Vector2(0.5f, 0.5f));
        if (!sprite) throw std::runtime_error(rt::Format("assetPath:{0} sprite not made!", assetPath_));
        SetAsset(sprite);
        return true;
    } catch (...) {
        Log::Exception(std::current_exception());
        ClearTexture();
        asset_.reset();
        return false;
    }
}

// Shares the table with bundle loads: if the path already has a request, that one is returned and
// getURL is not called.
IAsset* AssetManager::LoadHttp(const std::string& file, AssetEnd onEnd, AssetRequest::GetURL getURL) {
    return Load(file, rt::TypeOf<engine::Sprite>(), std::move(onEnd), true, std::move(getURL));
}

// ---------------------------------------------------------------------------
// Scenes

void AssetManager::LoadScene(const std::string& path, int mode, std::function<void(ABManager::Asset*)> onEnd) {
    const std::string* bundle = ABManager::GetABNameByAssetPath(path);
    if (!bundle) return;
    auto next = [path, mode, onEnd](ABManager::Asset* a) {
        // One entry per path: a second load of a loaded scene fails here,
        // before the engine load, and gives its bundle count back.
        if (!Scenes.Add(path, a)) {
            Log::Error("LoadScene:{0} An item with the same key has already been added.", path);
            if (a) a->SubRef();
            return;
        }
        rt::Ref<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(
            std::string(engine::FileStem(path)), mode == 1 ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
        if (!op) return;  // the engine reported it
        if (op->isDone()) {
            if (onEnd) onEnd(a);
            return;
        }
        // A teardown meanwhile releases the bundle asset: its end is dropped.
        const uint32_t generation = a ? a->generation() : 0;
        assetframes::While(
            [op, onEnd, a, generation] {
                if (!op->isDone()) return true;
                if (onEnd && (!a || a->generation() == generation)) onEnd(a);
                return false;
            },
            "AssetManager.LoadScene");
    };
    // With the record already there, the scene load starts inside this call; otherwise next runs
    // when the record arrives.
    if (ABManager::Asset* a = ABManager::GetOrLoad(*bundle, next)) next(a);
}

void AssetManager::UnloadScene(const std::string& path) {
    // Gives back the count held since LoadScene and removes the entry, so the path can be loaded
    // again. The pointer leads into the table, so it is used before Remove. The engine is asked to
    // unload the scene even when the table has no entry.
    if (ABManager::Asset* const* a = Scenes.Find(path)) {
        if (*a) (*a)->SubRef();
        Scenes.Remove(path);
    }
    engine::SceneManager::UnloadSceneAsync(std::string(engine::FileStem(path)));
}

// ---------------------------------------------------------------------------
// AssetManager

IAsset* AssetManager::LoadType(const std::string& file, AssetType type, AssetEnd onEnd) {
    return Load(file, type, std::move(onEnd), false, nullptr);
}

IAsset* AssetManager::LoadNeededAtlas(const std::string& file, AssetEnd onEnd) {
    return Load(file, rt::TypeOf<engine::SpriteAtlas>(), std::move(onEnd), false, nullptr, false);
}

IAsset* AssetManager::Load(const std::string& file, AssetType type, AssetEnd onEnd, bool http,
                           AssetRequest::GetURL getURL, bool withAtlases) {
    // A path already in the table keeps its first type and source; the arguments for these are
    // ignored here, and only a reference and the callback are added.
    if (AssetRequest* const* found = requests.Find(file)) {
        AssetRequest* r = *found;
        r->AddRef();
        if (onEnd) {
            if (r->isDone_) {
                // If the request is unloaded and reused before the next frame, the callback is
                // dropped instead of receiving another path's asset.
                const uint32_t generation = r->generation_;
                assetframes::Next(
                    [r, generation, onEnd = std::move(onEnd)] {
                        if (generation == r->generation_) onEnd(r);
                    },
                    "AssetManager.Load callback");
            } else {
                r->OnEnds.push_back(std::move(onEnd));
            }
        }
        return r;
    }
    AssetRequest* r = AssetRequest::CreateRequest(file, type, std::move(onEnd));
    // Counted and entered in the table before loading begins, so that a nested Load of the same
    // path finds this request instead of making a second one.
    r->AddRef();
    requests.Add(file, r);
    if (http) r->BeginLoadByHttp(std::move(getURL));
    else r->BeginLoad(withAtlases);
    return r;
}

IAsset* AssetManager::LoadByGroupType(const std::string& group, const std::string& name, AssetType type,
                                      AssetEnd onEnd) {
    std::string path;
    if (IntGroup::tryGetValue(group, name, path)) return LoadType(path, type, std::move(onEnd));
    Log::Error("group:{0} asset:{1} not find!", group, name);
    if (onEnd) assetframes::Next([onEnd = std::move(onEnd)] { onEnd(nullptr); }, "AssetManager.LoadByGroup callback");
    return nullptr;
}

IAsset* AssetManager::GetRequest(const std::string& file) {
    AssetRequest* const* found = requests.Find(file);
    return found ? *found : nullptr;
}

bool AssetManager::IsLive(const IAsset* handle) {
    // A null handle and another kind of IAsset both fail the cast. Requests are never freed, so
    // retired_ can be read even long after a teardown.
    const auto* r = dynamic_cast<const AssetRequest*>(handle);
    return r && !r->retired_;
}

engine::Object* AssetManager::Get(const std::string& file) {
    IAsset* r = GetRequest(file);
    return r ? r->asset() : nullptr;
}

engine::Object* AssetManager::ResolveAsset(std::string_view path, AssetType type) {
    const std::string key(path);
    // The engine checks that the asset fits the field.
    if (engine::Object* loaded = Get(key)) return loaded;
    // Also reached while a request for the path is still loading, as its asset is null until then.
    // Only lookups follow, so a closed bundle is not opened.
    const std::string* bundleName = ABManager::AssetToAssetBundle.Find(key);
    if (!bundleName) return nullptr;
    const AssetBundleLoad::ABPtr* record = AssetBundleLoad::Find(*bundleName);
    engine::AssetBundle* bundle = record ? (*record)->assetBundle() : nullptr;
    return bundle ? bundle->LoadAsset(path, type) : nullptr;
}

bool AssetManager::IsSprite(const std::string& assetPath) {
    return engine::HasExtension(assetPath, ".png") || engine::HasExtension(assetPath, ".jpg");
}

void AssetManager::ArmUnloadCheck() {
    // One check at a time. If no frame callback could be registered, the handle stays null and the
    // next BeginLoad tries again.
    if (s_check_delete) return;
    s_check_delete = assetframes::While(
        [] {
            // With the default limit of 30, 29 idle requests keep it waiting and the 30th starts
            // the pass.
            if (ZeroCount < AssetCountUnload) return true;
            // Cleared before the pass because this callback ends with it; the next BeginLoad arms
            // a new one.
            s_check_delete = nullptr;
            UnloadUnusedAssets();
            return false;
        },
        "AssetManager unload check");
}

void AssetManager::UnloadUnusedAssets() {
    // Collected first, since removing entries would change the table being walked. Requests still
    // loading are left alone even at count 0.
    std::vector<AssetRequest*> idle;
    requests.ForEach([&](const std::string&, AssetRequest* r) {
        if (r->isDone_ && r->refCount == 0) idle.push_back(r);
    });
    for (AssetRequest* r : idle) {
        // Must come before Unload, which clears assetPath_.
        requests.Remove(r->assetPath_);
        r->Unload();
    }
    // Runs after the requests, so the bundle layers see the counts just given back.
    ABManager::UnloadUnusedAssets();
    AssetBundleLoad::UnloadUnusedAssets();
}

void AssetManager::ReleaseLang() {
    int32_t before;
    // An unloaded request can bring its atlas to zero only after the idle list was made, so one
    // pass is not enough. With a sprite and its atlas, Count goes from 2 to 1 to 0, and a third
    // pass that changes nothing ends the loop.
    do {
        before = Count();
        UnloadUnusedAssets();
    } while (Count() != before);
    // Only reports: language assets that someone still holds stay loaded.
    requests.ForEach([](const std::string& path, AssetRequest* r) {
        if (r->isLangRes()) Log::Error(path + "相关资源未卸载!");
    });
}

void AssetManager::Release() {
    std::vector<AssetRequest*> all;
    requests.ForEach([&](const std::string&, AssetRequest* r) { all.push_back(r); });
    requests.Clear();
    Scenes.Clear();
    // Holders may outlive the teardown: its requests are retired, not reused.
    for (AssetRequest* r : all) r->Retire();
    ABManager::DestroyAll();
    AssetBundleLoad::DestroyAll();
}

void AssetManager::DestroyAll() {
    Release();
    IntGroup::Clear();
    if (s_SpritesRelease) s_SpritesRelease();
    // Retired requests leave both counters untouched, and loads cut off in flight never reach
    // OnEndCall, so the counters are set back here.
    LoadingCount = 0;
    ZeroCount = 0;
}

const std::string& AssetManager::VersionInfo() {
    // If the first read comes before a resource set with a version is there, the res part stays
    // empty for the rest of the process.
    if (!s_VersionInfoMade) {
        std::string res;
        if (auto set = ResourcesPack::Instance())
            if (auto config = set->config(); config && config->version) res = config->version->ToString();
        s_VersionInfo = rt::Format("app:{0}\nres:{1}", ProgramConfig::Default().version.ToString(), res);
        s_VersionInfoMade = true;
    }
    return s_VersionInfo;
}

void AssetManager::GetDebugInfo(std::string& text) {
    text += "AssetRequest Count:";
    text += std::to_string(requests.Count());
    text += '\n';
    requests.ForEach([&](const std::string& path, AssetRequest* r) {
        text += rt::Format("asset:{0} refCount:{1}", path, r->refCount);
        text += '\n';
    });
}

std::string AssetManager::GetDebugInfo() {
    std::string text;
    GetDebugInfo(text);
    ABManager::GetDebugInfo(text);
    AssetBundleLoad::GetDebugInfo(text);
    return text;
}

void AssetManager::GetSummaryInfo(std::string& text) {
    // Idle requests over all requests: 12/80 means 80 in the table, 12 of them held by nobody.
    text += rt::Format("资源总数:{0}/{1}", ZeroCount, Count());
    text += '\n';
    text += rt::Format("AB总数:{0}", AssetBundleLoad::TotalCount());
    text += '\n';
}

}  // namespace BF
