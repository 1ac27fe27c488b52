/*
 * Turns the stored circle settings into child positions. The setters and two engine messages go
 * through SetDirty, which runs CalculateLayout at once if the component is active and enabled.
 * Each pass collects the children again and computes all positions from the fields, so nothing
 * carries over from the pass before.
 */
#include "ui/widgets/CircleLayout.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "ui/widgets/SectorLayout.h"

namespace BF {

engine::RectTransform* CircleLayout::rectTransform() {
    if (!m_rectTransform)
        m_rectTransform =
            engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    return m_rectTransform.get();
}

// Not deferred: changing two values through their setters lays out twice. While inactive or
// disabled the call leaves no mark, and the new value takes effect at the next layout.
void CircleLayout::SetDirty() {
    if (isActiveAndEnabled()) CalculateLayout();
}
void CircleLayout::OnSetRadiu(float value) {
    m_radiu = value;
    SetDirty();
}
void CircleLayout::OnSetSpace(float value) {
    m_space = value;
    SetDirty();
}
void CircleLayout::OnSetOffset(float value) {
    m_offset = value;
    SetDirty();
}
void CircleLayout::OnSetAngleFitter(bool value) {
    m_angleFitter = value;
    SetDirty();
}

// Can be called directly, which skips the active check in SetDirty. The early return for no
// children also protects the division by count.
void CircleLayout::CalculateLayout() {
    CollectRectChildren(transform(), m_skipInactive, m_RectChildren);
    const size_t count = m_RectChildren.size();
    if (count == 0) return;
    float radius = m_radiu;
    if (m_contentSizeFitter) {
        engine::RectTransform* self = rectTransform();
        engine::Rect rc = self ? self->rect() : engine::Rect();
        // Half the smaller side keeps the circle inside the rectangle: 200 × 120 gives a radius of
        // 60.
        radius = std::min(rc.width, rc.height) * 0.5f;
    }
    const float step = m_angleFitter ? 360.0f / float(count) : m_space;
    const float k = m_clockwise ? 1.0f : -1.0f;
    // m_space is tested apart from step because the angle fitter leaves it out of step, while the
    // rotation below still uses it. Returning before the loop means that no child is moved.
    if (!std::isfinite(radius) || !std::isfinite(step) || !std::isfinite(m_offset) ||
        !std::isfinite(m_space)) {
        if (logged_.First(0))
            Log::Error("CircleLayout {0}: radius {1}, step {2} or offset {3} is not a number; nothing placed",
                       sceneObject()->name(), radius, step, m_offset);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        engine::RectTransform* child = m_RectChildren[i];
        const float theta = (m_offset + step * float(i)) * SectorLayout::kDeg2Rad;
        // Sine on x and cosine on y put angle 0 at the top. With four children, the angle fitter,
        // offset 0 and radius 100, child 1 is at 90 degrees: (100, 0) clockwise, (-100, 0)
        // otherwise.
        child->localPosition(engine::Vector3{k * std::sin(theta), std::cos(theta), 0.0f} * radius);
        // With the default offset and space, child 2 is turned by 10 + 10 × 2 = 30 degrees about
        // z.
        if (m_rotation)
            child->localEulerAngles(engine::Vector3{0.0f, 0.0f, k * (m_offset + m_space * float(i))});
    }
}

const engine::MessageTable* CircleLayout::messageTable() const {
    using namespace engine;
    // Built on the first call and shared by all instances; it extends the base class's table. Both
    // messages go to SetDirty, so they respect the active check.
    static const MessageTable table =
        MessageTable::Builder<CircleLayout>(Behaviour::messageTable())
            .Add(messages::OnTransformChildrenChanged.text(), &CircleLayout::SetDirty)
            .Add(messages::OnRectTransformDimensionsChange.text(), &CircleLayout::SetDirty)
            .Build();
    return &table;
}

// Fields without a setter, such as m_clockwise, need a SetDirty call after a change.
DURU_REGISTER_TYPES(RegisterCircleLayout) {
    using C = CircleLayout;
    engine::ComponentClass<C>(m, "BF.CircleLayout")
        .Base<engine::Behaviour>()
        .Field("m_radiu", &C::m_radiu)
        .Field("m_space", &C::m_space)
        .Field("m_offset", &C::m_offset)
        .Field("m_rotation", &C::m_rotation)
        .Field("m_contentSizeFitter", &C::m_contentSizeFitter)
        .Field("m_angleFitter", &C::m_angleFitter)
        .Field("m_clockwise", &C::m_clockwise)
        .Field("m_skipInactive", &C::m_skipInactive)
        .Method("CalculateLayout", &C::CalculateLayout)
        .Method("SetDirty", &C::SetDirty)
        .Method("OnSetRadiu", &C::OnSetRadiu)
        .Method("OnSetSpace", &C::OnSetSpace)
        .Method("OnSetOffset", &C::OnSetOffset)
        .Method("OnSetAngleFitter", &C::OnSetAngleFitter);
}

}  // namespace BF
