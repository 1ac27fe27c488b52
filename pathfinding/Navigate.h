#pragma once
// Navigate: the record of one routing result: which terrains it went through
// and at which grid version of each, so that a result made stale by a grid
// copy taken while it was computed is searched again before anyone sees it.
// The path thread adds terrains; the main thread reads, subscribes and frees.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/RefCount.h"
#include "core/events/ActionEvent.h"
#include "runtime/Object.h"
#include "scene/SceneTerrainList.h"

namespace BF {

class STLFindPathTask;

class Navigate final : public IFree {
public:
    // One recorded terrain. Made on the path thread, freed on the main
    // thread: the pool is the locked form.
    class Data final : public RefCount<Data> {
    public:
        static constexpr bool kLockedPool = true;
        rt::Ref<SceneTerrainList::Terrain> t;
        int32_t version = 0;
        // The terrain's task has taken a grid copy since the record.
        bool isDirty() const;
        void Free() override;

        // Records taken from the pool and not yet returned (for leak checks).
        static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

    private:
        friend class Navigate;
        static inline std::atomic<int32_t> sLive{0};
    };

    std::vector<Data*> terrains;  // each holds one reference
    std::vector<rt::Ref<Ev::IEventLink>> eventLinks;
    rt::Ref<STLFindPathTask> task;

    // A record from the pool (locked: the path thread takes, the main thread frees).
    static Navigate* GetOrCreate();
    static void Recycle(Navigate* navigate);
    static constexpr bool kLockedPool = true;

    // Path thread: records the terrain at its task's current version.
    void Add(const rt::Ref<SceneTerrainList::Terrain>& terrain);
    bool isDirty() const;
    // Main thread: the first walking-layer change of any recorded terrain
    // drops every such subscription, then calls onChange once.
    void Add(std::function<void()> onChange);
    void Release();
    // Drops the subscriptions only.
    void ReleaseLinks();

    void Free() override;

    // Records handed out and not yet recycled (for leak checks).
    static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

private:
    static inline std::atomic<int32_t> sLive{0};
};

}  // namespace BF
