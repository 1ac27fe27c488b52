/*
 * Drives the frame: Step measures time from the clock, walks the phase table and runs each phase's
 * sorted list of listeners, the engine's own work being listeners as well. Functions live in
 * slots_, while phases_ holds sorted indices into it. While running_ is above 0, additions and
 * removals are only noted, and Settle applies them once the phase is done. Construction resets the
 * world's time and registers the engine's entries; destruction empties the world before the
 * listeners go.
 */
#include "engine/loop/Player.h"

#include <algorithm>
#include <thread>

#include "engine/content/AsyncOperation.h"
#include "engine/input/Input.h"
#include "engine/log/Report.h"
#include "engine/loop/Application.h"
#include "engine/loop/NativeMessages.h"
#include "engine/objects/World.h"
#include "engine/gui/GUI.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/web/WebRequest.h"

namespace engine {
namespace {
Player* g_current = nullptr;

// Rows must stand in enum order: FramePhaseName indexes the table by the enum value, while Step
// runs the phases in row order.
constexpr FramePhaseInfo kPhases[FramePhaseCount] = {
    {FramePhase::Input, "Input"},
    {FramePhase::Start, "Start"},
    {FramePhase::FixedUpdate, "FixedUpdate"},
    {FramePhase::Update, "Update"},
    {FramePhase::Routines, "Routines"},
    {FramePhase::LateUpdate, "LateUpdate"},
    {FramePhase::BeforeRender, "BeforeRender"},
    {FramePhase::CanvasUpdate, "CanvasUpdate"},
    {FramePhase::Render, "Render"},
    {FramePhase::Gui, "Gui"},
    {FramePhase::EndOfFrame, "EndOfFrame"},
};

// Reports what f throws, so the next call in the same entry still happens: a throwing inputHook
// does not keep Input::Latch from running. An empty function, such as a hook that was not set, is
// skipped.
void Guard(const std::function<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        ReportException(std::current_exception());
    }
}
}  // namespace

std::span<const FramePhaseInfo> FramePhases() noexcept { return kPhases; }

const char* FramePhaseName(FramePhase phase) noexcept {
    auto i = static_cast<size_t>(phase);
    return i < FramePhaseCount ? kPhases[i].name : "?";
}

// ownClock_ is declared before clock_ and so is built first, which lets clock_ take its pointer
// here. Run later compares the two to tell whether the player is on its own real clock.
Player::Player() : ownClock_(std::make_unique<RealClock>()), clock_(ownClock_.get()) { Begin(); }
Player::Player(Clock& clock) : clock_(&clock) { Begin(); }

void Player::Begin() {
    if (g_current) ReportError("A second player was created; the first one no longer drives the frames");
    g_current = this;
    auto& t = detail::World::Get().time;
    t = detail::TimeState{};
    t.clock = clock_;
    // Both start from one reading, so the first frame's length counts from construction and not
    // from the clock's arbitrary origin.
    t.startTicks = lastTicks_ = clock_->NowTicks();
    detail::SetPlaying(true);
    detail::ClearQuit();
    Input::Reset();
    AddEngineEntries();
}

void Player::AddEngineEntries() {
    auto& world = detail::World::Get();
    // Both Input entries have order 0, so the order of these calls decides: being added first puts
    // this one ahead of the message delivery below.
    AddPhaseListener(FramePhase::Input, EngineOrder, [this] {
        Guard(inputHook);
        Input::Latch();  // what the source queued becomes this frame's input
    });
    // Messages from the platform's side, after the input source.
    AddPhaseListener(FramePhase::Input, EngineOrder, [] { NativeMessages::Deliver(); });
    AddPhaseListener(FramePhase::Start, EngineOrder, [&world] { world.RunStarts(); });
    AddPhaseListener(FramePhase::FixedUpdate, EngineOrder, [&world] { world.RunFixedUpdates(); });
    AddPhaseListener(FramePhase::Update, EngineOrder, [&world] {
        PollWebRequests();  // web requests advance once a frame, before Update reads them
        world.RunUpdates();
        PollAsyncOperations();  // scene loads and unloads advance once a frame, after Update
    });
    AddPhaseListener(FramePhase::Routines, EngineOrder, [&world] { world.RunRoutines(); });
    AddPhaseListener(FramePhase::LateUpdate, EngineOrder, [&world] { world.RunLateUpdates(); });
    AddPhaseListener(FramePhase::BeforeRender, EngineOrder, [this] { onBeforeRender.Invoke(); });
    // Canvases: layout, clipping, graphic rebuilds and draw order (ui/CanvasUpdate.h).
    AddPhaseListener(FramePhase::CanvasUpdate, EngineOrder, [] { Guard(CanvasUpdateRegistry::PerformUpdate); });
    // The cameras draw (render/RenderPass.h), then whatever presents the frame.
    AddPhaseListener(FramePhase::Render, EngineOrder, [this] {
        Guard(RenderPass::RenderFrame);
        Guard(renderHook);
    });
    // OnGUI draws lie over everything else; the frame is whole after them.
    AddPhaseListener(FramePhase::Gui, EngineOrder, [&world] {
        GUI::BeginPass();
        world.RunGui();
        Guard(GUI::EndPass);
        Guard(Raster::PresentScreen);
    });
    AddPhaseListener(FramePhase::EndOfFrame, EngineOrder, [&world] { world.RunEndOfFrame(); });
}

Player::~Player() {
    auto& world = detail::World::Get();
    world.DestroyAll();
    // A player that a newer one has replaced leaves the time state and the playing and quit flags
    // to its successor.
    if (g_current == this) {
        g_current = nullptr;
        world.time = detail::TimeState{};
        detail::SetPlaying(false);
        detail::ClearQuit();
    }
    // Listeners go after the world: destroys above may still remove theirs.
    std::deque<Slot> slots = std::move(slots_);
    // Makes sure slots_ is empty before the local deque destroys the listeners' captures; a handle
    // removed from a capture's destructor then fails the size check and gets false.
    slots_.clear();
}

Player* Player::current() noexcept { return g_current; }

// ---- phase listeners ---------------------------------------------------------------

PhaseListener Player::AddPhaseListener(FramePhase phase, int order, std::function<void()> listener) {
    if (static_cast<size_t>(phase) >= FramePhaseCount) {
        ReportError("AddPhaseListener: {0} is not a frame phase", static_cast<int>(phase));
        return {};
    }
    if (!listener) return {};
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.fn = std::move(listener);
    s.order = order;
    s.seq = nextSeq_++;
    s.phase = phase;
    s.live = true;
    // RunPhase walks its list by index, so inserting now could shift it under the loop. This holds
    // for a listener of any phase, not just the running one.
    if (running_ > 0) {
        added_.push_back(index);
    } else {
        auto& list = phases_[static_cast<size_t>(phase)];
        // The new slot has the highest seq, so upper_bound puts it after its equals: into orders
        // -1, 0, 1, 1 another 1 goes in at index 4 and a 0 at index 2.
        auto at = std::upper_bound(list.begin(), list.end(), index, [this](uint32_t a, uint32_t b) {
            const Slot &x = slots_[a], &y = slots_[b];
            return x.order != y.order ? x.order < y.order : x.seq < y.seq;
        });
        list.insert(at, index);
    }
    return {index + 1, s.generation};
}

bool Player::RemovePhaseListener(PhaseListener listener) {
    if (listener.slot == 0 || listener.slot > slots_.size()) return false;
    uint32_t index = listener.slot - 1;
    Slot& s = slots_[index];
    // The live flag catches a listener already removed but not yet released; the generation
    // catches a slot that has been given to another listener.
    if (!s.live || s.generation != listener.generation) return false;
    s.live = false;
    if (running_ > 0) {
        removed_.push_back(index);  // its function may be running right now
    } else {
        Release(index);
    }
    return true;
}

// Takes the index out of the lists that may hold it, then makes the slot reusable. Raising the
// generation is what turns older handles stale.
void Player::Release(uint32_t index) {
    Slot& s = slots_[index];
    auto& list = phases_[static_cast<size_t>(s.phase)];
    if (auto it = std::find(list.begin(), list.end(), index); it != list.end()) list.erase(it);
    // A listener both added and removed during one phase is still in added_. Left there, its index
    // would be merged into a phase list although the slot is already free.
    if (auto it = std::find(added_.begin(), added_.end(), index); it != added_.end()) added_.erase(it);
    std::function<void()> fn = std::move(s.fn);
    s.fn = nullptr;
    ++s.generation;
    freeSlots_.push_back(index);
    fn = nullptr;  // the listener's captures go last, after the slot is free
}

void Player::Settle() {
    if (running_ > 0) return;
    // Removals go first, so that Release can still strike an index from added_. Each list is taken
    // out before it is walked, because captures destroyed in Release may call back into the
    // player.
    for (uint32_t index : std::exchange(removed_, {})) Release(index);
    for (uint32_t index : std::exchange(added_, {})) {
        Slot& s = slots_[index];
        if (!s.live) continue;
        auto& list = phases_[static_cast<size_t>(s.phase)];
        auto at = std::upper_bound(list.begin(), list.end(), index, [this](uint32_t a, uint32_t b) {
            const Slot &x = slots_[a], &y = slots_[b];
            return x.order != y.order ? x.order < y.order : x.seq < y.seq;
        });
        list.insert(at, index);
    }
}

void Player::RunPhase(FramePhase phase) {
    const auto& list = phases_[static_cast<size_t>(phase)];
    ++running_;
    // The list does not change while phases run; additions wait in added_.
    for (size_t i = 0; i < list.size(); ++i) {
        Slot& s = slots_[list[i]];
        // A listener removed during this pass keeps its place in the list until Settle, so this
        // test is what skips it.
        if (!s.live) continue;
        try {
            s.fn();
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    --running_;
    Settle();
}

// As many fixed steps as the frame's scaled time has passed since the last one.
void Player::RunFixedSteps() {
    auto& t = detail::World::Get().time;
    for (;;) {
        // Read again for each step, so a listener that changes fixedDeltaTime affects the next
        // step of the same frame.
        float step = static_cast<float>(t.fixedDeltaTime);
        if (!detail::World::Elapsed(t.time, t.fixedTime, step)) break;
        // Advanced before the phase runs, so FixedUpdate reads the time of its own step. With 0.02
        // s steps, a first frame of 1/30 s runs one step; the second reaches about 0.0667 s and
        // runs two, to 0.04 and 0.06.
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        RunPhase(FramePhase::FixedUpdate);
        t.inFixedStep = false;
    }
}

void Player::Step() {
    if (running_ > 0) {
        ReportError("Player.Step was called from inside a frame; the call is ignored");
        return;
    }
    auto& world = detail::World::Get();
    auto& t = world.time;
    int64_t now = clock_->NowTicks();
    double dt = static_cast<double>(now - lastTicks_) / TicksPerSecond;
    // A clock that went back gives a frame of zero length. lastTicks_ still takes the new reading,
    // so the next frame is measured from there.
    if (dt < 0) dt = 0;
    lastTicks_ = now;
    ++t.frameCount;
    t.unscaledDeltaTime = dt;
    // The cap applies before the scale: with a cap of 0.1 and a scale of 2, a 0.5 s frame gives
    // 0.2, while unscaledDeltaTime stays 0.5.
    t.deltaTime = std::min(dt, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
    // The first frame has no history and is taken as it is; later ones move a fifth of the way, so
    // 0.02 followed by a 0.03 s frame gives 0.022.
    t.smoothDeltaTime = t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime + (t.deltaTime - t.smoothDeltaTime) * 0.2;
    t.time += t.deltaTime;
    t.unscaledTime += dt;
    t.realtime = static_cast<double>(now - t.startTicks) / TicksPerSecond;

    for (const FramePhaseInfo& p : kPhases) {
        if (p.phase == FramePhase::FixedUpdate) RunFixedSteps();
        else RunPhase(p.phase);
    }

    // Tested after the last phase, so a quit asked for during a phase lets the frame finish. The
    // isPlaying test keeps a further Step from sending the notification again.
    if (Application::isQuitRequested() && Application::isPlaying()) {
        world.NotifyApplication(0, false);
        detail::SetPlaying(false);
    }
}

void Player::Run(const std::function<bool()>& keepRunning) {
    // keepRunning is asked before each frame, the first included, so one that returns false at
    // once runs no frame.
    while (Application::isPlaying() && (!keepRunning || keepRunning())) {
        int64_t begin = clock_->NowTicks();
        Step();
        int32_t fps = Application::targetFrameRate();
        // Sleeping makes sense only on the player's own real clock. At 60 frames per second a
        // frame is 166,666 ticks; with 66,666 spent, the remaining 100,000 ticks make a sleep of
        // 10,000 microseconds.
        if (fps > 0 && clock_ == ownClock_.get()) {
            int64_t frame = TicksPerSecond / fps;
            int64_t spent = clock_->NowTicks() - begin;
            if (spent < frame) std::this_thread::sleep_for(std::chrono::microseconds((frame - spent) / 10));
        }
    }
}

}  // namespace engine
