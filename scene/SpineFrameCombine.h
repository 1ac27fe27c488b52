#pragma once
// Frames of 2D skeleton animations baked into static meshes and shared by
// reference count: one record per (data asset, animation name), made by one
// hidden skeleton that poses the animation's start and copies its mesh and
// material. Main thread only; records are made one after another.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/animation/Skeleton.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "runtime/Object.h"

namespace BF {

class SpineFrameCombine {
public:
    class Data final : public rt::Instance {
    public:
        int64_t key = 0;
        engine::Handle<engine::SkeletonDataAsset> asset;
        engine::Handle<engine::Mesh> mesh;          // "asset_name", a copy of the pose's mesh
        engine::Handle<engine::Material> material;  // a copy of the skeleton's material, or none
        std::string name;
        int32_t refCount = 0;

        // One user less; the last one takes the record out of the map and
        // destroys its copies.
        void SubRef();
        // Destroys the mesh and material copies now.
        void Destroy();
    };

    // The map key: the data asset's instance id high, the name's hash
    // (unsigned) low.
    static int64_t Key(const engine::SkeletonDataAsset* asset, const std::string& name);
    static inline std::unordered_map<int64_t, rt::Ref<Data>> datas;

    // The hidden skeleton on the inactive object "SpineFrameCombine", made on
    // first use, updated in full even while invisible.
    static engine::SkeletonAnimation* skeletonAnimation();
    // The record of the asset's animation, made when missing (or when its
    // mesh was destroyed), with one user more. Null for a missing asset.
    static rt::Ref<Data> GetOrCreate(engine::SkeletonDataAsset* asset, const std::string& name);
    // A record of the animation's first pose (not in the map).
    static rt::Ref<Data> Create(engine::SkeletonDataAsset* asset, const std::string& name);
    // The first root object named `name` among the loaded scenes, in scene
    // order; when the engine's lookup of active objects finds one, that one.
    static engine::SceneObject* Find(const std::string& name);
    // Destroys every record and the hidden skeleton (tests, tear-down).
    static void Release();

private:
    static inline engine::Handle<engine::SkeletonAnimation> skeleton_;
    static inline engine::Handle<engine::SceneObject> holder_;  // the object "SpineFrameCombine"
};

}  // namespace BF
