/*
 * Ties a handle's reference to the life of a copied object: Add takes the reference and OnDestroy
 * gives it back.
 */
#include "resources/assets/AutoDestroy.h"

#include "core/log/LOG.h"
#include "engine/objects/SceneObject.h"

namespace BF {

AutoDestroy* AutoDestroy::Add(engine::SceneObject* copy, IAsset* handle) {
    if (!copy) return nullptr;
    if (handle) handle->AddRef();
    AutoDestroy* component = copy->AddComponent<AutoDestroy>();
    component->request = handle;
    return component;
}

void AutoDestroy::OnDestroy() {
    if (!request) {
        LOG::Error("{0} destory but ont find request", name());
        return;
    }
    // Clearing the field first means nothing run by SubRef can find a handle this component has
    // already given up.
    IAsset* r = request;
    request = nullptr;
    r->SubRef();
}

}  // namespace BF
