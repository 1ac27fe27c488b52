#pragma once
// Pools of scene objects copied from a template object.
//
//   BF::ObjectPools pool(rowTemplate, [](engine::SceneObject* go) { ... });
//   engine::SceneObject* row = pool.Get();   // active, recorded as in use
//   pool.Free(row);                          // inactive, kept for the next Get
//
// New copies go under the template's parent (or the given parent) with local
// position 0, rotation 0 and scale 1. Objects are destroyed only through the
// pool; one destroyed from outside is dropped when the pool meets it.
#include <functional>
#include <vector>

#include "core/containers/BestList.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class ObjectPools {
public:
    using Go = engine::Handle<engine::SceneObject>;

    explicit ObjectPools(Go template_, std::function<void(engine::SceneObject*)> OnCreate = nullptr);

    // The most recently freed object that still exists, else a new copy.
    engine::SceneObject* Get();
    // As Get; a new copy goes under `parent` (a reused object keeps its parent).
    engine::SceneObject* Get(engine::Transform* parent);
    // Back into the pool (deactivated). An object the pool did not hand out
    // is reported ("ObjectPools not find in used! obj:<name>") and destroyed.
    void Free(Go go);
    // Every object in use that still exists goes back.
    void FreeAll();
    // Destroys everything the pool holds.
    void Release();
    void ForEach(const std::function<void(engine::SceneObject*, int)>& fun) const;
    std::vector<Go> CloneUsed() const;

    Go template_;       // the object that is copied
    BestList<Go> useds; // handed out, in hand-out order

private:
    engine::SceneObject* Take(engine::Transform* parentOfNew);

    BestList<Go> Pools;  // inactive, ready for reuse (a stack)
    std::function<void(engine::SceneObject*)> OnCreate;
};

namespace detail {
// A new copy of `original` under `parent` with its local placement reset; null
// (and an error) when the template is gone.
engine::SceneObject* NewPoolCopy(const engine::Handle<engine::SceneObject>& original, engine::Transform* parent);
// The error line for an object a pool did not hand out; the object is destroyed.
void NotInUse(const engine::Handle<engine::SceneObject>& go);
}  // namespace detail

}  // namespace BF
