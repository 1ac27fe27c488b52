#pragma once
// TransformVirtualZ: a depth-sorted object keyed at its transform's world
// position; the sort's z becomes the transform's world z (x and y kept). It
// touches no renderer. Registered "BF.TransformVirtualZ".
#include "engine/objects/Component.h"
#include "grids/diamond/IVirtualZ.h"
#include "runtime/Object.h"

namespace BF {

class TransformVirtualZ : public engine::Behaviour, public IVirtualZ {
public:
    float interval() const override;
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

    float zValue_ = 0;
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
