/*
 * Records the terrains that one routing result crossed and tells when the result has gone stale.
 * Adding a terrain stores the version its A* task shows at that moment, and the dirty check later
 * compares that number with the task's present one. Separately, a change callback can be hooked to
 * the recorded terrains, so the terrains must be added before the callback is.
 */
#include "pathfinding/Navigate.h"

#include <utility>

#include "core/log/Log.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/STLFindPathTask.h"

namespace BF {

bool Navigate::Data::isDirty() const {
    if (!t || !t->startFindTask) return false;
    // A terrain with no search task, or with a task of another kind, has no version to compare and
    // never counts as dirty.
    auto* search = dynamic_cast<AStartFindTask*>(t->startFindTask.get());
    return search != nullptr && version != search->version.load(std::memory_order_acquire);
}

void Navigate::Data::Free() {
    t = nullptr;
    version = 0;
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
}

Navigate* Navigate::GetOrCreate() {
    sLive.fetch_add(1, std::memory_order_acq_rel);
    return Buff<Navigate>::Get().release();
}

void Navigate::Recycle(Navigate* navigate) {
    if (navigate != nullptr) Buff<Navigate>::Free(std::unique_ptr<Navigate>(navigate));
}

void Navigate::Free() {
    Release();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
}

void Navigate::Add(const rt::Ref<SceneTerrainList::Terrain>& terrain) {
    if (!terrain) return;
    Data* d = Data::Take();
    d->AddRef();
    Data::sLive.fetch_add(1, std::memory_order_acq_rel);
    d->t = terrain;
    if (auto* search = dynamic_cast<AStartFindTask*>(terrain->startFindTask.get()))
        d->version = search->version.load(std::memory_order_acquire);
    terrains.push_back(d);
}

bool Navigate::isDirty() const {
    for (const Data* d : terrains)
        if (d->isDirty()) return true;
    return false;
}

void Navigate::Add(std::function<void()> onChange) {
    if (terrains.empty() || !onChange) return;
    // One flag and one callback are shared by the links made in this call, so changes on two
    // terrains still run it once.
    auto fired = std::make_shared<bool>(false);
    auto call = std::make_shared<std::function<void()>>(std::move(onChange));
    for (const Data* d : terrains) {
        SceneDiamond* sd = d->t ? d->t->terrain.get() : nullptr;
        if (sd == nullptr) continue;
        eventLinks.push_back(sd->onWalkerChange.Add([this, fired, call](SceneDiamond*) {
            if (*fired) return;
            *fired = true;
            ReleaseLinks();
            (*call)();
        }));
    }
}

void Navigate::ReleaseLinks() {
    // Moved to a local first, so code run by a disconnect finds the member list already empty.
    std::vector<rt::Ref<Ev::IEventLink>> links = std::move(eventLinks);
    eventLinks.clear();
    for (auto& link : links)
        if (link) link->disconnect();
}

void Navigate::Release() {
    task = nullptr;
    std::vector<Data*> list = std::move(terrains);
    terrains.clear();
    for (Data* d : list) d->SubRef();
    ReleaseLinks();
}

}  // namespace BF
