#pragma once
// The frame loop. Each Step() is one frame, in this order:
//   input, Start, Update, asynchronous operations (AsyncOperation.h),
//   engine routines, LateUpdate, before-render
//   listeners, render, end-of-frame destroys (and a requested quit).
// Only one player exists at a time; it drives the engine's single world and
// Time. Destroying the player destroys every engine object.
#include <functional>
#include <memory>

#include "engine/loop/Clock.h"
#include "engine/objects/Event.h"

namespace engine {

class Player {
public:
    Player();                      // on the real clock
    explicit Player(Clock& clock);  // e.g. a ManualClock in tests; not owned
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* current() noexcept;

    void Step();
    // Steps frames until the application quits or keepRunning returns false,
    // pacing to Application::targetFrameRate when it is above 0.
    void Run(const std::function<bool()>& keepRunning = {});

    // Hooks filled by the input source and the renderer when they exist.
    std::function<void()> inputHook;
    std::function<void()> renderHook;
    // Raised every frame after LateUpdate, before rendering.
    Event<> onBeforeRender;

    const Clock& clock() const noexcept { return *clock_; }

private:
    void Begin();

    std::unique_ptr<RealClock> ownClock_;
    Clock* clock_;
    int64_t lastTicks_ = 0;
};

}  // namespace engine
