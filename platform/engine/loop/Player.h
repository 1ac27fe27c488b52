#pragma once
// The frame loop. Each Step() is one frame: the phases of FramePhase in their
// order, each running its listeners by ascending order number (equal numbers
// in the order they were added). The engine's own work of a phase is the
// listener at order 0 added first, so negative orders run before it and the
// others after it. The FixedUpdate phase runs once per fixed step that the
// frame's time asks for (none, one or several); after the last phase a
// requested quit is carried out.
//
// The engine's own Update work begins with the web requests' poll
// (web/WebRequest.h) and is followed by the asynchronous operations
// (AsyncOperation.h): scene loads and unloads advance there once a frame.
//
// Only one player exists at a time; it drives the engine's single world and
// Time. Destroying the player destroys every engine object.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/objects/Event.h"

namespace engine {

enum class FramePhase : uint8_t {
    Input,         // the input source reads its events (inputHook)
    Start,         // Start of the behaviours enabled and not yet started
    FixedUpdate,   // once per fixed step: FixedUpdate, with the fixed time step as the frame time
    Update,        // Update
    Routines,      // routines whose wait is over
    LateUpdate,    // LateUpdate
    BeforeRender,  // before-render listeners (onBeforeRender)
    CanvasUpdate,  // canvases brought up to date, after every before-render listener
    Render,        // cameras draw (RenderPass::RenderFrame), then renderHook
    Gui,           // OnGUI of the behaviours whose class has one, their draws, then the frame is presented
    EndOfFrame,    // deferred destroys
};
inline constexpr int FramePhaseCount = 11;

struct FramePhaseInfo {
    FramePhase phase;
    const char* name;
};
// Every phase, in the order a frame runs them.
std::span<const FramePhaseInfo> FramePhases() noexcept;
const char* FramePhaseName(FramePhase phase) noexcept;

// Identifies one phase listener; a handle kept after its listener was removed
// is stale (the slot's generation moved on) and removes nothing.
struct PhaseListener {
    uint32_t slot = 0;  // 1-based; 0 is no listener
    uint32_t generation = 0;
    explicit operator bool() const noexcept { return slot != 0; }
    friend bool operator==(PhaseListener, PhaseListener) = default;
};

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

    // The order number of the engine's own work in each phase.
    static constexpr int EngineOrder = 0;
    // Adds a listener to a phase. One added while its phase runs first runs
    // the next time the phase runs; one removed before its turn does not run.
    // Exceptions are reported and the frame goes on.
    PhaseListener AddPhaseListener(FramePhase phase, int order, std::function<void()> listener);
    // False for a stale or empty handle.
    bool RemovePhaseListener(PhaseListener listener);

    // Entries of the Input and Render phases, filled by the input source and
    // the renderer when they exist.
    std::function<void()> inputHook;
    std::function<void()> renderHook;
    // Raised in the BeforeRender phase, by the engine's entry.
    Event<> onBeforeRender;

    const Clock& clock() const noexcept { return *clock_; }

private:
    struct Slot {
        std::function<void()> fn;
        int order = 0;
        uint64_t seq = 0;
        uint32_t generation = 1;
        FramePhase phase = FramePhase::Input;
        bool live = false;
    };
    void Begin();
    void AddEngineEntries();
    void RunPhase(FramePhase phase);
    void RunFixedSteps();
    void Release(uint32_t index);
    void Settle();  // merges added listeners and frees removed ones, between phases

    std::unique_ptr<RealClock> ownClock_;
    Clock* clock_;
    int64_t lastTicks_ = 0;

    std::deque<Slot> slots_;  // a listener may add others while it runs: slots never move
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> phases_[FramePhaseCount];  // slot indices, sorted by (order, seq)
    std::vector<uint32_t> added_;                    // added while a phase ran
    std::vector<uint32_t> removed_;                  // removed while a phase ran
    uint64_t nextSeq_ = 0;
    int running_ = 0;  // phases being run (re-entrant steps are refused)
};

}  // namespace engine
