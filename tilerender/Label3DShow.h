#pragma once
// Label3DShow: pooled text labels in world space under one canvas. A pass
// starts with BeginUpdate (every label back to the pool, hidden), places
// labels with Add and ends with EndUpdate.
#include <memory>
#include <string>

#include "core/containers/ObjectPools.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"

namespace BF {

class Label3DShow : public engine::Behaviour {
public:
    engine::Handle<engine::Canvas> canvas;
    std::unique_ptr<ObjectPools> pools;
    engine::Handle<engine::SceneObject> label;  // the template label, inactive

    // The canvas (added when missing, at the main camera, sorting order 10000)
    // on the first call, the pool on the first call without one; then every
    // label goes back to the pool.
    void BeginUpdate();
    // A label with `text` at local (position, 0), scale 0.01.
    void Add(engine::Vector2 position, const std::string& text);
    void EndUpdate() {}

protected:
    void OnDestroy() override;
};

}  // namespace BF
