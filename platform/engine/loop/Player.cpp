#include "engine/loop/Player.h"

#include <thread>

#include "engine/content/AsyncOperation.h"
#include "engine/loop/Application.h"
#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {
namespace {
Player* g_current = nullptr;

void Guard(const std::function<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        ReportException(std::current_exception());
    }
}
}  // namespace

Player::Player() : ownClock_(std::make_unique<RealClock>()), clock_(ownClock_.get()) { Begin(); }
Player::Player(Clock& clock) : clock_(&clock) { Begin(); }

void Player::Begin() {
    if (g_current) ReportError("A second player was created; the first one no longer drives the frames");
    g_current = this;
    auto& t = detail::World::Get().time;
    t = detail::TimeState{};
    t.clock = clock_;
    t.startTicks = lastTicks_ = clock_->NowTicks();
    detail::SetPlaying(true);
    detail::ClearQuit();
}

Player::~Player() {
    auto& world = detail::World::Get();
    world.DestroyAll();
    if (g_current == this) {
        g_current = nullptr;
        world.time = detail::TimeState{};
        detail::SetPlaying(false);
        detail::ClearQuit();
    }
}

Player* Player::current() noexcept { return g_current; }

void Player::Step() {
    auto& world = detail::World::Get();
    auto& t = world.time;
    int64_t now = clock_->NowTicks();
    double dt = static_cast<double>(now - lastTicks_) / TicksPerSecond;
    if (dt < 0) dt = 0;
    lastTicks_ = now;
    ++t.frameCount;
    t.unscaledDeltaTime = dt;
    t.deltaTime = std::min(dt, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
    t.smoothDeltaTime = t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime + (t.deltaTime - t.smoothDeltaTime) * 0.2;
    t.time += t.deltaTime;
    t.unscaledTime += dt;
    t.realtime = static_cast<double>(now - t.startTicks) / TicksPerSecond;

    Guard(inputHook);
    world.RunStarts();
    world.RunUpdates();
    PollAsyncOperations();
    world.RunRoutines();
    world.RunLateUpdates();
    onBeforeRender.Invoke();
    Guard(renderHook);
    world.RunEndOfFrame();

    if (Application::isQuitRequested() && Application::isPlaying()) {
        world.NotifyApplication(0, false);
        detail::SetPlaying(false);
    }
}

void Player::Run(const std::function<bool()>& keepRunning) {
    while (Application::isPlaying() && (!keepRunning || keepRunning())) {
        int64_t begin = clock_->NowTicks();
        Step();
        int32_t fps = Application::targetFrameRate();
        if (fps > 0 && clock_ == ownClock_.get()) {
            int64_t frame = TicksPerSecond / fps;
            int64_t spent = clock_->NowTicks() - begin;
            if (spent < frame) std::this_thread::sleep_for(std::chrono::microseconds((frame - spent) / 10));
        }
    }
}

}  // namespace engine
