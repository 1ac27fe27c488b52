#pragma once
// The transform of UI elements. It holds the anchoring fields; the layout
// maths that turns them into a rectangle belongs to the UI layer.
#include "engine/objects/Transform.h"
#include "engine/math/Vector.h"

namespace engine {

class RectTransform : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 pivot{0.5f, 0.5f};

    // The corners' offsets from their anchors, derived from the fields above.
    Vector2 offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
    Vector2 offsetMax() const { return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot); }
    void offsetMin(Vector2 v);
    void offsetMax(Vector2 v);

protected:
    friend class SceneObject;
    friend class detail::World;
    RectTransform() = default;
};

}  // namespace engine
