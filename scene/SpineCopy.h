#pragma once
// A translucent copy of a live 2D skeleton: while enabled, each rebuild of
// the copied skeleton points this object's mesh filter at its mesh; the
// first one also makes this copy's material (the source's, on the shader
// "Spine/SkeletonEx", render queue 3500, alpha 0.65), destroyed with it.
#include "engine/animation/Skeleton.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace BF {

class SpineCopy : public engine::Behaviour {
public:
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::SkeletonAnimation> skeletonAnimation;
    engine::Handle<engine::Material> sharedMaterial;

    // One rebuild of the source (what the listener runs).
    void OnRebuild(engine::SkeletonAnimation& source);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::SkeletonAnimation::RebuildListener listener_;
    engine::Handle<engine::SkeletonAnimation> listened_;
    bool reported_ = false;
};

}  // namespace BF
