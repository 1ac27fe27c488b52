#pragma once
// Shows the first pose of a skeleton animation as a static mesh: a shared
// record of SpineFrameCombine (one mesh and one material for every renderer
// of the same asset and animation), held while shown.
#include <string>

#include "engine/animation/Skeleton.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "scene/SpineFrameCombine.h"

namespace BF {

class SpineMeshRenderer : public engine::Behaviour {
public:
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::SkeletonDataAsset> skeletonDataAsset;
    engine::Handle<engine::Material> sharedMaterial;
    std::string spineName;
    rt::Ref<SpineFrameCombine::Data> currentData;

    // Releases the held record; with a name and a record for it, shows that
    // record's mesh and material and activates the object; otherwise
    // deactivates the object.
    void SetSpineName(const std::string& name);
    void ReleaseData();

protected:
    void Awake() override;
    void Start() override { SetSpineName(spineName); }
    void OnDestroy() override { ReleaseData(); }

private:
    void MakeSureOfParts();
};

}  // namespace BF
