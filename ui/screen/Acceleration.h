#pragma once
// Tilt parallax: UI layers drift towards an offset read from the
// accelerometer (x and y times Shaft) and snap back when the offset is small.
// The accelerometer is sampled at most every 0.1 s of real time (the first
// frame always); the motion uses the unscaled frame time.
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/RectTransform.h"

namespace BF {

class Acceleration : public CustomMonoUpdate {
public:
    struct Element {
        engine::Handle<engine::RectTransform> trans;
        float Speed = 1;
        engine::Vector3 startPosition{0, 0, 0};
        engine::Vector2 offsetPosition{0, 0};
    };

    std::vector<Element> elements;
    engine::Vector2 Shaft{0, 0};
    float Speed = 1;
    float last_update_time = -1;

    // The accelerometer's (x, y, 0).
    static engine::Vector3 acceleration();

protected:
    void CustomUpdate() override;

private:
    bool started_ = false;
};

}  // namespace BF
