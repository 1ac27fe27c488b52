#pragma once
// The engine's state-machine animator, reduced to what the framework uses:
// named states with a length, one current state whose time advances while
// the component is enabled, Play to switch state by name, and Rebind to go
// back to the default pose (the first state at time 0). What a state drives
// on the object is not modelled; the state and its time are what callers
// see. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/Component.h"

namespace engine {

struct AnimatorState {
    std::string name;
    float length = 0.0f;  // seconds
    bool loop = false;
};

class Animator : public Behaviour {
public:
    // The controller's states; the first is the default state.
    std::vector<AnimatorState> states;
    float speed = 1.0f;

    // Switches to the named state at a normalised time (0 = its start). An
    // unknown name is reported and the current state kept.
    bool Play(std::string_view stateName, float normalizedTime = 0.0f);
    // Back to the default pose: the first state, time 0.
    void Rebind();
    // Advances the current state by `seconds` x speed (the frame's update
    // does this with the frame time while enabled).
    void Step(float seconds);

    // The current state's name; empty without states.
    const std::string& currentStateName() const;
    // Seconds into the current state, and that over its length (looping
    // states wrap, others stop at 1).
    float stateTime() const noexcept { return time_; }
    float normalizedTime() const noexcept;
    int32_t rebindCount() const noexcept { return rebinds_; }

protected:
    void Update() override;

private:
    int32_t current_ = 0;
    float time_ = 0.0f;
    int32_t rebinds_ = 0;
};

}  // namespace engine
