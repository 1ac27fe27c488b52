#pragma once
// Wall3DAsset: the 3D wall set, four object templates (piers, the small pier
// inside a run, and the segments along x and y). Each entry keeps a pool of
// clones of its template, made on first use; the pools and every clone they
// made end with the asset.
#include <memory>
#include <string>

#include "core/containers/ObjectPools.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"

namespace BF {

class Wall3DAsset : public engine::ScriptableObject {
public:
    class Asset final : public rt::Instance {
    public:
        engine::Handle<engine::SceneObject> prefab;  // the template the pool clones
        std::unique_ptr<ObjectPools> _pool;

        // The pool of clones, made on first read; null without a template.
        ObjectPools* pool();
        // Destroys every clone the pool made and forgets the pool.
        void Destroy();
    };

    rt::Ref<Asset> pier;
    rt::Ref<Asset> smallPier;
    rt::Ref<Asset> xWall;
    rt::Ref<Asset> yWall;

    ~Wall3DAsset() override;
};

}  // namespace BF
