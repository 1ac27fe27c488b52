#pragma once
// VirtualZUpdate: the scene's depth sort. Once per late frame (group 1) every
// registered IVirtualZ whose point lies in the camera's view, scaled by 1.2,
// is keyed by its world y (500 keys per unit, key 0 twenty units below the
// view) and walked from the back (largest y) to the front: each gets a z
// (from -105 toward the camera) and a sorting order (5, 10, 15, ...; uniting
// objects share the order of the one before).
//
// Keys are ordered by a stable bucket sort: counts per key, prefix sums,
// records placed in slot order; of equal keys the later slot lies further
// back. Keys below 0 or above 99999 clamp to the table's ends; a point that
// is not finite is not placed. Off-screen and paused objects keep their last
// z and order. A pass allocates nothing once its lists have grown.
//
// The late callback ends (and forgets its handle, so the next Add registers
// anew) on the first pass that finds no record, or when a pass throws: the
// error is logged. All state is process-wide, main thread only.
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/containers/BestList.h"
#include "core/containers/IBit.h"
#include "core/containers/IFree.h"
#include "core/containers/ListBest.h"
#include "core/geometry/xRect.h"
#include "core/timers/TimerFrame.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Object.h"

namespace engine {
class Camera;
}

namespace BF {

class VirtualZUpdate {
public:
    // One registration. Held by Alls and by its object's vzCustomData;
    // pooled, and reused only once no object holds it any more.
    class Data : public rt::Instance, public IFree {
    public:
        // What every pass reads comes first, side by side, so that a record
        // costs the pass one cache line.
        IVirtualZ* z = nullptr;  // null once removed
        engine::Vector3 worldPosition;
        int32_t sortIndex = 0;
        bool hasOwner = false;
        // The object's engine identity when it is an engine object: once
        // destroyed the record is dropped without calling it.
        engine::Handle<engine::Object> owner;

        static rt::Ref<Data> Get(IVirtualZ* v);
        void Init(IVirtualZ* v);
        static void Free(rt::Ref<Data> d);
        void Free() override;
        // Whether the object is gone, destroyed or no longer holds this record.
        inline bool isDead() const;
        bool isContain(const xRect& rect) { return z->isContain(rect, worldPosition); }
        // The key of worldPosition.y; false when the point is not finite.
        bool CalculateSort() { return CalculateSort(StartY, float(YSpace)); }
        inline bool CalculateSort(float startY, float ySpace);
    };

    // The key table: Add enters (value, key) pairs, ForEach hands the values
    // back ordered from the highest key down, later entries of a key first.
    class SortData {
    public:
        static constexpr int32_t Size = 100000;

        // Empties the entries and reserves room for `size` of them.
        void Clear(int32_t size);
        // `index` is the list slot + 1; keys outside the table are clamped.
        void Add(int32_t index, int32_t sortIndex);
        // Add for a key already in the table's range, with room reserved
        // by Clear (the pass's own keys).
        inline void AddKept(int32_t index, int32_t sortIndex);
        template <class Fn>
        void ForEach(Fn&& callback);
        int32_t Count() const noexcept { return hass.Count(); }

        int32_t MinIndex = Size;
        int32_t MaxIndex = 0;
        struct Entry {
            int32_t value;
            int32_t key;
        };
        BestList<Entry> hass;  // entries in the order they were added

    private:
        // Keys are sorted in two counting passes of one digit each (the low
        // 9 bits, then the rest), so the counts stay small and near.
        static constexpr int32_t LowBits = 9;
        static constexpr int32_t LowCount = 1 << LowBits;
        static constexpr int32_t HighCount = ((Size - 1) >> LowBits) + 1;
        BestList<Entry> byLow_;    // entries by their low digit
        BestList<int32_t> order_;  // values by ascending key
    };

    // An integer rectangle; Overlaps needs a shared interior. The pass
    // does not use it.
    struct IntRect {
        int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        void Reset(engine::Vector2Int min, engine::Vector2Int size) {
            xMin = min.x;
            yMin = min.y;
            xMax = min.x + size.x;
            yMax = min.y + size.y;
        }
        bool Overlaps(const IntRect& o) const {
            return o.xMax > xMin && o.xMin < xMax && o.yMax > yMin && o.yMin < yMax;
        }
    };

    // The walk state of the placing step.
    struct ForEachState {
        float start = -105;
        int32_t index = 0;
        bool last_isCanUnite = false;
        int32_t last_sortingOrder = 0;
        inline void Place(IVirtualZ& z);
    };

    static inline ListBest<rt::Ref<Data>> Alls;
    static inline TimerFrame::Handle Update_Frame;
    // Replaces Remove when set.
    static inline std::function<void(IVirtualZ*)> sOnRemove;
    static inline float interval = -1.5f;
    static inline float StartY = 0;
    static inline int32_t YSpace = 500;
    static inline xRect cameraRect;
    static inline Int8Bit IsDisable;
    static inline int32_t Space = 5;
    static ForEachState __foreach__;

    static SortData& sortDatas();

    static void Add(IVirtualZ* v);
    static void Remove(IVirtualZ* v);
    // The late callback: a pass unless vetoed; false (and no handle) once
    // no record is left or the pass failed.
    static bool LateUpdate();
    // A pass with the current scene camera's engine camera, when there is a
    // scene camera and it is active.
    static void ManualUpdate();
    static void ManualUpdate(engine::Camera* camera);
    // The keying half of a pass.
    static void ForEachAll();
    // Clears the vetoes and cancels the late callback; records stay.
    static void Release();
    // Pooled records waiting for reuse (tests).
    static int32_t PoolCount();
};

// The per-record steps of a pass, here so that the pass inlines them.

bool VirtualZUpdate::Data::isDead() const {
    if (!z) return true;
    if (hasOwner && !owner) return true;
    if (z->isVZDestroy()) return true;
    // Null, or the object has since been registered with another record
    // (a null value names no record).
    return z->vzCustomData().Counted() != this;
}

bool VirtualZUpdate::Data::CalculateSort(float startY, float ySpace) {
    const float f = (worldPosition.y - startY) * ySpace;
    if (!std::isfinite(f)) return false;
    if (f <= 0)
        sortIndex = 0;
    else if (f >= float(SortData::Size - 1))
        sortIndex = SortData::Size - 1;
    else
        sortIndex = int32_t(f);  // toward zero
    return true;
}

void VirtualZUpdate::SortData::AddKept(int32_t index, int32_t sortIndex) {
    hass.Add({index, sortIndex});
    if (sortIndex < MinIndex) MinIndex = sortIndex;
    if (sortIndex > MaxIndex) MaxIndex = sortIndex;
}

void VirtualZUpdate::ForEachState::Place(IVirtualZ& z) {
    if (z.canUnite() && last_isCanUnite) {
        z.SetZ(start, last_sortingOrder);
        start -= 0.01f;
        return;
    }
    last_sortingOrder = (index + 1) * Space;
    last_isCanUnite = z.canUnite();
    z.SetZ(start, last_sortingOrder);
    ++index;
    start += z.interval();
}

template <class Fn>
void VirtualZUpdate::SortData::ForEach(Fn&& callback) {
    const int32_t n = hass.Count();
    if (n == 0) return;
    const Entry* entries = hass.buff();
    // Counts of both digits, then their first places.
    int32_t low[LowCount] = {};
    int32_t high[HighCount] = {};
    for (int32_t i = 0; i < n; ++i) {
        ++low[entries[i].key & (LowCount - 1)];
        ++high[entries[i].key >> LowBits];
    }
    for (int32_t k = 0, sum = 0; k < LowCount; ++k) {
        const int32_t c = low[k];
        low[k] = sum;
        sum += c;
    }
    for (int32_t k = 0, sum = 0; k < HighCount; ++k) {
        const int32_t c = high[k];
        high[k] = sum;
        sum += c;
    }
    // Each pass keeps the order of equal digits, so equal keys stay in the
    // order they were added.
    byLow_.ResetSize(n);
    Entry* mid = byLow_.buff();
    for (int32_t i = 0; i < n; ++i) mid[low[entries[i].key & (LowCount - 1)]++] = entries[i];
    order_.ResetSize(n);
    int32_t* order = order_.buff();
    for (int32_t i = 0; i < n; ++i) order[high[mid[i].key >> LowBits]++] = mid[i].value;
    // The walk visits records in key order, scattered over the heap: each
    // record is fetched `Ahead` steps before its turn, its object (named by
    // the then cached record) half as far. A fetch never faults.
    constexpr int32_t Ahead = 8;
    const ListBest<rt::Ref<Data>>& alls = Alls;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i >= Ahead) {
            const int32_t s = order[i - Ahead] - 1;
            if (s < alls.SlotCount()) __builtin_prefetch(alls.GetIndex(s).get());
        }
        if (i >= Ahead / 2) {
            const int32_t s = order[i - Ahead / 2] - 1;
            if (s < alls.SlotCount())
                if (const Data* d = alls.GetIndex(s).get()) __builtin_prefetch(d->z);
        }
        callback(order[i]);
    }
}

}  // namespace BF
