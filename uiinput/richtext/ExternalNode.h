#pragma once
// An object placed by the rich text that the host supplies, and the form of
// it over a UI rectangle.
#include "engine/math/Rect.h"
#include "engine/objects/Object.h"

namespace engine {
class RectTransform;
}

namespace ZEL {

class IExternalNode {
public:
    virtual ~IExternalNode() = default;
    virtual void OnDestroy() = 0;
    virtual void OnRender(const engine::Rect& rect) = 0;
    virtual float width() const = 0;
    virtual float height() const = 0;
};

// Pivot and both anchors at the top left, active; placed at (x, -y).
class RectTransformNode final : public IExternalNode {
public:
    explicit RectTransformNode(engine::RectTransform* rect);
    void OnDestroy() override;
    void OnRender(const engine::Rect& rect) override;
    float width() const override;
    float height() const override;

private:
    engine::Handle<engine::RectTransform> rect_;
};

}  // namespace ZEL
