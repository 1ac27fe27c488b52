#pragma once
// SpriteRenderers: the batches of a batched per-cell renderer. Each shown
// cell is a pooled sprite record; a rebuild writes them into batch 0 (a
// SpriteSR on the component's own object) and child batches "depth:{0}"
// (batch n at z (1 - n) × 0.001), one batch per texture run.
//
// WSRendererBase adds the parent grid, the build-in fall and the once-a-
// frame rebuild: the first SetDirty of a frame registers one late group-0
// callback; RefreshNow rebuilds at once and cancels it; disabling the
// component cancels it. The fall moves records by update-list callbacks.
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/CellMap.h"
#include "tilerender/SpriteSR.h"
#include "tilerender/WayResources.h"

namespace BF {

class SpriteRenderers : public engine::Behaviour {
public:
    using Record = SpriteSR::Renderer;

    // Shared by every batch; none lets each batch make its own.
    engine::Handle<engine::Material> material;

    // 0 without a default batch, else the child batches + 1.
    int32_t currentIndex() const;
    SpriteSR* GetDefault();
    // 0: the default batch; n: child batch n - 1, made when missing.
    SpriteSR* GetOrCreate(int32_t index);
    // Every batch's mesh renderer off.
    void RecoverySpriteSR();
    // With records: the batches destroyed and every record back to its pool.
    // Without records: nothing.
    void Release();

    const CellMap<Record*>& records() const { return sprites; }
    SpriteSR* defaultBatch() const { return defaultSR.get(); }
    const std::vector<engine::Handle<SpriteSR>>& childBatches() const { return spriteSRs; }

protected:
    void OnDestroy() override;
    // The shown records into the batches; records without a sprite are
    // skipped, those whose sprite has no texture too (one error per sprite).
    void Build(SpriteSR::Comparison comparison, const SpriteSRHelper::GetSR& getSR,
               const SpriteSRHelper::GetSize& getSize);

    CellMap<Record*> sprites;
    engine::Handle<SpriteSR> defaultSR;
    std::vector<engine::Handle<SpriteSR>> spriteSRs;

private:
    std::unordered_set<int32_t> reportedSprites_;
};

class WSRendererBase : public SpriteRenderers {
public:
    engine::Handle<DiamondGridBase> parent;
    bool isX = false;
    bool isReverse = true;
    float distance = 1.0f;
    float time = 0.1f;
    float waittime = 0.1f;

    struct Cache {
        int32_t x = 0, y = 0;
        int32_t key = 0;
        Record* show = nullptr;
        engine::Vector3 worldPosition;  // the record's local position at the start
    };
    struct IntIComparer {
        bool operator()(int32_t a, int32_t b) const noexcept { return a > b; }
    };

    // ---- slots
    virtual void BeginAnim(std::function<void()> onEnd);
    virtual void SetDirty() {}
    virtual void RefreshNow() {}
    virtual bool Has(int32_t x, int32_t y);
    virtual void SetEmpty(int32_t x, int32_t y);
    virtual void Recover(int32_t x, int32_t y);
    virtual void Clear() { Release(); }

    // The pending late rebuild, null when none.
    TimerFrame::Handle update_refresh;

protected:
    void OnDisable() override;
    // Registers RefreshNow as one late group-0 callback unless one is pending.
    void ScheduleRefresh();
    // Cancels and forgets the pending rebuild.
    void CancelRefresh();
    bool noGridReported_ = false;
};

}  // namespace BF
