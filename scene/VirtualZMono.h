#pragma once
// VirtualZMono: a depth-sorted object that keeps its logical position in
// `currentPosition` (written by its owner). The sort's z moves `root` (when
// set) to (currentPosition.x, currentPosition.y, z), shifts its world-space
// particles in depth and calls onSetZ; a new sorting order goes to its
// renderers and its panel depths (order + 1). Disabling forgets the order
// applied, so the same order is applied again after re-enabling.
// EffectZMono adds an `offset` kept for its users.
// Registered "BF.VirtualZMono" and "BF.EffectZMono".
#include <functional>
#include <memory>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/IPanelDepth.h"
#include "grids/diamond/IVirtualZ.h"
#include "grids/sorting/RendererSortingOrder.h"
#include "runtime/Object.h"

namespace BF {

class SimulationSpaceXY;

class VirtualZMono : public engine::Behaviour, public IVirtualZ {
public:
    using PanelDepths = std::vector<std::shared_ptr<IPanelDepth>>;

    VirtualZMono();

    // ---- IVirtualZ
    float interval() const override { return interval_; }
    bool isVZDestroy() const override { return isVZDestroy_; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return zValue_; }
    int32_t sortingOrder() const override { return sortingOrder_; }
    void SetZ(float z, int32_t order) override;
    const rt::Object& vzCustomData() const override { return vzCustomData_; }
    void vzCustomData(rt::Object value) override { vzCustomData_ = std::move(value); }
    bool isContain(const xRect& rect, engine::Vector3& worldPosition) override;

    void SetZ(float z);
    void SetZNow();
    void SetSortingOrder(int32_t order);
    // Sets the local z of its own transform (x, y kept) and calls onSetZ;
    // zValue stays.
    void SetZValue(float value);

    const std::shared_ptr<PanelDepths>& panelDepths() const noexcept { return panelDepths_; }
    void panelDepths(std::shared_ptr<PanelDepths> value);

    float interval_;
    engine::Vector3 currentPosition;
    std::function<void(float)> onSetZ;
    rt::Ref<RendererSortingOrder> rendererSortingOrder;
    engine::Handle<SimulationSpaceXY> simulationSpaceXY;
    engine::Handle<engine::Transform> root;
    float zValue_ = 0;
    int32_t sortingOrder_ = 0;
    bool isVZDestroy_ = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void CalculatePanelDepth();
    rt::Object vzCustomData_;
    std::shared_ptr<PanelDepths> panelDepths_;
};

class EffectZMono : public VirtualZMono {
public:
    engine::Vector3 offset;
};

}  // namespace BF
