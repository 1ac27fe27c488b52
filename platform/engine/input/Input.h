#pragma once
// The engine's input, latched once per frame in the Input phase.
//
// A source (tests, the scripted player) queues what happened since the last
// frame through InputSource; Input::Latch, run by the frame loop after the
// player's inputHook, turns the queue into this frame's state: keys and
// mouse buttons held, pressed and released this frame, the pointer, the
// scroll of the frame, the touches, typed text and the IME state, and the
// frame's key events (presses and typed characters with the modifiers held
// at that moment, and commands). Reads between two latches see the same
// frame.
//
// Virtual axes and buttons by name: "Horizontal" (left/a -1, right/d +1),
// "Vertical" (down/s -1, up/w +1), "Submit" (return, keypad enter, space),
// "Cancel" (escape). On the phone profile touch 0 also drives mouse button 0
// and the mouse position. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"

namespace engine {

// The engine's key codes (the values hot code and data store).
enum class KeyCode : int32_t {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    A = 97,
    C = 99,
    D = 100,
    S = 115,
    V = 118,
    W = 119,
    X = 120,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    RightCommand = 309,
    LeftCommand = 310,
    Mouse0 = 323,
    Mouse1 = 324,
    Mouse2 = 325,
};

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
enum class IMECompositionMode : int32_t { Auto = 0, On = 1, Off = 2 };

struct Touch {
    int32_t fingerId = 0;
    Vector2 position;
    Vector2 rawPosition;
    Vector2 deltaPosition;
    float deltaTime = 0;
    int32_t tapCount = 0;
    TouchPhase phase = TouchPhase::Began;
    float pressure = 1;
    float radius = 0;
};

// Modifier keys held when a key event happened (bits).
enum class EventModifiers : uint32_t { None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8 };
constexpr EventModifiers operator|(EventModifiers a, EventModifiers b) { return EventModifiers(uint32_t(a) | uint32_t(b)); }
constexpr EventModifiers operator&(EventModifiers a, EventModifiers b) { return EventModifiers(uint32_t(a) & uint32_t(b)); }

// One key event of the frame, in the order they happened. A key press gives
// a KeyDown with its key code and no character; typed text gives one KeyDown
// per code point with the character and key code None. Commands (such as
// "SelectAll", "Copy", "Paste") come as ValidateCommand / ExecuteCommand with
// their name.
struct KeyEvent {
    enum class Type : int32_t { KeyDown = 4, KeyUp = 5, ValidateCommand = 13, ExecuteCommand = 14 };
    Type type = Type::KeyDown;
    KeyCode keyCode = KeyCode::None;
    char32_t character = 0;  // a Unicode code point; 0 for none
    EventModifiers modifiers = EventModifiers::None;
    std::string commandName;

    bool shift() const noexcept { return Has(EventModifiers::Shift); }
    bool control() const noexcept { return Has(EventModifiers::Control); }
    bool alt() const noexcept { return Has(EventModifiers::Alt); }
    bool command() const noexcept { return Has(EventModifiers::Command); }
    bool Has(EventModifiers m) const noexcept { return (modifiers & m) != EventModifiers::None; }
};

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetKey(int32_t key) { return GetKey(KeyCode(key)); }
    static bool GetKeyDown(int32_t key) { return GetKeyDown(KeyCode(key)); }
    static bool GetKeyUp(int32_t key) { return GetKeyUp(KeyCode(key)); }
    static bool anyKey();
    static bool anyKeyDown();

    // Buttons 0 (primary), 1 (secondary), 2 (middle); others are never held.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    // Screen pixels from the lower left; z is 0.
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static bool mousePresent();

    static int32_t touchCount();
    // A default touch when the index is out of range.
    static Touch GetTouch(int32_t index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();
    static bool multiTouchEnabled() { return true; }

    // -1, 0 or 1 from the axis's keys; 0 for an unknown name.
    static float GetAxisRaw(std::string_view axisName);
    static float GetAxis(std::string_view axisName) { return GetAxisRaw(axisName); }
    static bool GetButton(std::string_view buttonName);
    static bool GetButtonDown(std::string_view buttonName);
    static bool GetButtonUp(std::string_view buttonName);

    static const std::string& inputString();
    static IMECompositionMode imeCompositionMode();
    static void imeCompositionMode(IMECompositionMode mode);
    static const std::string& compositionString();
    static Vector2 compositionCursorPos();
    static void compositionCursorPos(Vector2 p);
    static Vector3 acceleration();

    // This frame's key events, oldest first. PopKeyEvent takes the next one
    // (false when none is left); the rest of the frame's events stay for
    // other readers until the next latch drops them.
    static bool PopKeyEvent(KeyEvent& out);
    static int32_t keyEventCount();
    static const std::vector<KeyEvent>& keyEvents();

    // Turns the queued events into this frame's state (the frame loop calls it).
    static void Latch();
    // Back to nothing held, nothing queued, desktop profile (the clipboard
    // and the on-screen keyboards are emptied too).
    static void Reset();
};

// The scripted side: what happened since the last latch.
class InputSource {
public:
    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);
    // Non-finite coordinates are refused (reported), the pointer stays.
    static void MouseMove(Vector2 position);
    static void MouseButton(int32_t button, bool down);
    static void Scroll(Vector2 delta);
    // The touches of the next frame as they are (empty: none).
    static void SetTouches(std::vector<Touch> touches);
    // Text typed: this frame's inputString and one key event per code point
    // (ill-formed UTF-8 gives U+FFFD, as the runtime decodes it).
    static void TypeText(std::string_view text);
    // A key event as it is (modifiers, character and command given).
    static void Key(KeyEvent event);
    // A command event ("SelectAll"): ValidateCommand then ExecuteCommand.
    static void Command(std::string name);
    static void Composition(std::string text);
    static void Acceleration(Vector3 a);
    static void TouchSupported(bool v);
    static void MousePresent(bool v);
    // The phone profile: touch supported, touch 0 drives mouse button 0.
    static void PhoneProfile(bool v);
};

}  // namespace engine
