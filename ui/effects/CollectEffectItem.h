#pragma once
// One flying icon of the collect effect: an optional image and a child with
// its particle effect. Main thread only.
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

namespace engine {
class Image;
class RectTransform;
class SceneObject;
}  // namespace engine

namespace BF {

class CollectEffectItem : public engine::Behaviour {
public:
    // Stored.
    engine::Handle<engine::Image> img_icon;
    engine::Handle<engine::SceneObject> FxTarget;

    engine::RectTransform* Rect() const;
    // Active, its sprite by name (or no image when the name is empty), the
    // effect shown or hidden, placed at `pos` with scale `scal`.
    void OnSetData(const std::string& iconPath, bool isShowFx, engine::Vector3 pos, engine::Vector3 scal);
    // Inactive, effect hidden, no rotation.
    void OnReset();
};

}  // namespace BF
