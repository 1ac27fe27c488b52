#pragma once
// The component a copy made by IAsset::Instantiate carries: it holds one
// reference on the template's handle and gives it back when the copy is
// destroyed.
#include "engine/objects/Component.h"
#include "resources/assets/IAsset.h"

namespace BF {

class AutoDestroy : public engine::Behaviour {
public:
    IAsset* request = nullptr;

    // handle->AddRef(), then an AutoDestroy on the copy holding the handle.
    static AutoDestroy* Add(engine::SceneObject* copy, IAsset* handle);

protected:
    // Without a handle: "{0} destory but ont find request" with the object's name.
    void OnDestroy() override;
};

}  // namespace BF
