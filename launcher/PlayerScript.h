#pragma once
// The launcher's scripted player: a text script of UI steps (wait for an
// object, click it, type into the focused field, press a key, sleep), parsed
// up front and then played frame by frame through the engine's input source,
// so the event system's own raycast and dispatch deliver every click.
//
//   auto parsed = launcher::ParseScript(text);
//   if (!parsed.error) {
//       launcher::ScriptPlayer player(std::move(parsed.steps), print);
//       // before each frame:
//       if (player.Step() == launcher::ScriptPlayer::State::Failed) ... player.failure() ...
//   }
//
// Script lines (UTF-8; blank lines and lines starting with '#' skipped;
// words split on single spaces):
//   wait NAME [SECONDS]       until an object matching NAME is visible (10 s by default)
//   waitgone NAME [SECONDS]   until none is
//   click NAME                as wait, then touch 0 down one frame and up the next
//   type TEXT                 everything after "type " typed into the focused field
//   key [Ctrl+][Shift+]KEY    Return, Backspace, Tab, Escape, Delete, Left, Right,
//                             Home, End, Up, Down, Space or a letter A-Z
//   sleep SECONDS
//   waitfile PATH [SECONDS]   until the file PATH exists (10 s by default): a run
//                             that waits for something outside, such as a
//                             server started once a box shows
//   tapcell NAME X Y          as click, at the screen point of the centre of cell
//                             (X, Y) of the diamond grid on the object NAME (an
//                             active scene object whose grid has cells, waited
//                             for as `wait` does), through the main camera; a
//                             cell outside the grid's placement
//                             layer or off the screen fails the step
//   drag X1 Y1 X2 Y2 SECONDS  touch 0 down at (X1, Y1), moved in a straight line
//                             to (X2, Y2) over SECONDS (every frame on the way),
//                             up there the frame after
//   zoom FACTOR               a two-touch pinch about the screen centre: the
//                             fingers start a quarter of the screen height
//                             apart and end FACTOR times as far apart (above 1
//                             spreads them, below 1 closes them) over 0.25 s;
//                             FACTOR from 1/16 to 16
//   scroll NAME AMOUNT        as wait, then the pointer over the object's centre
//                             and a wheel scroll of AMOUNT (a finite number, not
//                             0, at most 100000 either way) for one frame: above
//                             0 a vertical scroll view shows what lies above
// Screen points are pixels from the lower left. NAME is an object's name, or with a '/' the trailing part of
// its hierarchy path ("GeneralDialog/OkBtn"). Typed text is never part of anything the player prints or
// reports. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/math/Vector.h"

namespace engine {
class SceneObject;
}

namespace launcher {

struct ScriptStep {
    enum class Kind { Wait, WaitGone, Click, Type, Key, Sleep, TapCell, Drag, Zoom, WaitFile, Scroll };
    Kind kind = Kind::Wait;
    int line = 0;
    std::string name;    // wait, waitgone, click, scroll; waitfile: the path
    double seconds = 0;  // wait, waitgone, click (the wait before it), sleep
    std::string text;    // type: the typed text (never printed)
    engine::KeyCode key = engine::KeyCode::None;
    engine::EventModifiers modifiers = engine::EventModifiers::None;
    std::string keyText;      // key: as written, for the step line
    engine::Vector2Int cell;  // tapcell
    engine::Vector2 from;     // drag
    engine::Vector2 to;       // drag
    double factor = 1;        // zoom
    float amount = 0;         // scroll

    // The step as the launcher prints it: "click LoginButton", "type (hidden)".
    std::string Describe() const;
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::optional<ScriptError> error;  // the first line that does not parse
};

inline constexpr double kDefaultWaitSeconds = 10;
// Longer scripts are refused (a script is a handful of lines).
inline constexpr size_t kMaxScriptBytes = 1 << 20;

ParsedScript ParseScript(std::string_view text);

// A visible object and the on-screen centre of its rect (screen pixels from
// the lower left).
struct VisibleObject {
    engine::SceneObject* object = nullptr;
    engine::Vector2 centre;
};

// The first visible object matching `name`, in hierarchy order over the
// loaded scenes and then the kept (DontDestroyOnLoad) objects. Visible:
// active in the hierarchy, a rect transform under canvases that are all
// enabled, no canvas group above it at alpha 0, and the centre of its rect
// on the screen (overlay canvases in screen pixels, camera canvases through
// their camera, which must be enabled and hold the centre between its clip
// planes).
std::optional<VisibleObject> FindVisible(std::string_view name);

// The screen point of cell (x, y) of the diamond grid on the first active
// object matching `name` (in creation order), through the main
// camera; the reason when there is none (no such object, no grid on it, a
// cell outside its placement layer, no main camera, off the screen).
struct CellPoint {
    std::optional<engine::Vector2> screen;
    bool found = false;  // an object with a grid matched `name`
    std::string reason;
};
CellPoint FindCellPoint(std::string_view name, engine::Vector2Int cell);

class ScriptPlayer {
public:
    enum class State { Running, Done, Failed };
    using Print = std::function<void(const std::string&)>;

    // `print` gets each step's line as it starts ("player: line 4 click LoginButton").
    ScriptPlayer(std::vector<ScriptStep> steps, Print print);

    // Once per frame, before the frame runs: advances the current step and
    // queues its input for the coming frame.
    State Step();
    State state() const noexcept { return state_; }
    // "player line N: <reason>" once failed.
    const std::string& failure() const noexcept { return failure_; }

private:
    bool Advance(const ScriptStep& s, double now);  // true: the step is over
    void Fail(const ScriptStep& s, std::string reason);

    std::vector<ScriptStep> steps_;
    Print print_;
    size_t index_ = 0;
    bool started_ = false;  // the current step has been announced
    double since_ = 0;      // when the current step started (engine real time)
    int phase_ = 0;         // progress inside a step of several frames
    engine::Vector2 at_;    // a click's position
    // Touches down with their last positions (drag, zoom).
    std::vector<engine::Touch> held_;
    // Queues the next frame's touches; with `mouse` touch 0 also drives the
    // pointer and mouse button 0.
    void Touches(engine::TouchPhase phase, std::vector<engine::Vector2> at, bool mouse);
    State state_ = State::Running;
    std::string failure_;
};

}  // namespace launcher
