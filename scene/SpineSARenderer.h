#pragma once
// SpineSARenderer: the asset renderer of a building whose asset is a bare
// skeleton data asset. The skeleton lives on a child object (named after the
// component type) and plays the animation "1" in a loop; the building's
// shadow is a SpineMeshRenderer child "shadow" showing the first of the
// shadow animations the data has ("yingzi", "ying", "yinyeng", "yinying").
// While enabled (fixed z) the shadow is pinned to world z shadowZ each late
// frame (group 2) by one callback shared by every enabled instance; disabled,
// it rides along at local z 0.01. Grey mode draws the skeleton with copies
// of its materials that have the keyword "_GREY". Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "engine/animation/Skeleton.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondChildren.h"
#include "scene/GreyMaterials.h"
#include "scene/IAssetRenderer.h"
#include "scene/SpineMeshRenderer.h"

namespace BF {

class SceneBuilding;

class SpineSARenderer : public DiamondChildrenT<engine::SkeletonAnimation>, public IAssetRenderer {
public:
    static inline const std::array<std::string, 4> shadowNames = {"yingzi", "ying", "yinyeng", "yinying"};
    static inline float shadowZ = 0;
    static inline std::vector<engine::Handle<SpineSARenderer>> Actives;
    static inline TimerFrame::Handle UpdateST;

    engine::Handle<SceneBuilding> sb_parent;
    engine::Color mainColor = engine::Color::white();
    std::optional<engine::MaterialPropertyBlock> materialPropertyBlock;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::Transform> shadowTarget;
    engine::Handle<SpineMeshRenderer> shadowRenderer;
    engine::Handle<engine::Renderer> platformRenderer;

    // ---- IAssetRenderer
    bool isVaild(engine::Object* asset) override;
    engine::Transform* transform() const noexcept override { return Component::transform(); }
    engine::Color color() override { return mainColor; }
    void color(engine::Color value) override;
    engine::Transform* rendererTarget() override { return DiamondChildrenT::rendererTarget(); }
    // Hands the building's platform back before the object goes.
    void DestroySelf() override;
    void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                 float scale) override;
    void ResetOffset(engine::Vector2& rendererOffset, float scale) override;
    void ShadowEnable(bool value) override;
    void ForceUpdate() override;
    void Show() override;
    void Hide() override;
    void OnSetPosition() override {}
    void OnSetLayer() override {}

    bool grey() const noexcept { return grey_; }
    void grey(bool value);
    engine::Material* GetMaterial(engine::Material* source);
    int32_t greyCopies() const { return greys_.count(); }

    // The first shadow animation the data has; none (logged) without one.
    static std::string GetShadowName(engine::SkeletonDataAsset* skeletonDataAsset);
    void UpdateShadowPosition();
    // Joins (true) or leaves the shared per-frame shadow placement.
    void EnableFixedZ(bool value);
    static bool UpdateShadow();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnMaterialsUpdated();
    void InstallCallback();
    void DestroyCopies();
    engine::SkeletonAnimation* Skeleton() { return component.get(); }

    bool grey_ = false;
    GreyMaterials greys_;
};

}  // namespace BF
