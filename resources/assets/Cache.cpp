/*
 * Keeps a map of watched components by id and a single per-frame check that serves them all. Add
 * starts the check and Remove cancels it when nothing is left to do. Gone moves a dying
 * component's references to the orphan list, and Check releases both destroyed components and
 * orphans.
 */
#include "resources/assets/Cache.h"

#include "core/log/LOG.h"
#include "core/timers/TimerMgrObj.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/ScriptorDisposable.h"

namespace BF {

void Cache::Add(ScriptorDisposable* component) {
    if (!isCreate || !component) return;
    if (!Caches.emplace(component->onlyid, component).second) {
        LOG::Error("Cache.Add: id {0} is watched already", component->onlyid);
        return;
    }
    if (Late_Update_Frame) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        LOG::Error("Cache.Add: TimerMgrObj.Instance is null, no check registered!");
        return;
    }
    Late_Update_Frame = mgr->AddUpdate(&Cache::Check);
}

void Cache::Remove(ScriptorDisposable* component) {
    if (!component || !Caches.erase(component->onlyid)) return;
    // Orphans still need a pass, so the check stays while some wait, even with nothing watched.
    if (Caches.empty() && orphans.empty() && Late_Update_Frame) {
        Late_Update_Frame.Cannel();
        Late_Update_Frame = nullptr;
    }
}

void Cache::Gone(ScriptorDisposable* component) {
    auto it = Caches.find(component->onlyid);
    // The pointer is compared too: a component that Add refused for a duplicate id must not evict
    // the one being watched.
    if (it == Caches.end() || it->second != component) return;
    Caches.erase(it);
    for (IAsset** field : {&component->request, &component->last_request})
        if (*field) orphans.push_back(std::exchange(*field, nullptr));
}

bool Cache::Check() {
    if (!Late_Update_Frame) return false;
    // The walk changes nothing in the map; releases may run callers' code.
    for (auto& [id, component] : Caches)
        if (!engine::IsAlive(component)) removes.push_back(id);
    std::vector<ScriptorDisposable*> gone;
    for (int32_t id : removes) {
        auto it = Caches.find(id);
        if (it == Caches.end()) continue;
        gone.push_back(it->second);
        Caches.erase(it);
    }
    removes.clear();
    for (ScriptorDisposable* component : gone) component->ReleaseAll();
    // Taken out first, so a Gone during these SubRef calls fills a fresh list; the emptiness test
    // below then keeps the check running for it.
    std::vector<IAsset*> handed = std::move(orphans);
    orphans.clear();
    for (IAsset* r : handed) r->SubRef();
    if (Caches.empty() && orphans.empty()) {
        Late_Update_Frame = nullptr;
        return false;
    }
    return true;
}

}  // namespace BF
