#pragma once
// Bakes the 3D skinned meshes under a root at a chosen animation time into
// static meshes shown by child objects of this component. It owns the meshes
// and the objects until the next Refresh or its destruction.
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace BF {

class GetSkeletonAnimMesh : public engine::Behaviour {
public:
    engine::Handle<engine::Material> material;
    engine::Handle<engine::SceneObject> disableRoot;
    std::vector<engine::Handle<engine::Mesh>> meshs;
    std::vector<engine::Handle<engine::SceneObject>> childs;

    // Drops the previous bake (objects and meshes), hides disableRoot, bakes
    // `root` at state `animName`, `time` seconds in.
    void Refresh(engine::Transform* root, const std::string& animName, float time);
    // Every enabled animator under `root` is switched off for the bake, plays
    // state `name`, is rebound and advanced by `time`; each skinned mesh
    // renderer under `root` is baked into a new mesh handed to `onMesh`;
    // the animators switched off are switched on again.
    static void GetSkeletonMesh(
        engine::Transform* root, const std::string& name, float time,
        const std::function<void(engine::SkinnedMeshRenderer*, engine::Mesh*)>& onMesh);
    // Keeps `mesh` and shows it on a new child named like the renderer, at
    // its local position and rotation, scale 1.
    void Add(engine::SkinnedMeshRenderer* renderer, engine::Mesh* mesh);
    void DestroyMesh();

protected:
    void OnDestroy() override { DestroyMesh(); }
};

}  // namespace BF
