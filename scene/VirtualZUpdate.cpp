#include "scene/VirtualZUpdate.h"

#include <exception>

#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/render/Camera.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/SceneCamera.h"

namespace BF {

namespace {

// Records back from their objects, reused once nobody else holds them.
BestList<rt::Ref<VirtualZUpdate::Data>>& DataPool() {
    static BestList<rt::Ref<VirtualZUpdate::Data>> pool;
    return pool;
}

bool sNoTimerLogged = false;

}  // namespace

// ---- Data -----------------------------------------------------------------

rt::Ref<VirtualZUpdate::Data> VirtualZUpdate::Data::Get(IVirtualZ* v) {
    auto& pool = DataPool();
    rt::Ref<Data> d;
    // A record some object still holds (one destroyed without Remove) is
    // never handed to another object.
    while (pool.Count() > 0) {
        rt::Ref<Data> top = pool.Pop();
        const Data* p = top.get();
        if (p && p->RefCountValue() == 1) {
            d = std::move(top);
            break;
        }
    }
    if (!d) d = rt::MakeRef<Data>();
    d->Init(v);
    return d;
}

void VirtualZUpdate::Data::Init(IVirtualZ* v) {
    z = v;
    auto* object = dynamic_cast<engine::Object*>(v);
    hasOwner = object != nullptr;
    owner = object;
    sortIndex = 0;
}

void VirtualZUpdate::Data::Free(rt::Ref<Data> d) {
    if (!d) return;
    d->Free();
    DataPool().Add(std::move(d));
}

void VirtualZUpdate::Data::Free() {
    z = nullptr;
    owner.reset();
    hasOwner = false;
    worldPosition = {};
    sortIndex = 0;
}

// ---- SortData -------------------------------------------------------------

void VirtualZUpdate::SortData::Clear(int32_t size) {
    MaxIndex = 0;
    MinIndex = Size;
    hass.ClearOnlySize();
    hass.minCapacity(size);
    byLow_.minCapacity(size);
    order_.minCapacity(size);
}

void VirtualZUpdate::SortData::Add(int32_t index, int32_t sortIndex) {
    if (sortIndex < 0) sortIndex = 0;
    if (sortIndex >= Size) sortIndex = Size - 1;
    hass.Add({index, sortIndex});
    if (sortIndex < MinIndex) MinIndex = sortIndex;
    if (sortIndex > MaxIndex) MaxIndex = sortIndex;
}

// ---- VirtualZUpdate -------------------------------------------------------

VirtualZUpdate::ForEachState VirtualZUpdate::__foreach__;

VirtualZUpdate::SortData& VirtualZUpdate::sortDatas() {
    static SortData data;
    return data;
}

void VirtualZUpdate::Add(IVirtualZ* v) {
    if (!v) {
        Log::Error("VirtualZUpdate.Add: no object");
        return;
    }
    rt::Ref<Data> d = Data::Get(v);
    v->vzCustomData(rt::Object(d));
    Alls.Add(std::move(d));
    if (Update_Frame) return;
    const std::shared_ptr<TimerMgrObj>& timers = TimerMgrObj::Instance();
    if (!timers) {
        if (!sNoTimerLogged)
            Log::Error("VirtualZUpdate.Add: no frame-callback manager; the depth sort waits");
        sNoTimerLogged = true;
        return;
    }
    sNoTimerLogged = false;
    Update_Frame = timers->AddLateUpdate(1, &VirtualZUpdate::LateUpdate);
}

void VirtualZUpdate::Remove(IVirtualZ* v) {
    if (sOnRemove) {
        sOnRemove(v);
        return;
    }
    if (!v) return;
    const rt::Object& custom = v->vzCustomData();
    if (auto* d = dynamic_cast<const Data*>(custom.Counted())) {
        if (d->z == v) const_cast<Data*>(d)->z = nullptr;
    }
    v->vzCustomData(rt::Object());
}

bool VirtualZUpdate::LateUpdate() {
    try {
        if (!IsDisable.isZero()) return true;
        ManualUpdate();
        if (Alls.Count() > 0) return true;
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // The frame goes back to its pool with this return: forget it.
    Update_Frame = nullptr;
    return false;
}

void VirtualZUpdate::ManualUpdate() {
    ISceneCamera* camera = SceneCameraSlot::Current();
    if (!camera || !camera->active()) return;
    ManualUpdate(camera->mainCamera());
}

void VirtualZUpdate::ForEachAll() {
    SortData& table = sortDatas();
    ListBest<rt::Ref<Data>>& alls = Alls;
    table.Clear(alls.Count());
    const xRect rect = cameraRect;
    const float startY = StartY;
    const float ySpace = float(YSpace);
    const int32_t n = alls.SlotCount();
    for (int32_t slot = 0; slot < n; ++slot) {
        Data* d = alls.GetIndex(slot).get();
        if (!d) continue;
        if (d->isDead()) {
            rt::Ref<Data> dropped = alls.GetIndex(slot);
            alls.RemoveAt(slot);
            Data::Free(std::move(dropped));
            continue;
        }
        // Most objects lie outside the view: the rectangle goes first, so
        // they cost no pause query. The point lands in the record only for
        // an object that is not paused, as if the pause had been asked first.
        IVirtualZ* z = d->z;
        engine::Vector3 point = d->worldPosition;
        if (!z->isContain(rect, point) || z->isVZPause()) continue;
        d->worldPosition = point;
        if (!d->CalculateSort(startY, ySpace)) continue;
        table.AddKept(slot + 1, d->sortIndex);
    }
}

void VirtualZUpdate::ManualUpdate(engine::Camera* camera) {
    if (!engine::IsAlive(camera)) return;
    Utility::UpdateCameraRect(camera, cameraRect, 1.2f);
    StartY = cameraRect.yMin - 20;
    ForEachAll();
    __foreach__ = ForEachState{};
    sortDatas().ForEach([](int32_t p) {
        const rt::Ref<Data>& d = Alls.GetIndex(p - 1);
        // An object called earlier in this walk may have removed or
        // destroyed another; the next pass drops its record.
        if (!d || !d->z || (d->hasOwner && !d->owner)) return;
        __foreach__.Place(*d->z);
    });
}

void VirtualZUpdate::Release() {
    IsDisable.SetZero();
    if (Update_Frame) Update_Frame.Cannel();
    Update_Frame = nullptr;
}

int32_t VirtualZUpdate::PoolCount() {
    return DataPool().Count();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterVirtualZUpdate) {
    using BF::VirtualZUpdate;
    using Data = VirtualZUpdate::Data;
    // The grids join and leave the sort through their slot; a test's own
    // handlers stay.
    if (!BF::VirtualZSlot::onAdd) BF::VirtualZSlot::onAdd = &VirtualZUpdate::Add;
    if (!BF::VirtualZSlot::onRemove) BF::VirtualZSlot::onRemove = &VirtualZUpdate::Remove;
    rt::Class<Data>(m, "BF.VirtualZUpdate.Data")
        .Field("worldPosition", &Data::worldPosition)
        .Field("sortIndex", &Data::sortIndex);
    rt::Class<VirtualZUpdate>(m, "BF.VirtualZUpdate")
        .Static()
        .StaticMethod(
            "ManualUpdate", +[] { VirtualZUpdate::ManualUpdate(); })
        .StaticMethod("Release", &VirtualZUpdate::Release);
}
