#pragma once
// Sprite batching as the grids see it: the batching root, one of its
// batches and one pooled sprite record. The tile renderers implement them;
// IDecorationShadow (a component above a group of buildings) hands out the
// shared root of their shadows. SharedSpriteMaterial is the slot of the
// scene's shared default sprite material per render queue.
#include <cstdint>
#include <functional>

#include "engine/math/Vector.h"

namespace engine {
class Component;
class Material;
class Sprite;
}  // namespace engine

namespace BF {

class ISpriteSRBatch;

// One sprite record (SpriteSR.Renderer).
class ISpriteSRRecord {
public:
    virtual ~ISpriteSRRecord() = default;
    // The batch that holds it; none once freed from it.
    virtual ISpriteSRBatch* custom() const = 0;
    virtual void enabled(bool value) = 0;
    // Back to its pool; the record is not used afterwards.
    virtual void Release() = 0;
};

// One batch of a root (SpriteSRRoot.Renderer).
class ISpriteSRBatch {
public:
    virtual ~ISpriteSRBatch() = default;
    // Marks the batch and its root for rebuilding.
    virtual void SetDirty() = 0;
    // Detaches the record (its custom() becomes none) and marks the batch dirty.
    virtual void Free(ISpriteSRRecord* record) = 0;
};

// The batching root (SpriteSRRoot), a component.
class ISpriteSRRoot {
public:
    virtual ~ISpriteSRRoot() = default;
    // The root's component: hold it by handle to know when the root is gone,
    // and read its transform.
    virtual engine::Component* component() = 0;
    virtual void AddRef() = 0;
    // Below a count of 1 the root runs its release callback or destroys itself.
    virtual void SubRef() = 0;
    // A record at localPosition in the batch for (sprite, scale, z, material);
    // the root's default material when material is none.
    virtual ISpriteSRRecord* Add(engine::Sprite* sprite, float scale, engine::Vector3 localPosition, float z,
                                 engine::Material* material) = 0;
};

class IDecorationShadow {
public:
    virtual ~IDecorationShadow() = default;
    // The root that batches the shadows, or none.
    virtual ISpriteSRRoot* root() = 0;
};

class SharedSpriteMaterial {
public:
    // SpineAssetRenderer.GetMaterial: one shared material per render queue.
    static inline std::function<engine::Material*(int32_t renderQueue)> get;

    // The slot's material; none (one error logged) while the slot is empty.
    static engine::Material* GetMaterial(int32_t renderQueue);
};

}  // namespace BF
