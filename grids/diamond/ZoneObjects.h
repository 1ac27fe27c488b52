#pragma once
// The moving objects of one terrain (walkers, animals): each registers an
// entry with its world position; before a search the path thread stamps every
// entry as a 4 × 4 block of walking cells into the task's model grid, and
// movers ask for the nearest other entry.
//
// Threads: the main thread creates and releases the set; the mover thread
// registers, moves and measures; the path thread refreshes the stamps.
// Locks: the waiting list's lock, then the live list's lock when both are
// held; one position lock shared by every entry's position. Counts and flags
// read across threads are atomic. The set is counted: whoever works on it
// holds a reference, so releasing or dropping it from the main thread while a
// search runs only ends it once that search lets go.
//
// Entries are pooled RefCount records (a locked pool). The set holds one
// reference on each entry it lists; movers hold their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "core/containers/ListBest.h"
#include "core/containers/RefCount.h"
#include "engine/math/Vector.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/IAStartFindTask.h"
#include "runtime/Object.h"

namespace BF {

class IBuildParent;

class ZoneObjects final : public rt::Instance {
public:
    class Data;

    // The stamped block's size in walking cells, and how far its corner lies
    // below the entry's own cell.
    static inline int32_t XSize = 4, YSize = 4;
    static inline int32_t XOffset = 2, YOffset = 2;

    // The occupancy set of the terrain under a world point of parent's
    // terrains, or none. Filled by the path finding when it starts (it knows
    // the terrain list); while empty, Create logs one error and registers
    // nothing.
    using TerrainLookup = std::function<rt::Ref<ZoneObjects>(IBuildParent* parent, engine::Vector2 position)>;
    static inline TerrainLookup findTerrain;

    // parent: the owner of all terrains, or none. task: the terrain's task,
    // which turns world points into walking cells. The set keeps it alive
    // until the set ends; the task forgets the set when it is released, so
    // neither keeps the other once every holder has let go.
    ZoneObjects(IBuildParent* parent, IAStartFindTask* task);
    ~ZoneObjects() override;
    ZoneObjects(const ZoneObjects&) = delete;
    ZoneObjects& operator=(const ZoneObjects&) = delete;

    // A new entry at position on the terrain of parent that contains it; none
    // when parent is none, no terrain contains it, or the lookup is empty.
    // The entry is the caller's with no reference of its own: AddRef it to keep it.
    static Data* Create(IBuildParent* parent, engine::Vector2 position);
    // Registers a new entry at (x, y) on this set (none after Release).
    Data* Get(float x, float y);

    bool IsDirty() const noexcept { return isDirty_.load(std::memory_order_acquire); }
    // Path thread: takes in waiting entries, drops removed ones and re-stamps
    // every other entry into modelGrid. Always true.
    bool RefreshGrid(ByteArray& modelGrid);
    // Mover thread: the squared distance from now to the nearest other live
    // entry (data itself and removed entries skipped; ties go to the lower
    // slot), that entry in minV; the largest float and none when there is none.
    float GetMinDistance(const Data* data, engine::Vector2 now, Data*& minV);
    // Main thread: every entry loses the set's reference, the lists empty,
    // parent and task are forgotten (task() answers none, every position is
    // off the grid). Takes both locks; a second call does nothing.
    void Release();

    IBuildParent* parent() const noexcept { return parent_.load(std::memory_order_acquire); }
    // The task while the set is not released (a reference for the caller).
    rt::Ref<IAStartFindTask> task() const;
    bool released() const noexcept { return released_.load(std::memory_order_acquire); }
    // Live entries (slots in use) and entries waiting to join.
    int32_t Count() const noexcept { return liveCount_.load(std::memory_order_acquire); }
    int32_t WaitingCount() const noexcept { return waitingCount_.load(std::memory_order_acquire); }

    // The walking cell under position, false when it is off the grid (NaN and
    // infinite coordinates included) or the set is released.
    bool ToCell(engine::Vector2 position, engine::Vector2Int& cell) const;

private:
    friend class Data;
    void TakeIn(std::vector<Data*>& drop);
    static void Drop(std::vector<Data*>& drop);

    ListBest<Data*> objPositions_;
    std::vector<Data*> waitingAdd_;
    std::mutex waitingLock_;  // first
    std::mutex objLock_;      // second: the live list and the stamps
    std::atomic<IBuildParent*> parent_;
    // Kept until the set ends (set once, read without a lock): a mover or a
    // search that still holds the set after Release may finish its call.
    const rt::Ref<IAStartFindTask> task_;
    std::atomic<bool> isDirty_{false};
    std::atomic<bool> released_{false};
    std::atomic<int32_t> liveCount_{0};
    std::atomic<int32_t> waitingCount_{0};
    // Entries to let go of once the locks are open (their reset may run an
    // owner's destructor); one per worker thread, capacity kept.
    std::vector<Data*> refreshDrop_;
    std::vector<Data*> searchDrop_;
    std::vector<engine::Vector2> refreshPos_;  // the refresh's copy of the positions
    // The grid the stamps were written into, and its size then (objLock_).
    const ByteArray* stampedGrid_ = nullptr;
    int32_t stampedX_ = 0, stampedY_ = 0;
};

class ZoneObjects::Data final : public RefCount<Data> {
public:
    static constexpr bool kLockedPool = true;
    // Seconds a wait lasts.
    static inline float WaitTime = 0.5f;

    // On this set's walking grid: moves the entry there (under the position
    // lock), marks it dirty and returns it. Otherwise the entry is marked for
    // removal and the result is a new entry on the terrain that contains
    // position, or none; the caller continues with the result.
    Data* SetNow(engine::Vector2 position);
    engine::Vector2 GetNow() const;
    void GetNow(engine::Vector2& v) const { v = GetNow(); }
    // The next refresh drops the entry.
    void Remove() noexcept { isRemove.store(true, std::memory_order_release); }
    // Whether (x, y) lies in the block at (setX, setY), stamped or not.
    bool isContain(int32_t x, int32_t y) const noexcept;
    // A wait of WaitTime seconds from now on the real-time clock.
    void SetWait();
    // True while a wait runs; once it is over the flag is cleared.
    bool isWaiting();

    ZoneObjects* objs() const noexcept { return objs_.get(); }

    // The fields a move and a refresh touch come first, so that they share
    // the entry's first cache line.
    std::atomic<bool> isSet{false};
    std::atomic<int32_t> setX{0}, setY{0};
    std::atomic<bool> isRemove{false};
    std::atomic<bool> isDirty{false};

private:
    // Under the position lock; the nearest-object search reads it without,
    // as the mover thread that runs it is the only writer.
    engine::Vector2 now_{};
    rt::Ref<ZoneObjects> objs_;  // keeps the set alive while the entry is out

public:
    std::atomic<bool> isMoving{false};
    std::atomic<bool> isWait{false};
    std::atomic<float> waitTime{0};
    rt::Object owner;  // the caller's

    void Free() override;

private:
    friend class ZoneObjects;
    // The one lock of every entry's position.
    static std::mutex& PositionLock();
};

}  // namespace BF
