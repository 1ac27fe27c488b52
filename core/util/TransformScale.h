#pragma once
// Keeps an object at a uniform scale: at creation it takes the x of its
// local scale, and every late update (group 2) it sets all three axes to
// that value, whatever animations or other code set during the frame.
#include "core/timers/CustomMonoUpdate.h"

namespace BF {

class TransformScale : public CustomMonoLateUpdate {
public:
    float localScale = 1.0f;

protected:
    void Awake() override;
    void CustomLateUpdate() override;
};

}  // namespace BF
