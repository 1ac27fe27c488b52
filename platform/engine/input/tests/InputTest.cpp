// The input's frame latch: presses and releases of one frame, held state,
// virtual axes and buttons, touches and the phone profile; key events and the
// on-screen keyboard.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/loop/Application.h"

namespace {

using namespace engine;

// Drives the input layer from both ends: a test queues raw events through InputSource, calls
// Frame() to latch them, and then reads the static queries of Input. Key events take the same
// route but are drained one at a time with PopKeyEvent. The on-screen keyboard needs no Frame():
// TouchScreenKeyboardUser plays the user and the result shows at once on the keyboard objects.
// Whether a keyboard can open depends on Application::platform, which the second fixture puts back
// when a test ends.
class InputTest : public enginetest::EngineTest {};

// The rows run in order on one input state, so each expects what the earlier ones left held. The
// right arrow alone gives axis 1; A pressed on top brings it to 0 while the arrow still counts as
// held. A press and release queued before the same Frame() give down and up together, with held
// already false.
TEST_F(InputTest, EachFrameSeesWhatWasQueuedBeforeIt) {
    struct Row {
        const char* what;
        std::function<void()> queue;
        bool held, down, up;
        float horizontal;
        bool submitDown;
    } rows[] = {
        {"press", [] { InputSource::KeyDown(KeyCode::RightArrow); }, true, true, false, 1, false},
        {"held", [] {}, true, false, false, 1, false},
        {"left too", [] { InputSource::KeyDown(KeyCode::A); }, true, false, false, 0, false},
        {"release both", [] { InputSource::KeyUp(KeyCode::RightArrow), InputSource::KeyUp(KeyCode::A); }, false, false,
         true, 0, false},
        {"tap in one frame",
         [] { InputSource::KeyDown(KeyCode::RightArrow), InputSource::KeyUp(KeyCode::RightArrow); }, false, true,
         true, 0, false},
        {"space submits", [] { InputSource::KeyDown(KeyCode::Space); }, false, false, false, 0, true},
    };
    for (auto& r : rows) {
        r.queue();
        Frame();
        EXPECT_EQ(Input::GetKey(KeyCode::RightArrow), r.held) << r.what;
        EXPECT_EQ(Input::GetKeyDown(KeyCode::RightArrow), r.down) << r.what;
        EXPECT_EQ(Input::GetKeyUp(KeyCode::RightArrow), r.up) << r.what;
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), r.horizontal) << r.what;
        EXPECT_EQ(Input::GetButtonDown("Submit"), r.submitDown) << r.what;
    }
}

TEST_F(InputTest, PointerScrollTextAndBadValues) {
    InputSource::MouseMove({3, 4});
    InputSource::Scroll({0, 1});
    InputSource::Scroll({0, 2});
    InputSource::TypeText("h");
    InputSource::TypeText("i");
    // The number is out of range, and the refusal is expected to log exactly one error.
    InputSource::MouseButton(7, true);
    Frame();
    EXPECT_EQ(Input::mousePosition().x, 3.0f);
    EXPECT_EQ(Input::mouseScrollDelta().y, 3.0f);
    EXPECT_EQ(Input::inputString(), "hi");
    EXPECT_EQ(Errors("no mouse button 7"), 1u);
    InputSource::MouseMove({std::nanf(""), 1});
    Frame();
    EXPECT_EQ(Input::mousePosition().x, 3.0f) << "a position that is not a number is refused";
    // Scroll and text belong to one frame: 1 + 2 gave 3 and h, i gave hi above, and with nothing
    // new queued they fall back to zero and empty, while the pointer position persists.
    EXPECT_EQ(Input::mouseScrollDelta().y, 0.0f);
    EXPECT_EQ(Input::inputString(), "");
    // No touch has index 5; the query still returns a touch, with finger id 0.
    EXPECT_FALSE(Input::GetTouch(5).fingerId);
}

// Touch zero means index 0 of the list, not finger id 0: the finger here has id 4 and still drives
// mouse button 0 and the pointer.
TEST_F(InputTest, OnThePhoneTouchZeroDrivesTheMouse) {
    InputSource::PhoneProfile(true);
    Touch t;
    t.fingerId = 4;
    t.position = {10, 20};
    t.phase = TouchPhase::Began;
    InputSource::SetTouches({t});
    Frame();
    EXPECT_TRUE(Input::touchSupported());
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition().y, 20.0f);
    // Nothing is set before this frame, so the latch itself has to turn Began into Stationary and
    // keep the button held.
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary) << "a touch stays until it ends";
    EXPECT_TRUE(Input::GetMouseButton(0));
    t.phase = TouchPhase::Ended;
    InputSource::SetTouches({t});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
}

}  // namespace

namespace {

using namespace engine;

class KeyEventTest : public enginetest::EngineTest {
protected:
    // Runs even when an ASSERT leaves a test early, so a switched platform does not reach the next
    // test.
    ~KeyEventTest() override { Application::platform(RuntimePlatform::LinuxPlayer); }
};

// Modifiers are taken after the key has changed: the KeyDown of LeftShift already carries Shift,
// and its KeyUp already carries None.
TEST_F(KeyEventTest, EventsKeepOrderModifiersCharactersAndCommands) {
    InputSource::KeyDown(KeyCode::LeftShift);
    InputSource::KeyDown(KeyCode::Home);
    // UTF-8 sequences of one, two and four bytes, which must arrive as three KeyDown events, each
    // with one whole code point and KeyCode::None.
    InputSource::TypeText("a\xC3\xA9\xF0\x9F\x98\x80");
    InputSource::KeyUp(KeyCode::LeftShift);
    InputSource::KeyDown(KeyCode::LeftCommand);
    InputSource::KeyDown(KeyCode::V);
    // One command becomes two events, validate and then execute, and neither carries a modifier
    // although LeftCommand is still down.
    InputSource::Command("SelectAll");
    Frame();
    struct Want {
        KeyEvent::Type type;
        KeyCode key;
        char32_t c;
        EventModifiers m;
        const char* command;
    } want[] = {
        {KeyEvent::Type::KeyDown, KeyCode::LeftShift, 0, EventModifiers::Shift, ""},
        {KeyEvent::Type::KeyDown, KeyCode::Home, 0, EventModifiers::Shift, ""},
        {KeyEvent::Type::KeyDown, KeyCode::None, U'a', EventModifiers::Shift, ""},
        {KeyEvent::Type::KeyDown, KeyCode::None, 0xE9, EventModifiers::Shift, ""},
        {KeyEvent::Type::KeyDown, KeyCode::None, 0x1F600, EventModifiers::Shift, ""},
        {KeyEvent::Type::KeyUp, KeyCode::LeftShift, 0, EventModifiers::None, ""},
        {KeyEvent::Type::KeyDown, KeyCode::LeftCommand, 0, EventModifiers::Command, ""},
        {KeyEvent::Type::KeyDown, KeyCode::V, 0, EventModifiers::Command, ""},
        {KeyEvent::Type::ValidateCommand, KeyCode::None, 0, EventModifiers::None, "SelectAll"},
        {KeyEvent::Type::ExecuteCommand, KeyCode::None, 0, EventModifiers::None, "SelectAll"},
    };
    ASSERT_EQ(Input::keyEventCount(), int32_t(std::size(want)));
    for (const Want& w : want) {
        KeyEvent e;
        ASSERT_TRUE(Input::PopKeyEvent(e));
        EXPECT_EQ(e.type, w.type);
        EXPECT_EQ(e.keyCode, w.key);
        EXPECT_EQ(e.character, w.c);
        EXPECT_EQ(e.modifiers, w.m);
        EXPECT_EQ(e.commandName, w.command);
    }
    KeyEvent e;
    EXPECT_FALSE(Input::PopKeyEvent(e));
    Frame();
    EXPECT_EQ(Input::keyEventCount(), 0) << "a frame's events go with it";
}

TEST_F(KeyEventTest, KeyboardPerPlatformLimitAndStatus) {
    struct Row {
        RuntimePlatform platform;
        bool supported;
    } rows[] = {{RuntimePlatform::LinuxPlayer, false}, {RuntimePlatform::WindowsPlayer, false},
                {RuntimePlatform::OSXPlayer, false},   {RuntimePlatform::Android, true},
                {RuntimePlatform::IPhonePlayer, true}};
    for (const Row& r : rows) {
        Application::platform(r.platform);
        EXPECT_EQ(TouchScreenKeyboard::isSupported(), r.supported);
        EXPECT_EQ(TouchScreenKeyboard::Open("x") != nullptr, r.supported);
    }
    Application::platform(RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    // A limit counts UTF-16 units and never splits a pair.
    auto k = TouchScreenKeyboard::Open("ab\xF0\x9F\x98\x80", TouchScreenKeyboardType::Default, true, false, true,
                                       false, "", 3);
    // The text is 2 units plus a pair of 2, so 4 in all; a cut at 3 would keep half the pair, so
    // the whole pair goes.
    EXPECT_EQ(k->text(), "ab");
    EXPECT_TRUE(k->secure());
    TouchScreenKeyboardUser::Type("cdef");
    // The caret stands at the end and 2 of 3 units are used, so just the c fits.
    EXPECT_EQ(k->text(), "abc");
    TouchScreenKeyboardUser::Select(-5, 99);
    // Start -5 is raised to 0 and length 99 comes down to the 3 units present.
    EXPECT_EQ(k->selection(), (RangeInt{0, 3}));
    TouchScreenKeyboardUser::Backspace();
    // With a selection, one Backspace removes all of it, here three characters.
    EXPECT_EQ(k->text(), "");
    auto other = TouchScreenKeyboard::Open("");
    EXPECT_EQ(k->status(), TouchScreenKeyboard::Status::LostFocus);
    TouchScreenKeyboardUser::Cancel();
    EXPECT_EQ(other->status(), TouchScreenKeyboard::Status::Canceled);
    EXPECT_FALSE(TouchScreenKeyboard::visible());
    EXPECT_EQ(TouchScreenKeyboard::area().height, 0);
    TouchScreenKeyboardUser::Done();  // nothing is shown: nothing happens
    EXPECT_EQ(other->status(), TouchScreenKeyboard::Status::Canceled);
    // An ended keyboard can be shown again, and that makes it the current one in place of the
    // later opened one.
    k->active(true);
    EXPECT_EQ(TouchScreenKeyboard::current(), k);
    EXPECT_TRUE(k->active());
}

}  // namespace
