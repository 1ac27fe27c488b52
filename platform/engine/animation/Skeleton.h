#pragma once
// The skeletal runtime, reduced to what the framework uses: skeleton
// components whose animation time advances, stepped either by the frame
// loop or, in manual mode, by whoever calls Skeletons::Update. Callers may
// ask for update spacing under a key: with the largest request n, skeletons
// advance only on every (n+1)-th step and then by the time gathered since
// their last advance, so a busy phase costs fewer skeleton updates and no
// animation time is lost. A request of 0 withdraws the key. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/objects/Component.h"

namespace engine {

class SkeletonAnimation : public Behaviour {
public:
    std::string animationName;
    bool loop = true;
    float timeScale = 1.0f;

    // Starts the named animation at time 0.
    void SetAnimation(std::string name, bool loopValue);
    float time() const noexcept { return time_; }
    // How many times the skeleton advanced (a spaced-out step does not count).
    int32_t advances() const noexcept { return advances_; }
    // Adds `seconds` to the time gathered and advances by all of it.
    void Advance(float seconds);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    friend class Skeletons;
    float time_ = 0.0f;
    int32_t advances_ = 0;
    float pending_ = 0.0f;  // time gathered over spaced-out steps
};

class Skeletons {
public:
    // Manual mode: the frame loop leaves skeletons alone; Update steps them.
    static void SetManual(bool manual);
    static bool manual();
    // One step of every enabled skeleton (manual mode); spacing applies.
    static void Update(float deltaTime);
    // The late step: nothing is modelled after the pose, kept for callers.
    static void LateUpdate(float deltaTime);

    // Asks for spacing n under `key` (n <= 0 withdraws the key's request).
    static void SetUpdateSpacing(std::string_view key, int32_t n);
    // The largest request (0 without one).
    static int32_t updateSpacing();
    // Withdraws every request and forgets the step count.
    static void ResetSpacing();
    // Destroys every skeleton component now.
    static void DestroyAll();

private:
    friend class SkeletonAnimation;
    // Whether this step advances skeletons, counting the step.
    static bool TakeStep();
};

}  // namespace engine
