#pragma once
// Light followers of a target's size delta, checked once per late frame:
// TargetRectSize follows both axes plus `size`, TargetRectX the width plus
// `X`, TargetRectY the height plus `Y`. Nothing is set while the difference
// already equals the offset. Main thread only.
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/RectTransform.h"

namespace BF {

class TargetRectSize : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::RectTransform> rect;
    engine::Vector2 size;

protected:
    void CustomLateUpdate() override;
};

class TargetRectX : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::RectTransform> rect;
    float X = 0.0f;
    engine::RectTransform* selfRect();

protected:
    void CustomLateUpdate() override;

private:
    engine::Handle<engine::RectTransform> selfRect_;
};

class TargetRectY : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::RectTransform> rect;
    float Y = 0.0f;
    engine::RectTransform* selfRect();

protected:
    void CustomLateUpdate() override;

private:
    engine::Handle<engine::RectTransform> selfRect_;
};

}  // namespace BF
