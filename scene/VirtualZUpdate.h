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
        IVirtualZ* z = nullptr;  // null once removed
        // The object's engine identity when it is an engine object: once
        // destroyed the record is dropped without calling it.
        engine::Handle<engine::Object> owner;
        bool hasOwner = false;
        engine::Vector3 worldPosition;
        int32_t sortIndex = 0;

        static rt::Ref<Data> Get(IVirtualZ* v);
        void Init(IVirtualZ* v);
        static void Free(rt::Ref<Data> d);
        void Free() override;
        // Whether the object is gone, destroyed or no longer holds this record.
        bool isDead() const;
        bool isContain(const xRect& rect) { return z->isContain(rect, worldPosition); }
        // The key of worldPosition.y; false when the point is not finite.
        bool CalculateSort();
    };

    // The key table: Add enters (value, key) pairs, ForEach hands the values
    // back ordered from the highest key down, later entries of a key first.
    class SortData {
    public:
        static constexpr int32_t Size = 100000;

        SortData();
        // Empties the entries and reserves room for `size` of them.
        void Clear(int32_t size);
        // `index` is the list slot + 1; keys outside the table are clamped.
        void Add(int32_t index, int32_t sortIndex);
        template <class Fn>
        void ForEach(Fn&& callback);
        int32_t Count() const noexcept { return hass.Count(); }

        // Per key: the count of entries, then their running place (zero
        // outside a sort).
        BestList<int32_t> SortIndexs;
        int32_t MinIndex = Size;
        int32_t MaxIndex = 0;
        struct Entry {
            int32_t value;
            int32_t key;
        };
        BestList<Entry> hass;  // entries in the order they were added

    private:
        BestList<int32_t> order_;  // values by ascending key
    };

    // The walk state of the placing step.
    struct ForEachState {
        float start = -105;
        int32_t index = 0;
        bool last_isCanUnite = false;
        int32_t last_sortingOrder = 0;
        void Place(IVirtualZ& z);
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

private:
    static void Keying(int32_t slot, const rt::Ref<Data>& d);
};

template <class Fn>
void VirtualZUpdate::SortData::ForEach(Fn&& callback) {
    const int32_t n = hass.Count();
    if (n == 0) return;
    int32_t* counts = SortIndexs.buff();
    const Entry* entries = hass.buff();
    for (int32_t i = 0; i < n; ++i) ++counts[entries[i].key];
    // Prefix sums over the written range: counts[k] becomes the first place
    // of key k; keys without entries stay 0.
    int32_t sum = 0;
    for (int32_t k = MinIndex; k <= MaxIndex; ++k) {
        const int32_t c = counts[k];
        if (c == 0) continue;
        counts[k] = sum;
        sum += c;
    }
    order_.ResetSize(n);
    int32_t* order = order_.buff();
    for (int32_t i = 0; i < n; ++i) order[counts[entries[i].key]++] = entries[i].value;
    // The table is clean again before any object is called.
    for (int32_t i = 0; i < n; ++i) counts[entries[i].key] = 0;
    for (int32_t i = n - 1; i >= 0; --i) callback(order[i]);
}

}  // namespace BF
