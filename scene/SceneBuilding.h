#pragma once
// SceneBuilding: a building on a scene grid that shows one asset through an
// asset renderer kept in a named child (SBAssetFactory picks the renderer by
// the asset's exact type). It measures its asset once, tests clicks against
// an alpha mask, may hold a pooled click box, mirrors its footprint, and
// plays three tweened effects: a colour pulse, a bob and a drop-in (each
// kind holds at most one sequence; a new one kills the running one).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/geometry/xRect.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondBuilding.h"
#include "scene/IAssetRenderer.h"
#include "scene/SceneBuildingHit.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/TextureAlphaAsset.h"

namespace BF {

class SceneBuilding : public DiamondBuilding {
public:
    // Folder of building sources, offered to callers.
    static inline const std::string root = "Assets/Arts/Scenes/Buildings/Sources/";

    engine::Handle<engine::Object> spriteTextureAsset;
    engine::Vector2 rendererOffset;
    float rendererScale = 1.0f;
    bool isFlip = false;
    bool isGetSize = false;
    int32_t size_x = 0, size_y = 0;
    AssetRendererRef assetRenderer;
    std::optional<engine::Sequence> tweenColor, tweenY, tweenDown;
    engine::Handle<TextureAlphaAsset> alphaAsset;
    float alphaOffsetX = 0, alphaOffsetY = 0;
    ClickBoxRef box;

    // Gets or makes the renderer for the asset and shows it; without a
    // renderer nothing else happens.
    void Refresh();
    void SetFlip(bool value);
    bool flip() const noexcept { return isFlip; }
    // Only stores the flag.
    void flip(bool value) noexcept { isFlip = value; }

    std::pair<int32_t, int32_t> GetPlaceSize() const;
    bool isCanPlace();
    static bool Overlaps(const xRect& a, const xRect& b);

    // Measured once (also before any renderer: then 0 for good).
    int32_t GetWidth();
    int32_t GetHeight();
    engine::Bounds bounds();
    void GetCurrentRect(xRect& rect, float scale);

    void SetColor(engine::Color color) override;
    void DoColor(engine::Color endColor, float time);
    void EndDoColor();
    void DoY(float start, float startTime, float end, float loopTime);
    void EndDoY();
    void DoDown(std::function<void()> onend = {});
    void EndDoDown();

    bool isVaildPosition(const ISceneHit& hit);
    // True where the building is transparent at a world point.
    bool isAlphaO(engine::Vector2 worldPosition);

    bool isOpenBoxCollider() const { return box && !box->isFree(); }
    void isOpenBoxCollider(bool value);
    void ResetCollider();
    void DestroySelf();

    void OnSetPosition() override;
    void OnAwake() override { Refresh(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    IAssetRenderer* GetOrCreate(engine::Object* asset);
    engine::Bounds GetAssetBounds();
    void Measure();
    void BoxGeometry(engine::Vector2& center, engine::Vector2& size);
    void SetRendererY(float y);
    float RendererY();
};

}  // namespace BF
