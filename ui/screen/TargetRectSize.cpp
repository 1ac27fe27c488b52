/*
 * Keeps a rect transform at its target's sizeDelta plus a fixed offset, on both axes or on one.
 * Each CustomLateUpdate compares the present difference with the offset and writes only on a
 * mismatch. The one-axis classes share OwnRect and Follow, while TargetRectSize looks up its
 * transform on each call and tests both axes together.
 */
#include "ui/screen/TargetRectSize.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

using Axis = engine::RectTransform::Axis;

// Fills the caller's cache when it is empty. A transform that is not a RectTransform gives null,
// and the cast is then tried again on the next call.
engine::RectTransform* OwnRect(engine::Component* c, engine::Handle<engine::RectTransform>& cache) {
    if (!cache)
        cache = engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(c->transform()));
    return cache.get();
}

// Sets the size along `axis` to target + offset when the difference is not
// the offset yet (a value that is no number is never set).
void Follow(engine::RectTransform* self, float own, float target, float offset, Axis axis) {
    // With own 130, target 100 and offset 30 nothing is done; when the target grows to 120 the
    // difference is 10, so 150 is set.
    if (own - target == offset) return;
    float v = target + offset;
    if (std::isfinite(v)) self->SetSizeWithCurrentAnchors(axis, v);
}

}  // namespace

void TargetRectSize::CustomLateUpdate() {
    engine::RectTransform* target = rect.get();
    auto* self = dynamic_cast<engine::RectTransform*>(transform());
    if (!target || !self) return;
    engine::Vector2 own = self->sizeDelta(), other = target->sizeDelta();
    // One axis out of step is enough to send both again.
    if (own.x - other.x == size.x && own.y - other.y == size.y) return;
    // The axes are checked apart, so a width that is not finite does not hold back the height.
    if (std::isfinite(other.x + size.x)) self->SetSizeWithCurrentAnchors(Axis::Horizontal, other.x + size.x);
    if (std::isfinite(other.y + size.y)) self->SetSizeWithCurrentAnchors(Axis::Vertical, other.y + size.y);
}

engine::RectTransform* TargetRectX::selfRect() {
    return OwnRect(this, selfRect_);
}
engine::RectTransform* TargetRectY::selfRect() {
    return OwnRect(this, selfRect_);
}

void TargetRectX::CustomLateUpdate() {
    engine::RectTransform* target = rect.get();
    engine::RectTransform* self = selfRect();
    if (!target || !self) return;
    Follow(self, self->sizeDelta().x, target->sizeDelta().x, X, Axis::Horizontal);
}

void TargetRectY::CustomLateUpdate() {
    engine::RectTransform* target = rect.get();
    engine::RectTransform* self = selfRect();
    if (!target || !self) return;
    Follow(self, self->sizeDelta().y, target->sizeDelta().y, Y, Axis::Vertical);
}

DURU_REGISTER_TYPES(RegisterTargetRectSize) {
    engine::ComponentClass<TargetRectSize>(m, "BF.TargetRectSize")
        .Base<engine::Behaviour>()
        .Field("rect", &TargetRectSize::rect)
        .Field("size", &TargetRectSize::size);
    engine::ComponentClass<TargetRectX>(m, "BF.TargetRectX")
        .Base<engine::Behaviour>()
        .Field("rect", &TargetRectX::rect)
        .Field("X", &TargetRectX::X);
    engine::ComponentClass<TargetRectY>(m, "BF.TargetRectY")
        .Base<engine::Behaviour>()
        .Field("rect", &TargetRectY::rect)
        .Field("Y", &TargetRectY::Y);
}

}  // namespace BF
