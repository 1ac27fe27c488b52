#pragma once
// DiamondBuilding: a one-layer grid (layer 0 is its footprint) placed at a
// cell of its parent grid and ordered by the virtual-Z depth sort. One
// sorting order is shared by every renderer under it, and the UI canvases
// that follow it sit one above that order. The base of the scene buildings.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/util/UtilityRandom.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/IPanelDepth.h"
#include "grids/diamond/IVirtualZ.h"
#include "grids/sorting/RendererSortingOrder.h"

namespace BF {

class DiamondBuilding : public DiamondSceneGrid, public IVirtualZ {
public:
    using PanelDepths = std::vector<std::shared_ptr<IPanelDepth>>;

    DiamondBuilding();
    ~DiamondBuilding() override;

    float virualZ = 0;  // added to y in the reported sort position
    engine::Handle<engine::SceneObject> platform;
    engine::Vector2 currentPosition;  // world x, y taken at each placement
    float width3d = 0, height3d = 0;  // the second containment point's offset
    float currentZ = 0;

    // Made on first use with this building as its root.
    RendererSortingOrder& rendererSortingOrder();
    bool hasRendererSortingOrder() const noexcept { return _rendererSortingOrder != nullptr; }
    // localCenter through the local-to-world transform.
    engine::Vector2 center() const;
    // The centre of layer 0's bounding rectangle minus the data offset.
    engine::Vector2 localCenter() const;
    // The footprint's far corner height above its origin.
    float gridHeight() const;
    AnyObject& anyObj();
    void ReleaseAnyObj();
    bool showPlatform() const;
    void showPlatform(bool value);
    void DestroyPlatform();
    // A random border cell of the footprint in walking cells, as a world point.
    engine::Vector2 GetRandomNearbyWalk();
    void NotifyPosition() { OnSetPosition(); }
    void SetVirtualSize(float width, float height) {
        width3d = width;
        height3d = height;
    }
    // None (null) keeps no depths; a list is applied at once.
    const std::shared_ptr<PanelDepths>& panelDepths() const noexcept { return panelDepths_; }
    void panelDepths(std::shared_ptr<PanelDepths> value);

    // A border cell of the rectangle, each with the same chance (the
    // engine's shared random numbers).
    static engine::Vector2Int RandomEdge(int32_t xMin, int32_t yMin, int32_t xSize, int32_t ySize);
    // Border cell number a, 0 <= a < 2 (xSize + ySize) - 4: the first row left
    // to right, the last column upwards, the last row, the first column.
    static engine::Vector2Int EdgeCell(int32_t a, int32_t xMin, int32_t yMin, int32_t xSize, int32_t ySize);

    // ---- IVirtualZ
    float interval() const override { return -1; }
    bool isVZDestroy() const override { return isVZDestroy_; }
    bool isVZPause() const override { return isVZPause_; }
    void isVZPause(bool value) override { isVZPause_ = value; }
    bool canUnite() const override { return false; }
    float zValue() const override { return currentZ; }
    int32_t sortingOrder() const override;
    void SetZ(float value, int32_t sortingOrder) override;
    const rt::Object& vzCustomData() const override { return vzCustomData_; }
    void vzCustomData(rt::Object value) override { vzCustomData_ = std::move(value); }
    bool isContain(const xRect& rect, engine::Vector3& worldPosition) override;

    // Colour hook of derived buildings.
    virtual void SetColor(engine::Color) {}

    bool CheckGridData() override { return CheckData(gridData, 1); }
    void OnSetPosition() override;
    void OnAddChild() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void CalculatePanelDepth();

private:
    rt::Ref<RendererSortingOrder> _rendererSortingOrder;
    std::unique_ptr<AnyObject> anyObj_;
    bool isVZDestroy_ = false;
    bool isVZPause_ = false;
    rt::Object vzCustomData_;
    std::shared_ptr<PanelDepths> panelDepths_;
};

}  // namespace BF
