#pragma once
// StaticObjectZ: a depth-sorted object that does not move while enabled.
// Its foot point is taken once, when enabled: the root's world position
// lowered by half the picture's height (a sprite texture's asset height ×
// 0.005, else half the world height of a sprite renderer's bounds, else the
// last offset kept). The sort's z moves the root back up to its own place at
// that z; the order goes to its renderer every time.
// Registered "BF.StaticObjectZ".
#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Object.h"

namespace BF {

class StaticObjectZ : public engine::Behaviour, public IVirtualZ {
public:
    float interval() const override;
    bool isVZDestroy() const override { return isVZDestroy_; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return worldPosition.z; }
    int32_t sortingOrder() const override { return sortingOrder_; }
    void SetZ(float z, int32_t order) override;
    const rt::Object& vzCustomData() const override { return vzCustomData_; }
    void vzCustomData(rt::Object value) override { vzCustomData_ = std::move(value); }
    bool isContain(const xRect& rect, engine::Vector3& position) override;

    void RefreshPosition();
    void SetSortingOrder(int32_t order);

    engine::Handle<engine::Renderer> renderer;
    engine::Handle<engine::Transform> root;
    engine::Vector3 worldPosition;
    float offsetY = 0;
    int32_t sortingOrder_ = 0;
    bool isVZDestroy_ = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    rt::Object vzCustomData_;
};

}  // namespace BF
