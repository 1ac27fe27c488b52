#pragma once
// SpineAssetRenderer: the asset renderer of a building whose asset is a
// SpineAssets. It is the skeleton component itself (on the renderer child),
// plays the animation "1" in a loop, and draws the asset's shadow and
// platform sprites as two records in a batching root:
//   fixed-z mode    the root of the nearest decoration shadow provider above
//                   it (or a default root), records placed in that root;
//   otherwise       the one shared root "阴影&平台", parented under the
//                   renderer that switched last (never destroyed: its last
//                   user deactivates and detaches it).
// Grey mode draws the skeleton with copies of its materials that have the
// keyword "_GREY". Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/timers/TimerFrame.h"
#include "engine/animation/Skeleton.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "scene/GreyMaterials.h"
#include "scene/IAssetRenderer.h"
#include "scene/SpineAssets.h"
#include "tilerender/SpriteSR.h"
#include "tilerender/SpriteSRRoot.h"

namespace BF {

class SceneBuilding;

class SpineAssetRenderer : public engine::SkeletonAnimation, public IAssetRenderer, public IDiamondChildren {
public:
    static inline const std::string childName = "阴影&平台";

    engine::Handle<IDiamondGridBase> Parent;
    TimerFrame::Handle refresh_shadow;
    engine::Handle<SpineAssets> spineAsset;
    engine::Handle<SceneBuilding> sb_parent;
    engine::Color mainColor = engine::Color::white();
    std::optional<engine::MaterialPropertyBlock> materialPropertyBlock;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<SpriteSRRoot> shadow_root;
    SpriteSR::Renderer* shadow_tr = nullptr;
    SpriteSR::Renderer* platform_tr = nullptr;

    ~SpineAssetRenderer() override;

    // ---- IDiamondChildren
    rt::Ref<DiamondInfo> Diamond() override;
    void SetParent(IDiamondGridBase* parent) override { Parent = parent; }

    // ---- IAssetRenderer
    bool isVaild(engine::Object* asset) override;
    engine::Transform* transform() const noexcept override { return Component::transform(); }
    engine::Color color() override { return mainColor; }
    void color(engine::Color value) override;
    engine::Transform* rendererTarget() override { return transform(); }
    void DestroySelf() override;
    void Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                 float scale) override;
    void ResetOffset(engine::Vector2& rendererOffset, float scale) override;
    void ShadowEnable(bool value) override;
    void ForceUpdate() override;
    void Show() override;
    void Hide() override;
    void OnSetPosition() override;
    void OnSetLayer() override {}

    bool grey() const noexcept { return grey_; }
    void grey(bool value);
    // The grey copy of `source` (made and kept on first request).
    engine::Material* GetMaterial(engine::Material* source);
    int32_t greyCopies() const { return greys_.count(); }

    bool isEnableFixedZ() const;
    void EnableFixedZ(bool value);
    void EnableShadow(bool value);
    void PlatformEnable(bool value);
    void DestroyShadow(bool refresh);
    void RefreshUpdate();

    // One material per render queue with the shader "Sprites/Default"
    // (also the grids' shared sprite material).
    static engine::Material* GetMaterial(int32_t renderQueue);
    // The shared root under `parent` at a uniform `scale`, one user counted.
    static SpriteSRRoot* GetSRRoot(engine::Transform* parent, float scale);
    static SpriteSRRoot* sharedRoot() { return sRoot.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTransformParentChanged();
    const engine::MessageTable* messageTable() const override;

private:
    void MaterialsUpdated();
    void DestroyCopies();
    void SpriteEnable(SpriteSR::Renderer*& record, bool value, engine::Sprite* sprite, engine::Vector2 offset,
                      float z, engine::Material* material);
    void SpritePosition(SpriteSR::Renderer*& record, engine::Vector2 offset);
    engine::Vector3 RootPosition(SpriteSRRoot* root, engine::Vector2 offset);
    static void FreeRecord(SpriteSR::Renderer*& record);
    SpriteSRRoot* GetRoot();

    bool grey_ = false;
    // Source material id -> grey copy; none until a copy was first needed.
    GreyMaterials greys_;
    static inline std::unordered_map<int32_t, engine::Handle<engine::Material>> sDefaultMaterials;
    static inline engine::Handle<SpriteSRRoot> sRoot;
};

}  // namespace BF
