/*
 * Opens bundle files on request and shares each one among its holders by count. A request joins
 * the record in ABs or creates one, gives it a source and queues it in Waitings; UpdateWaiting
 * polls that queue each frame, gives back the loading slot and runs the callbacks. Releasing only
 * lowers the count, and UnloadUnusedAssets later closes finished records at zero. DestroyAll drops
 * everything and bumps pollGeneration, by which callbacks from before the teardown recognise that
 * they are stale.
 */
#include "resources/assets/AssetBundleLoad.h"

#include <filesystem>

#include "core/lang/Lang.h"
#include "core/log/Log.h"
#include "resources/assets/AssetFrames.h"
#include "resources/assets/AssetManager.h"
#include "resources/packs/ResourcesPack.h"
#include "runtime/Format.h"

namespace BF {

namespace {
// What a factory that failed or gave nothing leaves: done, without a bundle.
class NoBundle final : public IAB {
public:
    bool isDone() override { return true; }
    engine::AssetBundle* assetBundle() override { return nullptr; }
    void Unload() override {}
    void TryCloseStream() override {}
};
}  // namespace

// Drops the source without unloading its bundle, so a record that has a source goes through Unload
// first. The cleared url also tells a late store callback that the record was given up.
void AssetBundleLoad::AB::Reset() {
    ab.reset();
    url.clear();
    RefCount = 0;
    isDone = false;
    OnEnds.clear();
}

AssetBundleLoad::ABPtr AssetBundleLoad::Take() {
    if (Pools.empty()) return std::make_shared<AB>();
    ABPtr r = std::move(Pools.back());
    Pools.pop_back();
    return r;
}

// Past MaxPoolCount the record is simply let go; late callbacks may still hold it, pooled or not.
void AssetBundleLoad::Recycle(ABPtr record) {
    record->Reset();
    if (Pools.size() < MaxPoolCount) Pools.push_back(std::move(record));
}

// Deferred by a frame so that a caller of GetOrLoad never has its callback run before the call
// returns.
void AssetBundleLoad::CallNull(const OnEnd& fun) {
    if (!fun) return;
    assetframes::Next([fun] { fun(nullptr); }, "AssetBundleLoad callback");
}

engine::AssetBundle* AssetBundleLoad::GetOrLoad(const std::string& url, OnEnd fun, const std::string&) {
    if (const ABPtr* found = ABs.Find(url)) {
        const ABPtr record = *found;
        // Counted before the result is known: a record that finished without a bundle takes a
        // count too, and stays in the table as failed instead of being tried again.
        ++record->RefCount;
        if (record->isDone) {
            if (engine::AssetBundle* bundle = record->assetBundle()) return bundle;
            CallNull(fun);
            return nullptr;
        }
        if (fun) record->OnEnds.push_back(std::move(fun));
        return nullptr;
    }

    std::string name;
    // With index 2, "lang_res/a" is looked up as "Language/2/lang_res/a" and falls back to
    // "AB/lang_res/a". The table key stays the plain url, so a record opened before a language
    // change keeps serving the old variant.
    if (IsOpenLang && IsLangAB(url) && ResourcesPack::IsExistFile(CurrentLang + url)) name = CurrentLang + url;
    else name = "AB/" + url;

    int32_t offset = 0, length = 0;
    std::optional<std::string> file = ResourcesPack::Find(name, offset, length);
    if (!file) {
        Log::Error("AssetBundle:{0} file not find!", url);
        CallNull(fun);
        return nullptr;
    }
    // With the on-demand store a bundle may not be on disk yet: the store
    // fetches it first and the record gets its source then.
    bool onDisk = true;
    if (AssetManager::isMicroend.load()) {
        std::error_code ec;
        onDisk = std::filesystem::is_regular_file(*file, ec);
    }

    ABPtr record = Take();
    record->url = url;
    ++record->RefCount;
    if (fun) record->OnEnds.push_back(std::move(fun));
    // Entered before any source exists, so a second request for the same url joins this record
    // instead of opening the file twice.
    ABs.Add(url, record);
    if (onDisk) {
        // The source must be set before the record is queued: UpdateWaiting takes a queued record
        // without one as finished and gives back a slot.
        record->ab = CreateAB(*file, offset, length);
        AddWaiting(record);
        return nullptr;
    }
    const uint32_t generation = pollGeneration;
    ResourcesPack::Find(name, [record, url, generation](const std::optional<std::string>& path, int32_t o, int32_t l) {
        // Torn down (or the record handed to another bundle) meanwhile.
        if (generation != pollGeneration || record->url != url || record->ab || record->isDone) return;
        if (!path) {
            Log::Error("AssetBundle:{0} file not find!", url);
            // The entry may have been forgotten and the url opened again under another record,
            // which must stay.
            if (const ABPtr* found = ABs.Find(url); found && *found == record) ABs.Remove(url);
            // Moved out first because Recycle clears OnEnds.
            std::vector<OnEnd> ends = std::move(record->OnEnds);
            record->OnEnds.clear();
            for (const OnEnd& end : ends) CallNull(end);
            Recycle(record);
            return;
        }
        record->ab = CreateAB(*path, o, l);
        AddWaiting(record);
    });
    return nullptr;
}

void AssetBundleLoad::Release(const std::string& url, const std::string&) {
    if (const ABPtr* found = ABs.Find(url)) {
        // At zero the bundle stays open, and a new request can pick it up again until
        // UnloadUnusedAssets runs.
        --(*found)->RefCount;
        return;
    }
    Log::Error("ab {0} release must!", url);
}

void AssetBundleLoad::Release(const std::string& url) { ABs.Remove(url); }

// Not a plain query: true means a slot was taken. The record must then reach Waitings, since the
// poll is what gives the slot back.
bool AssetBundleLoad::IsCanLoading() {
    if (LoadingCount < MaxLoadingCount) {
        ++LoadingCount;
        return true;
    }
    return false;
}

IABPtr AssetBundleLoad::CreateAB(const std::string& file, int64_t offset, int64_t length) {
    if (IsCanLoading()) return CreateRealAB(file, offset, length);
    return AgentAB::Create(file, offset, length);
}

// Expects the caller to hold a slot already. The result is never null: a throwing or empty factory
// ends as a NoBundle, so the slot still comes back through the poll.
IABPtr AssetBundleLoad::CreateRealAB(const std::string& file, int64_t offset, int64_t length) {
    IABPtr source;
    if (ABFactory::CreateAB) {
        try {
            source = ABFactory::CreateAB(file, offset, length);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    if (!source) source = std::make_unique<NoBundle>();  // the load fails
    return source;
}

void AssetBundleLoad::AddWaiting(const ABPtr& record) {
    Waitings.push_back(record);
    if (!WaitFrame) {
        const uint32_t generation = pollGeneration;
        WaitFrame = assetframes::While([generation] { return UpdateWaiting(generation); }, "AssetBundleLoad.Waitings");
    }
}

bool AssetBundleLoad::UpdateWaiting(uint32_t generation) {
    if (generation != pollGeneration) return false;  // a teardown replaced this poll
    size_t count = Waitings.size();
    size_t waiting = 0;
    for (size_t i = 0; i < count && i < Waitings.size(); ++i) {
        // A copy, because callbacks can change Waitings and would invalidate a reference into it.
        ABPtr record = Waitings[i];
        if (!record) continue;
        if (record->ab && !record->ab->isDone()) {
            ++waiting;
            continue;
        }
        --LoadingCount;
        engine::AssetBundle* bundle = record->assetBundle();
        if (!bundle)
            Log::Error("load ab:{0} is null Count:{1} LoadingCount:{2}!", record->url, int32_t(ABs.Count()), LoadingCount);
        if (record->ab) record->ab->TryCloseStream();
        // Set before the callbacks, so a callback that asks for the same url gets the bundle at
        // once.
        record->isDone = true;
        std::vector<OnEnd> ends = std::move(record->OnEnds);
        record->OnEnds.clear();
        for (const OnEnd& fun : ends) {
            try {
                fun(record->assetBundle());
            } catch (...) {
                Log::Exception(std::current_exception());
            }
            // A callback ran DestroyAll: the queue and slot count now belong to a new generation.
            if (generation != pollGeneration) return false;
        }
        count = Waitings.size();
        // Leaves a hole instead of erasing, which keeps the index valid. Records queued by the
        // callbacks lie within the new count and are looked at in this same pass.
        if (i < Waitings.size() && Waitings[i] == record) Waitings[i] = nullptr;
    }
    if (waiting == 0) {
        Waitings.clear();
        WaitFrame = nullptr;
        return false;
    }
    // Holes are squeezed out only in a long queue; a shorter one keeps them until nothing waits
    // and it is cleared whole.
    if (waiting >= 20) std::erase(Waitings, nullptr);
    return true;
}

void AssetBundleLoad::Unload(AB& record) {
    if (record.ab) {
        record.ab->Unload();
        record.ab.reset();
    } else {
        Log::Error("url unload but ab is null!");
    }
}

void AssetBundleLoad::UnloadUnusedAssets() {
    std::vector<ABPtr> unused;
    // Collected first, so that the table is not changed while it is walked. Records still loading
    // are left alone even at zero.
    ABs.ForEach([&](const std::string&, const ABPtr& r) {
        if (r->isDone && r->RefCount == 0) unused.push_back(r);
    });
    for (ABPtr& r : unused) {
        ABs.Remove(r->url);
        Unload(*r);
        Recycle(std::move(r));
    }
}

void AssetBundleLoad::DestroyAll() {
    std::vector<ABPtr> all;
    ABs.ForEach([&](const std::string&, const ABPtr& r) { all.push_back(r); });
    ABs.Clear();
    Waitings.clear();
    if (WaitFrame) WaitFrame.Cannel();
    WaitFrame = nullptr;
    ++pollGeneration;
    // The cleared queue will never give its slots back, so the count restarts here. Callbacks
    // still pending are dropped uncalled by Recycle.
    LoadingCount = 0;
    for (ABPtr& r : all) {
        Unload(*r);
        Recycle(std::move(r));
    }
}

void AssetBundleLoad::SetLang() {
    const std::shared_ptr<ILang>& current = Lang::current();
    SetLang(Lang::isDefault() || !current, current ? current->index() : 0);
}

void AssetBundleLoad::SetLang(bool isDefault, int32_t index) {
    if (isDefault) {
        IsOpenLang = false;
        CurrentLang.clear();
    } else {
        IsOpenLang = true;
        CurrentLang = rt::Format("Language/{0}/", index);
    }
}

bool AssetBundleLoad::IsLangAB(const std::string& url) {
    return url.starts_with("atlas/__lang_") || url.starts_with("lang_res/");
}

void AssetBundleLoad::GetDebugInfo(std::string& text) {
    text += "AssetBundle Count:";
    text += std::to_string(ABs.Count());
    text += '\n';
    ABs.ForEach([&](const std::string& url, const ABPtr& r) {
        text += rt::Format("asset:{0} refCount:{1}", url, r->RefCount);
        text += '\n';
    });
}

}  // namespace BF
