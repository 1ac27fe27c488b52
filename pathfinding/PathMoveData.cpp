#include "pathfinding/PathMoveData.h"

#include <utility>

namespace BF {

PathMoveData* PathMoveData::GetOrCreate() {
    PathMoveData* d = Take();
    d->AddRef();
    sLive.fetch_add(1, std::memory_order_acq_rel);
    return d;
}

void PathMoveData::SetPP(PointPath* value) {
    if (value != nullptr) value->AddRef();  // first: the same path set again stays alive
    PointPath* old = std::exchange(path, value);
    if (old != nullptr) old->SubRef();
}

void PathMoveData::Free() {
    PointPath* old = std::exchange(path, nullptr);
    // Taken out first: the caller's objects may end when they are dropped.
    auto end = std::move(onEnd);
    onEnd = nullptr;
    auto arrival = std::move(OnArrivalPoint);
    OnArrivalPoint = nullptr;
    rt::Object data = std::move(customData);
    customData = rt::Object();
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
    if (old != nullptr) old->SubRef();
}

}  // namespace BF
