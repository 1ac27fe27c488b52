#pragma once
// The opened bundle files: one record per bundle file, counted by its
// holders, opened through a bundle source (IAB.h) with at most
// MaxLoadingCount engine loads in flight, polled once per frame. Language
// bundles open their variant under CurrentLang when the resource set has it.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "resources/assets/IAB.h"
#include "resources/packs/OrderedMap.h"

namespace BF {

class AssetBundleLoad {
public:
    using OnEnd = std::function<void(engine::AssetBundle*)>;

    // One bundle file.
    class AB {
    public:
        IABPtr ab;        // null after unload
        std::string url;  // bundle name
        int32_t RefCount = 0;
        bool isDone = false;
        std::vector<OnEnd> OnEnds;

        engine::AssetBundle* assetBundle() const { return ab ? ab->assetBundle() : nullptr; }
        void Reset();
    };
    using ABPtr = std::shared_ptr<AB>;

    // One count on the bundle file `url`, opening it when needed. The engine
    // bundle at once when the record is done with one; else null, and
    // fun(bundle or null) on a later frame. `parent` names the asking bundle
    // asset; it is not used.
    static engine::AssetBundle* GetOrLoad(const std::string& url, OnEnd fun, const std::string& parent = {});
    // One count back; "ab {0} release must!" for a name not in the table.
    static void Release(const std::string& url, const std::string& parent);
    // Forgets the table entry without unloading it.
    static void Release(const std::string& url);
    // Takes a loading slot when one is free.
    static bool IsCanLoading();
    // The factory's source when a slot was free, else an agent that waits for one.
    static IABPtr CreateAB(const std::string& file, int64_t offset, int64_t length);
    static IABPtr CreateRealAB(const std::string& file, int64_t offset, int64_t length);

    // Reads the current language: the default clears IsOpenLang and
    // CurrentLang, any other sets "Language/{index}/".
    static void SetLang();
    static void SetLang(bool isDefault, int32_t index);
    // "atlas/__lang_..." and "lang_res/..." are language bundles.
    static bool IsLangAB(const std::string& url);

    static int32_t TotalCount() { return int32_t(ABs.Count()); }
    static void UnloadUnusedAssets();
    static void DestroyAll();
    static void GetDebugInfo(std::string& text);
    static const ABPtr* Find(const std::string& url) { return ABs.Find(url); }

    static inline OrderedMap<ABPtr> ABs;
    static inline std::vector<ABPtr> Waitings;  // null entries are holes
    static inline TimerFrame::Handle WaitFrame;
    static inline int32_t LoadingCount = 0;
    static inline int32_t MaxLoadingCount = 30;
    static inline bool IsOpenLang = false;
    static inline std::string CurrentLang;  // empty when no language is open
    static constexpr size_t MaxPoolCount = 50;

private:
    static void AddWaiting(const ABPtr& record);
    static bool UpdateWaiting(uint32_t generation);
    static void Unload(AB& record);
    static void Recycle(ABPtr record);
    static ABPtr Take();
    static void CallNull(const OnEnd& fun);
    static inline std::vector<ABPtr> Pools;
    static inline uint32_t pollGeneration = 0;
};

}  // namespace BF
