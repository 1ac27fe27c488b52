#pragma once
// CycloListItem: the item component of the recycling hot list. It hosts a
// hot instance (ILScriptor); SetData stores the item and calls the hot
// "UpdateData" with it. `holder` is the views holder it belongs to (null
// once its list is gone). Registered "BF.CycloListItem". Main thread only.
#include "app/host/ILScriptor.h"
#include "runtime/Object.h"

namespace BF {

class CycloItemViewsHolder;

class CycloListItem : public zel::ILScriptor {
public:
    CycloItemViewsHolder* holder = nullptr;
    bool isInit = false;

    const rt::Object& config() const noexcept { return config_; }
    void SetData(const rt::Object& value);
    void Init() { isInit = true; }

private:
    rt::Object config_;
};

}  // namespace BF
