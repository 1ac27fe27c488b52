#pragma once
// The receiver of a custom float timeline track: a component whose SetFloat
// gets the track's value once per evaluated frame that yields one (the
// clip's start-to-end value at its eased, looped progress, unclamped, a
// blend of clips, or a held start or end value). Registered "CustomSetFloat";
// the timeline's types have no namespace.
#include "engine/objects/Component.h"

class CustomSetFloat : public engine::Behaviour {
public:
    virtual void SetFloat(float value) = 0;

protected:
    CustomSetFloat() = default;
};
