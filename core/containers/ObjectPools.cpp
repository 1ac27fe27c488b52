/*
 * Copies a template object on demand and recycles the copies. Take pops Pools until it finds a
 * living object, otherwise makes a copy, then activates it and appends it to useds; Free and
 * FreeAll move objects the other way. The helpers in detail also serve CustomObjectPools.
 */
#include "core/containers/ObjectPools.h"

#include "core/log/Log.h"
#include "engine/content/Template.h"

namespace BF {

namespace detail {

engine::SceneObject* NewPoolCopy(const engine::Handle<engine::SceneObject>& original, engine::Transform* parent) {
    if (!original) {
        Log::Error("ObjectPools: the template is null or destroyed");
        return nullptr;
    }
    engine::SceneObject* go = engine::Instantiate(original.get(), parent, false);
    if (!go) return nullptr;
    engine::Transform* t = go->transform();
    t->localPosition(engine::Vector3::zero());
    t->localEulerAngles(engine::Vector3::zero());
    t->localScale(engine::Vector3::one());
    return go;
}

// Freeing an object twice ends here: the first call took it out of useds, so the second destroys
// it, and its dead handle in Pools is skipped by a later Take.
void NotInUse(const engine::Handle<engine::SceneObject>& go) {
    Log::Error("ObjectPools not find in used! obj:{0}", go ? go->name() : std::string("null"));
    if (go) engine::Object::Destroy(go.get());
}

}  // namespace detail

namespace {
engine::Transform* ParentOf(const engine::Handle<engine::SceneObject>& go) {
    return go ? go->transform()->parent() : nullptr;
}
}  // namespace

ObjectPools::ObjectPools(Go template__, std::function<void(engine::SceneObject*)> onCreate)
    : template_(template__), OnCreate(std::move(onCreate)) {}

engine::SceneObject* ObjectPools::Take(engine::Transform* parentOfNew) {
    engine::SceneObject* go = nullptr;
    while (!go && Pools.Count() > 0) go = Pools.Pop().get();  // destroyed meanwhile: dropped
    if (!go) {
        go = detail::NewPoolCopy(template_, parentOfNew);
        if (!go) return nullptr;
        // The handle shows after the callback whether the object still exists, which the raw
        // pointer cannot. The object is not in useds yet, so a Free from the callback would report
        // and destroy it.
        Go made = go;
        if (OnCreate) {
            try {
                OnCreate(go);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
        if (!made) return nullptr;
    }
    go->SetActive(true);
    useds.Add(go);
    return go;
}

engine::SceneObject* ObjectPools::Get() { return Take(ParentOf(template_)); }
engine::SceneObject* ObjectPools::Get(engine::Transform* parent) { return Take(parent); }

void ObjectPools::Free(Go go) {
    for (int32_t i = 0; i < useds.Count(); ++i) {
        // Matching by id also finds the record of an object destroyed meanwhile, which is then
        // removed without entering Pools. Id 0 matches nothing.
        if (useds[i].id() != go.id() || go.id() == 0) continue;
        useds.RemoveAt(i);
        if (go) {
            go->SetActive(false);
            Pools.Add(go);
        }
        return;
    }
    detail::NotInUse(go);
}

// Objects are pushed in hand-out order, so after A, B and C the next Get returns C.
void ObjectPools::FreeAll() {
    for (int32_t i = 0; i < useds.Count(); ++i) {
        Go go = useds[i];
        if (!go) continue;
        go->SetActive(false);
        Pools.Add(go);
    }
    useds.Clear();
}

// Objects still handed out are destroyed too. The template stays, so a later Get makes new copies.
void ObjectPools::Release() {
    for (int32_t i = 0; i < useds.Count(); ++i) engine::Object::Destroy(useds[i].get());
    useds.Clear();
    for (int32_t i = 0; i < Pools.Count(); ++i) engine::Object::Destroy(Pools[i].get());
    Pools.Clear();
}

// Walks useds itself, so a callback that frees objects changes the list under the loop; CloneUsed
// gives a separate list for that. The pointer is null for a destroyed object.
void ObjectPools::ForEach(const std::function<void(engine::SceneObject*, int)>& fun) const {
    for (int32_t i = 0; i < useds.Count(); ++i) {
        try {
            fun(useds[i].get(), i);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

std::vector<ObjectPools::Go> ObjectPools::CloneUsed() const {
    std::vector<Go> out;
    out.reserve(static_cast<size_t>(useds.Count()));
    for (int32_t i = 0; i < useds.Count(); ++i) out.push_back(useds[i]);
    return out;
}

}  // namespace BF
