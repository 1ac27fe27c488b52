/*
 * Collects input from a source and turns it into a stable state for one frame. InputSource calls
 * append keys, buttons and typed characters to one ordered queue, and put pointer, scroll and
 * touches in separate next-frame fields. Input::Latch replays the queue in order, derives the
 * held, down and up sets and the key events, then copies the next-frame fields across; the Input
 * getters read the result. Composition text, acceleration and the device flags skip the queue and
 * are visible at once. Everything lives in one static State, which Reset replaces whole.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/input/Clipboard.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/log/Report.h"
#include "runtime/Utf16.h"

namespace engine {
namespace {

// One queue for every kind keeps the order between them, which decides the modifiers each key
// event gets.
struct Pending {
    enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Typed, Given } kind;
    int32_t code;  // key, button or code point; for Given the index into the given events
};

struct State {
    // This frame.
    std::unordered_set<int32_t> held, down, up;
    bool buttons[3]{}, buttonsDown[3]{}, buttonsUp[3]{};
    Vector2 mouse, scroll;
    std::vector<Touch> touches;
    std::string typed;
    std::vector<KeyEvent> keyEvents;
    // Read position of PopKeyEvent in keyEvents; popping moves it and removes nothing, so
    // keyEvents() still lists the whole frame.
    size_t nextKeyEvent = 0;
    std::vector<KeyEvent> given;  // queued whole by InputSource::Key
    std::string composition;
    IMECompositionMode ime = IMECompositionMode::Auto;
    Vector2 cursorPos;
    Vector3 accel;
    bool touchSupported = false, mousePresent = true, phone = false;
    // Queued for the next latch.
    std::vector<Pending> queue;
    Vector2 nextMouse, nextScroll;
    std::vector<Touch> nextTouches;
    std::string nextTyped;
};

State& S() {
    static State s;
    return s;
}

// The left and right key of a pair count as the same modifier.
EventModifiers HeldModifiers(const std::unordered_set<int32_t>& held) {
    auto has = [&](KeyCode a, KeyCode b) { return held.count(int32_t(a)) || held.count(int32_t(b)); };
    EventModifiers m = EventModifiers::None;
    if (has(KeyCode::LeftShift, KeyCode::RightShift)) m = m | EventModifiers::Shift;
    if (has(KeyCode::LeftControl, KeyCode::RightControl)) m = m | EventModifiers::Control;
    if (has(KeyCode::LeftAlt, KeyCode::RightAlt)) m = m | EventModifiers::Alt;
    if (has(KeyCode::LeftCommand, KeyCode::RightCommand)) m = m | EventModifiers::Command;
    return m;
}

// The same name table serves the held, down and up sets. With Space already held, pressing Return
// makes GetButtonDown("Submit") true again, because only the down set is looked at.
bool HeldNamed(std::string_view name, const std::unordered_set<int32_t>& set) {
    auto has = [&](KeyCode k) { return set.count(int32_t(k)) != 0; };
    if (name == "Submit") return has(KeyCode::Return) || has(KeyCode::KeypadEnter) || has(KeyCode::Space);
    if (name == "Cancel") return has(KeyCode::Escape);
    return false;
}

}  // namespace

bool Input::GetKey(KeyCode key) { return S().held.count(int32_t(key)) != 0; }
bool Input::GetKeyDown(KeyCode key) { return S().down.count(int32_t(key)) != 0; }
bool Input::GetKeyUp(KeyCode key) { return S().up.count(int32_t(key)) != 0; }
bool Input::anyKey() { return !S().held.empty() || S().buttons[0] || S().buttons[1] || S().buttons[2]; }
bool Input::anyKeyDown() { return !S().down.empty() || S().buttonsDown[0] || S().buttonsDown[1] || S().buttonsDown[2]; }

bool Input::GetMouseButton(int32_t b) { return b >= 0 && b < 3 && S().buttons[b]; }
bool Input::GetMouseButtonDown(int32_t b) { return b >= 0 && b < 3 && S().buttonsDown[b]; }
bool Input::GetMouseButtonUp(int32_t b) { return b >= 0 && b < 3 && S().buttonsUp[b]; }
Vector3 Input::mousePosition() { return {S().mouse.x, S().mouse.y, 0}; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::mousePresent() { return S().mousePresent; }

int32_t Input::touchCount() { return int32_t(S().touches.size()); }
Touch Input::GetTouch(int32_t index) {
    auto& t = S().touches;
    if (index < 0 || size_t(index) >= t.size()) return Touch{};
    return t[size_t(index)];
}
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::touchSupported() { return S().touchSupported; }

float Input::GetAxisRaw(std::string_view name) {
    auto k = [](KeyCode c) { return Input::GetKey(c); };
    float v = 0;
    if (name == "Horizontal") {
        // Two keys for one direction count once, and opposite directions cancel: RightArrow with D
        // gives 1, RightArrow with A gives 0.
        if (k(KeyCode::RightArrow) || k(KeyCode::D)) v += 1;
        if (k(KeyCode::LeftArrow) || k(KeyCode::A)) v -= 1;
    } else if (name == "Vertical") {
        if (k(KeyCode::UpArrow) || k(KeyCode::W)) v += 1;
        if (k(KeyCode::DownArrow) || k(KeyCode::S)) v -= 1;
    }
    return v;
}
bool Input::GetButton(std::string_view name) { return HeldNamed(name, S().held); }
bool Input::GetButtonDown(std::string_view name) { return HeldNamed(name, S().down); }
bool Input::GetButtonUp(std::string_view name) { return HeldNamed(name, S().up); }

const std::string& Input::inputString() { return S().typed; }
IMECompositionMode Input::imeCompositionMode() { return S().ime; }
void Input::imeCompositionMode(IMECompositionMode mode) { S().ime = mode; }
const std::string& Input::compositionString() { return S().composition; }
Vector2 Input::compositionCursorPos() { return S().cursorPos; }
void Input::compositionCursorPos(Vector2 p) { S().cursorPos = p; }
Vector3 Input::acceleration() { return S().accel; }

bool Input::PopKeyEvent(KeyEvent& out) {
    State& s = S();
    if (s.nextKeyEvent >= s.keyEvents.size()) return false;
    out = s.keyEvents[s.nextKeyEvent++];
    return true;
}
// Counts only the events not yet popped.
int32_t Input::keyEventCount() { return int32_t(S().keyEvents.size() - S().nextKeyEvent); }
const std::vector<KeyEvent>& Input::keyEvents() { return S().keyEvents; }

// Edges and key events are cleared first, since they last one frame; held keys and buttons carry
// over. The phone step comes last because it overrides the pointer and button 0 set by the queue.
void Input::Latch() {
    State& s = S();
    s.keyEvents.clear();
    s.nextKeyEvent = 0;
    s.down.clear();
    s.up.clear();
    for (int b = 0; b < 3; ++b) s.buttonsDown[b] = s.buttonsUp[b] = false;
    std::vector<Pending> queue;
    queue.swap(s.queue);
    std::vector<KeyEvent> given;
    // Taken together with the queue: Given entries are indices into this list, so both must
    // restart empty for the next frame.
    given.swap(s.given);
    auto keyEvent = [&](KeyEvent::Type type, KeyCode code, char32_t c) {
        KeyEvent e;
        e.type = type;
        e.keyCode = code;
        e.character = c;
        // Uses the keys held at this point of the replay, not at the end of it. LeftShift down,
        // "A" typed, LeftShift up in one frame still gives the character event Shift.
        e.modifiers = HeldModifiers(s.held);
        s.keyEvents.push_back(std::move(e));
    };
    for (const Pending& p : queue) {
        switch (p.kind) {
            case Pending::KeyDown:
                // A repeated KeyDown for a held key makes another key event but no second
                // GetKeyDown. Down and up within one frame leave the key in both edge sets and not
                // held.
                if (s.held.insert(p.code).second) s.down.insert(p.code);
                keyEvent(KeyEvent::Type::KeyDown, KeyCode(p.code), 0);
                break;
            case Pending::KeyUp:
                if (s.held.erase(p.code)) s.up.insert(p.code);
                keyEvent(KeyEvent::Type::KeyUp, KeyCode(p.code), 0);
                break;
            case Pending::Typed:
                keyEvent(KeyEvent::Type::KeyDown, KeyCode::None, char32_t(p.code));
                break;
            case Pending::Given:
                // Moving is fine here because InputSource::Key queues each index once.
                if (size_t(p.code) < given.size()) s.keyEvents.push_back(std::move(given[size_t(p.code)]));
                break;
            case Pending::ButtonDown:
                // The code indexes a three-element array; InputSource::MouseButton has already
                // refused anything outside 0 to 2.
                if (!s.buttons[p.code]) s.buttons[p.code] = s.buttonsDown[p.code] = true;
                break;
            case Pending::ButtonUp:
                if (s.buttons[p.code]) s.buttons[p.code] = false, s.buttonsUp[p.code] = true;
                break;
        }
    }
    s.mouse = s.nextMouse;
    s.scroll = s.nextScroll;
    // Scroll is a sum for one frame and starts again from zero, whereas nextMouse is kept so the
    // pointer stays put without new moves.
    s.nextScroll = {};
    s.typed.swap(s.nextTyped);
    s.nextTyped.clear();
    // Copied before the ended touches are removed, so readers see the Ended or Canceled phase for
    // one frame.
    s.touches = s.nextTouches;
    // Touches that ended are gone next frame; the others stay where they are.
    s.nextTouches.erase(std::remove_if(s.nextTouches.begin(), s.nextTouches.end(),
                                       [](const Touch& t) {
                                           return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                       }),
                        s.nextTouches.end());
    // A touch the source does not update stays down without moving: Began in one frame, Stationary
    // in the next.
    for (Touch& t : s.nextTouches) t.phase = TouchPhase::Stationary, t.deltaPosition = {};
    if (s.phone && !s.touches.empty()) {
        const Touch& t0 = s.touches.front();
        // nextMouse is written too, so the pointer remains at the last touch position after the
        // finger is gone.
        s.mouse = s.nextMouse = t0.position;
        bool wasHeld = s.buttons[0];
        bool held = t0.phase != TouchPhase::Ended && t0.phase != TouchPhase::Canceled;
        s.buttons[0] = held;
        // The old edge is kept with an or, so a press or release queued for button 0 in the same
        // frame is not lost. A touch that begins sets down; its Ended frame sets up.
        s.buttonsDown[0] = s.buttonsDown[0] || (!wasHeld && held);
        s.buttonsUp[0] = s.buttonsUp[0] || (wasHeld && !held);
    }
}

void Input::Reset() {
    // Drops queued input as well, so nothing from before the reset shows up at the next latch.
    S() = State{};
    Clipboard::Reset();
    TouchScreenKeyboard::Reset();
}

void InputSource::KeyDown(KeyCode key) { S().queue.push_back({Pending::KeyDown, int32_t(key)}); }
void InputSource::KeyUp(KeyCode key) { S().queue.push_back({Pending::KeyUp, int32_t(key)}); }
void InputSource::MouseMove(Vector2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        ReportError("Input: pointer position ({0}, {1}) refused", p.x, p.y);
        return;
    }
    S().nextMouse = p;
}
void InputSource::MouseButton(int32_t button, bool down) {
    if (button < 0 || button > 2) {
        ReportError("Input: no mouse button {0}", button);
        return;
    }
    S().queue.push_back({down ? Pending::ButtonDown : Pending::ButtonUp, button});
}
void InputSource::Scroll(Vector2 d) {
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
    // Several calls before one latch add up: 1 and then 2 scroll by 3.
    S().nextScroll = S().nextScroll + d;
}
void InputSource::SetTouches(std::vector<Touch> touches) { S().nextTouches = std::move(touches); }
void InputSource::TypeText(std::string_view text) {
    State& s = S();
    // The text goes two ways: whole into inputString, and split into code points in the queue,
    // where each becomes a key event in order with the other keys.
    s.nextTyped.append(text);
    size_t pos = 0;
    while (pos < text.size()) s.queue.push_back({Pending::Typed, int32_t(rt::NextCodePoint(text, pos))});
}
void InputSource::Key(KeyEvent event) {
    State& s = S();
    // The size before the push is the index the event is about to get, so this line must come
    // first.
    s.queue.push_back({Pending::Given, int32_t(s.given.size())});
    s.given.push_back(std::move(event));
}
void InputSource::Command(std::string name) {
    KeyEvent e;
    e.type = KeyEvent::Type::ValidateCommand;
    e.commandName = name;
    // Passes a copy, since the same event is changed and sent again as ExecuteCommand.
    Key(e);
    e.type = KeyEvent::Type::ExecuteCommand;
    e.commandName = std::move(name);
    Key(std::move(e));
}
void InputSource::Composition(std::string text) { S().composition = std::move(text); }
void InputSource::Acceleration(Vector3 a) { S().accel = a; }
void InputSource::TouchSupported(bool v) { S().touchSupported = v; }
void InputSource::MousePresent(bool v) { S().mousePresent = v; }
void InputSource::PhoneProfile(bool v) {
    S().phone = v;
    // Overwrites an earlier TouchSupported call; to combine the two differently, call
    // TouchSupported afterwards.
    S().touchSupported = v;
}

}  // namespace engine
