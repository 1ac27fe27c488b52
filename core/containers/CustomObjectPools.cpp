/*
 * Hands out copies of a template object, each wrapped in a Data entry, and takes them back at once
 * or in two phases. An entry sits in useds, under its object's id, from hand-out until return.
 * Free moves it to Pools, while Free1 only adds a mark to Pool1s and leaves it in useds. Get tries
 * the marks, then Pools, then a new copy, and RealFree1 returns whatever is still marked.
 */
#include "core/containers/CustomObjectPools.h"

#include "core/log/Log.h"
#include "core/containers/ObjectPools.h"

namespace BF {

CustomObjectPools::CustomObjectPools(Go template__, std::function<void(Data&)> onCreate)
    : template_(template__), OnCreate(std::move(onCreate)) {}

CustomObjectPools::DataPtr CustomObjectPools::Get() {
    DataPtr d;
    // Entries whose object was destroyed from outside are dropped on the way,
    // and so are marks of entries returned by Free meanwhile (they wait in Pools).
    while (!d && Pool1s.Count() > 0) {
        d = Pool1s.Pop();
        auto it = useds.find(d->go.id());
        if (it == useds.end() || it->second != d) {
            d.reset();
        } else if (!d->go) {
            useds.erase(it);
            d.reset();
        }
    }
    // Without an entry so far, Pool1s is empty here, so no old mark can match an entry that goes
    // back into useds.
    while (!d && Pools.Count() > 0) {
        d = Pools.Pop();
        if (!d->go) d.reset();
        else useds[d->go.id()] = d;
    }
    if (!d) {
        engine::SceneObject* go =
            detail::NewPoolCopy(template_, template_ ? template_->transform()->parent() : nullptr);
        if (!go) return nullptr;
        d = std::make_shared<Data>();
        d->go = go;
        if (OnCreate) {
            try {
                OnCreate(*d);
            } catch (...) {
                // A throwing callback does not cancel the hand-out.
                Log::Exception(std::current_exception());
            }
        }
        // The callback may have destroyed the object; such an entry is not recorded.
        if (!d->go) return nullptr;
        useds[d->go.id()] = d;
    }
    d->go->SetActive(true);
    return d;
}

CustomObjectPools::DataPtr CustomObjectPools::FindUseds(const Go& go) const {
    auto it = useds.find(go.id());
    return go.id() != 0 && it != useds.end() ? it->second : nullptr;
}

CustomObjectPools::DataPtr CustomObjectPools::FindAndRemoveUseds(const Go& go) {
    auto it = useds.find(go.id());
    if (go.id() == 0 || it == useds.end()) return nullptr;
    DataPtr d = std::move(it->second);
    useds.erase(it);
    return d;
}

void CustomObjectPools::Free(Go go) {
    DataPtr d = FindAndRemoveUseds(go);
    if (!d) return detail::NotInUse(go);
    if (!go) return;  // destroyed from outside: dropped
    go->SetActive(false);
    Pools.Add(std::move(d));
}

void CustomObjectPools::Free1(Go go) {
    DataPtr d = FindUseds(go);
    if (!d) return detail::NotInUse(go);
    Pool1s.Add(std::move(d));
}

void CustomObjectPools::Free1All() {
    for (auto& [id, d] : useds) Pool1s.Add(d);
}

// With three entries marked by Free1All and two taken again by Get, one mark is left and only that
// object is deactivated.
void CustomObjectPools::RealFree1() {
    for (int32_t i = 0; i < Pool1s.Count(); ++i) {
        DataPtr d = Pool1s[i];
        // Only entries still handed out (one returned meanwhile is already in Pools).
        auto it = useds.find(d->go.id());
        // An entry marked twice fails this test the second time, because the first pass erased it
        // from useds; it enters Pools once.
        if (it == useds.end() || it->second != d) continue;
        useds.erase(it);
        if (!d->go) continue;
        d->go->SetActive(false);
        Pools.Add(std::move(d));
    }
    Pool1s.Clear();
}

void CustomObjectPools::FreeAll() {
    // Settles the marks first, so the loop meets only unmarked entries and Pool1s ends empty.
    RealFree1();
    for (auto& [id, d] : useds) {
        if (!d->go) continue;
        d->go->SetActive(false);
        Pools.Add(d);
    }
    useds.clear();
}

void CustomObjectPools::Release() {
    RealFree1();
    for (auto& [id, d] : useds) engine::Object::Destroy(d->go.get());
    useds.clear();
    for (int32_t i = 0; i < Pools.Count(); ++i) engine::Object::Destroy(Pools[i]->go.get());
    Pools.Clear();
}

// An entry returned by an earlier callback is still visited, and its go may be null if the object
// was destroyed.
void CustomObjectPools::ForEach(const std::function<void(Data&)>& fun) const {
    // A copy: the callback may return entries.
    std::vector<DataPtr> all;
    for (auto& [id, d] : useds) all.push_back(d);
    for (auto& d : all) {
        try {
            fun(*d);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

}  // namespace BF
