#include "grids/diamond/ZoneObjects.h"

#include <cmath>
#include <utility>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "runtime/Builder.h"

namespace BF {

ZoneObjects::ZoneObjects(IBuildParent* parent, IAStartFindTask* task) : parent_(parent), task_(task) {}

ZoneObjects::~ZoneObjects() = default;

rt::Ref<IAStartFindTask> ZoneObjects::task() const {
    return released() ? rt::Ref<IAStartFindTask>() : task_;
}

bool ZoneObjects::ToCell(engine::Vector2 position, engine::Vector2Int& cell) const {
    cell = {0, 0};
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    // The task lives as long as the set, so a release racing this call
    // leaves it usable; after the release the answer is off the grid.
    if (released() || !task_) return false;
    return task_->ToPathFindPoint(position, cell);
}

ZoneObjects::Data* ZoneObjects::Create(IBuildParent* parent, engine::Vector2 position) {
    if (parent == nullptr) return nullptr;
    if (!findTerrain) {
        Log::Error("ZoneObjects.Create: no terrain lookup is installed");
        return nullptr;
    }
    rt::Ref<ZoneObjects> set;
    try {
        set = findTerrain(parent, position);
    } catch (const std::exception& e) {
        Log::Error("ZoneObjects.Create: the terrain lookup failed: {0}", std::string(e.what()));
        return nullptr;
    }
    if (!set) return nullptr;
    return set->Get(position.x, position.y);
}

ZoneObjects::Data* ZoneObjects::Get(float x, float y) {
    std::lock_guard lock(waitingLock_);
    if (released()) {
        Log::Error("ZoneObjects.Get: the set is released; no entry registered");
        return nullptr;
    }
    Data* d = Data::Take();
    d->AddRef();
    {
        std::lock_guard pos(Data::PositionLock());
        d->now_ = {x, y};
    }
    d->isDirty.store(true, std::memory_order_release);
    d->objs_ = rt::Ref<ZoneObjects>(this);
    isDirty_.store(true, std::memory_order_release);
    waitingAdd_.push_back(d);
    waitingCount_.fetch_add(1, std::memory_order_acq_rel);
    return d;
}

void ZoneObjects::TakeIn(std::vector<Data*>& drop) {
    if (waitingCount_.load(std::memory_order_acquire) == 0) return;
    std::lock_guard first(waitingLock_);
    std::lock_guard second(objLock_);
    for (Data* d : waitingAdd_) {
        if (d->isRemove.load(std::memory_order_acquire)) {
            drop.push_back(d);
        } else {
            objPositions_.Add(d);
            liveCount_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    waitingAdd_.clear();
    waitingCount_.store(0, std::memory_order_release);
}

void ZoneObjects::Drop(std::vector<Data*>& drop) {
    for (Data* d : drop) d->SubRef();
    drop.clear();
}

void ZoneObjects::Unstamp(Data& d, ByteArray& grid, bool sameGrid) {
    if (!d.isSet.load(std::memory_order_acquire)) return;
    if (sameGrid)
        grid.SubRef(d.setX.load(std::memory_order_relaxed), d.setY.load(std::memory_order_relaxed), XSize,
                    YSize);
    d.isSet.store(false, std::memory_order_release);
}

bool ZoneObjects::RefreshGrid(ByteArray& modelGrid) {
    const rt::Ref<ZoneObjects> keep(this);  // the drops below may end the last outside holder
    TakeIn(refreshDrop_);
    {
        std::lock_guard lock(objLock_);
        isDirty_.store(false, std::memory_order_release);
        IAStartFindTask* t = released() ? nullptr : task_.get();
        // The stamps live in the grid of the last refresh; another grid (or
        // the same one at a new size) gets every block afresh.
        const bool sameGrid =
            &modelGrid == stampedGrid_ && modelGrid.xCount == stampedX_ && modelGrid.yCount == stampedY_;
        stampedGrid_ = &modelGrid;
        stampedX_ = modelGrid.xCount;
        stampedY_ = modelGrid.yCount;
        const int32_t n = objPositions_.SlotCount();
        // Every position at once, under one short hold of the position lock.
        refreshPos_.resize(size_t(n));
        {
            std::lock_guard pos(Data::PositionLock());
            for (int32_t i = 0; i < n; ++i)
                if (const Data* d = objPositions_.GetIndex(i)) refreshPos_[size_t(i)] = d->now_;
        }
        for (int32_t i = 0; i < n; ++i) {
            Data* d = objPositions_.GetIndex(i);
            if (d == nullptr) continue;
            if (d->isRemove.load(std::memory_order_acquire)) {
                Unstamp(*d, modelGrid, sameGrid);
                objPositions_.RemoveAt(i);
                liveCount_.fetch_sub(1, std::memory_order_acq_rel);
                refreshDrop_.push_back(d);
                continue;
            }
            // Entries stay dirty once added or moved: each refresh re-stamps
            // all of them, so every byte counts the blocks that cover it.
            if (!d->isDirty.load(std::memory_order_acquire)) continue;
            const engine::Vector2 p = refreshPos_[size_t(i)];
            engine::Vector2Int cell;
            const bool on =
                t != nullptr && std::isfinite(p.x) && std::isfinite(p.y) && t->ToPathFindPoint(p, cell);
            const int32_t sx = cell.x - XOffset, sy = cell.y - YOffset;
            const bool wasSet = d->isSet.load(std::memory_order_acquire);
            // Un-stamping and stamping the same block again leaves every byte
            // as it was: an entry still on its cell costs no grid writes.
            if (on && wasSet && sameGrid && d->setX.load(std::memory_order_relaxed) == sx &&
                d->setY.load(std::memory_order_relaxed) == sy)
                continue;
            Unstamp(*d, modelGrid, sameGrid);
            if (on) {
                d->setX.store(sx, std::memory_order_relaxed);
                d->setY.store(sy, std::memory_order_relaxed);
                modelGrid.AddRef(sx, sy, XSize, YSize);
                d->isSet.store(true, std::memory_order_release);
            }
        }
    }
    Drop(refreshDrop_);
    return true;
}

float ZoneObjects::GetMinDistance(const Data* data, engine::Vector2 now, Data*& minV) {
    const rt::Ref<ZoneObjects> keep(this);
    TakeIn(searchDrop_);
    Data* best = nullptr;
    float min = std::numeric_limits<float>::max();
    {
        std::lock_guard lock(objLock_);
        for (int32_t i = 0, n = objPositions_.SlotCount(); i < n; ++i) {
            Data* d = objPositions_.GetIndex(i);
            if (d == nullptr || d == data || d->isRemove.load(std::memory_order_acquire)) continue;
            const float dx = d->now_.x - now.x, dy = d->now_.y - now.y;
            const float dist = dx * dx + dy * dy;
            if (dist < min) {
                min = dist;
                best = d;
            }
        }
    }
    Drop(searchDrop_);
    minV = best;
    return min;
}

void ZoneObjects::Release() {
    const rt::Ref<ZoneObjects> keep(this);
    std::vector<Data*> drop;
    {
        std::lock_guard first(waitingLock_);
        std::lock_guard second(objLock_);
        if (released_.exchange(true, std::memory_order_acq_rel)) return;
        drop.reserve(size_t(objPositions_.Count()) + waitingAdd_.size());
        drop.insert(drop.end(), waitingAdd_.begin(), waitingAdd_.end());
        waitingAdd_.clear();
        waitingCount_.store(0, std::memory_order_release);
        objPositions_.ForEach([&](int32_t, Data* const& d) { drop.push_back(d); });
        objPositions_.Clear();
        liveCount_.store(0, std::memory_order_release);
        parent_.store(nullptr, std::memory_order_release);
    }
    // Outside the locks: an entry's reset may run its owner's destructor.
    Drop(drop);
}

// ---------------------------------------------------------------------------

std::mutex& ZoneObjects::Data::PositionLock() {
    static std::mutex lock;
    return lock;
}

ZoneObjects::Data* ZoneObjects::Data::SetNow(engine::Vector2 position) {
    ZoneObjects* set = objs_.get();
    engine::Vector2Int cell;
    if (set != nullptr && set->ToCell(position, cell)) {
        {
            std::lock_guard pos(PositionLock());
            now_ = position;
        }
        isDirty.store(true, std::memory_order_release);
        set->isDirty_.store(true, std::memory_order_release);
        return this;
    }
    Remove();
    return ZoneObjects::Create(set != nullptr ? set->parent() : nullptr, position);
}

engine::Vector2 ZoneObjects::Data::GetNow() const {
    std::lock_guard pos(PositionLock());
    return now_;
}

bool ZoneObjects::Data::isContain(int32_t x, int32_t y) const noexcept {
    const int64_t sx = setX.load(std::memory_order_relaxed), sy = setY.load(std::memory_order_relaxed);
    return sx <= x && x < sx + XSize && sy <= y && y < sy + YSize;
}

void ZoneObjects::Data::SetWait() {
    waitTime.store(TimeReal::realtimeSinceStartup() + WaitTime, std::memory_order_relaxed);
    isWait.store(true, std::memory_order_release);
}

bool ZoneObjects::Data::isWaiting() {
    if (isWait.load(std::memory_order_acquire) &&
        waitTime.load(std::memory_order_relaxed) > TimeReal::realtimeSinceStartup())
        return true;
    isWait.store(false, std::memory_order_release);
    return false;
}

void ZoneObjects::Data::Free() {
    isSet.store(false);
    isMoving.store(false);
    isRemove.store(false);
    setX.store(0);
    setY.store(0);
    // Taken out first: dropping them may run the owner's destructor or end the set.
    rt::Object ownerGone = std::move(owner);
    owner = rt::Object();
    rt::Ref<ZoneObjects> setGone = std::move(objs_);
    objs_ = nullptr;
    ResetRef();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsZoneObjects) {
    using BF::ZoneObjects;
    rt::Class<ZoneObjects>(m, "BF.ZoneObjects")
        .StaticField("XSize", &ZoneObjects::XSize)
        .StaticField("YSize", &ZoneObjects::YSize)
        .StaticField("XOffset", &ZoneObjects::XOffset)
        .StaticField("YOffset", &ZoneObjects::YOffset)
        .Property("IsDirty", &ZoneObjects::IsDirty)
        .Property("Count", &ZoneObjects::Count)
        .Property("WaitingCount", &ZoneObjects::WaitingCount)
        .Property("released", &ZoneObjects::released)
        .Method(
            "RefreshGrid",
            +[](ZoneObjects& z, rt::Ref<BF::ByteArray> grid) {
                if (!grid) throw rt::NullReferenceException();
                return z.RefreshGrid(*grid);
            })
        .Method("Release", &ZoneObjects::Release);
}
