#include "pathfinding/TargetMoveTo.h"

#include <algorithm>
#include <utility>

#include "core/timers/TimeReal.h"

namespace BF {

TargetMoveTo* TargetMoveTo::GetOrCreate() {
    TargetMoveTo* t = Take();
    // A record let go of once too often comes back below zero; it starts over.
    t->ResetRef();
    t->AddRef();
    sLive.fetch_add(1, std::memory_order_acq_rel);
    return t;
}

void TargetMoveTo::Reset(PathMoveData* order) {
    if (order != nullptr) order->AddRef();  // first: the same order set again stays alive
    PathMoveData* old = std::exchange(pmd, order);
    currentIndex = 0;
    currentDis = 0;
    if (old != nullptr) old->SubRef();
}

void TargetMoveTo::ResetPath(PointPath* p) {
    currentIndex = 0;
    currentDis = 0;
    if (pmd != nullptr) pmd->SetPP(p);
}

bool TargetMoveTo::Move(float distance) {
    PointPath* p = path();
    if (p == nullptr) return true;
    int32_t index = -1;
    const bool atEnd = p->GetPoint(distance, index, setData.position, setData.dir);
    if (isCanSetPosition && !isCanSetPosition(setData)) return false;
    currentDis = std::min(p->totalDis, distance);
    if (atEnd) {
        if (pmd->onEnd) pmd->onEnd(true);
        return true;
    }
    if (index != currentIndex) {
        currentIndex = index;
        if (pmd->OnArrivalPoint) pmd->OnArrivalPoint(p->points, index);
    }
    return false;
}

bool TargetMoveTo::Update() {
    return Update(TimeReal::deltaTime());
}

bool TargetMoveTo::isArrivalEnd() const noexcept {
    const PointPath* p = path();
    return p != nullptr && currentDis >= p->totalDis;
}

void TargetMoveTo::Free() {
    PathMoveData* old = std::exchange(pmd, nullptr);
    // Taken out first: the caller's objects may end when they are dropped.
    auto veto = std::move(isCanSetPosition);
    isCanSetPosition = nullptr;
    rt::Object data = std::move(customData);
    customData = rt::Object();
    currentIndex = 0;
    currentDis = 0;
    speed = 0;
    setData = {};
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
    if (old != nullptr) old->SubRef();
}

}  // namespace BF
