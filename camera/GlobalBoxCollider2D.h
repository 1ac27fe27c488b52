#pragma once
// Pooled 2D box colliders lent to sprites and buildings, all under one shared
// root object "GlobalBoxCollider2D" at (0, 0, -2). A hit on such a collider
// stands for its record's `target` (CameraRaycast looks for the click object
// from there). A collider does not follow its target: owners refit it.
//
// A record is free (in the pool, switched off) or lent. Giving back a record
// that is already in the pool is refused with a logged error, so a record is
// never kept twice (it would then serve two owners).
#include "core/containers/BestList.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "runtime/RefCounted.h"

namespace engine {
class BoxCollider2D;
class SpriteRenderer;
class Transform;
}

namespace BF {

class GlobalBoxCollider2D : public engine::Behaviour {
public:
    class Behaviour;
    struct Data;
    using DataRef = rt::Ref<Data>;

    // The marker on a pooled collider's object, pointing back to its record.
    class Behaviour : public engine::Behaviour {
    public:
        rt::Ref<Data> data;  // kept while the collider object exists
    };

    struct Data : rt::RefCounted {
        engine::Handle<engine::BoxCollider2D> box;
        engine::Handle<engine::Transform> self;
        engine::Handle<engine::Transform> target;
        engine::Handle<Behaviour> behaviour;
        bool inPool = false;

        // Refits to a sprite, or to a transform with a centre and size.
        void Refresh(engine::SpriteRenderer* sprite);
        void Refresh(engine::Transform* target, engine::Vector2 center, engine::Vector2 size);
        // Back to the pool; the caller's reference is always cleared.
        static void Release(DataRef& d);
        // Back to the pool.
        static void Free(const DataRef& d);
        // Switches the collider off or on; clears the reference once the root
        // or the collider is gone.
        static void Disable(DataRef& d);
        static void Enable(DataRef& d);
    };

    static inline BestList<DataRef> sPools;
    static inline engine::Handle<engine::Transform> sInstance;

    // A pooled collider fitted to the sprite, or with that offset and size.
    static DataRef Get(engine::SpriteRenderer* sprite);
    static DataRef Get(engine::Transform* target, engine::Vector2 center, engine::Vector2 size);
    // Destroys the root with every collider and empties the pool (shutdown).
    static void Release();

protected:
    void OnDestroy() override;

private:
    static DataRef Take();
    static bool Alive(const Data& d);
    static void GiveBack(const DataRef& d);
};

}  // namespace BF
