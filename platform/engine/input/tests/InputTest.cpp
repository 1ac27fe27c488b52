// The input's frame latch: presses and releases of one frame, held state,
// virtual axes and buttons, touches and the phone profile.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/input/Input.h"

namespace {

using namespace engine;

class InputTest : public enginetest::EngineTest {};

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
    InputSource::MouseButton(7, true);
    Frame();
    EXPECT_EQ(Input::mousePosition().x, 3.0f);
    EXPECT_EQ(Input::mouseScrollDelta().y, 3.0f);
    EXPECT_EQ(Input::inputString(), "hi");
    EXPECT_EQ(Errors("no mouse button 7"), 1u);
    InputSource::MouseMove({std::nanf(""), 1});
    Frame();
    EXPECT_EQ(Input::mousePosition().x, 3.0f) << "a position that is not a number is refused";
    EXPECT_EQ(Input::mouseScrollDelta().y, 0.0f);
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_FALSE(Input::GetTouch(5).fingerId);
}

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
