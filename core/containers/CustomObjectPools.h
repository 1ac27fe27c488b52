#pragma once
// Pools of scene objects with a slot of the caller's own data per entry, and
// a deferred return: mark what is shown (Free1All), take back what is needed
// (Get hands out marked entries first, which never go inactive), then
// deactivate the rest (RealFree1).
#include <functional>
#include <map>
#include <memory>

#include "core/containers/BestList.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"

namespace BF {

class CustomObjectPools {
public:
    using Go = engine::Handle<engine::SceneObject>;

    class Data {
    public:
        Go go;
        rt::Object custom;  // the caller's own; the pool never touches it
    };
    using DataPtr = std::shared_ptr<Data>;

    explicit CustomObjectPools(Go template_, std::function<void(Data&)> OnCreate = nullptr);

    DataPtr Get();
    void Free(Go go);
    // Marks the entry for a deferred return; it stays active and in use.
    void Free1(Go go);
    void Free1All();
    // Returns the marked entries (deactivated).
    void RealFree1();
    void FreeAll();
    void Release();
    void ForEach(const std::function<void(Data&)>& fun) const;

    Go template_;
    BestList<DataPtr> Pools;   // inactive, ready for reuse (a stack)
    BestList<DataPtr> Pool1s;  // marked for a deferred return
    // Entries handed out, by their object's instance id.
    std::map<int32_t, DataPtr> useds;

private:
    DataPtr FindUseds(const Go& go) const;
    DataPtr FindAndRemoveUseds(const Go& go);

    std::function<void(Data&)> OnCreate;
};

}  // namespace BF
