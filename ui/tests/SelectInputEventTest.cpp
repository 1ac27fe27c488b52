// Lifting a layout by the on-screen keyboard's height while selected.
#include <gtest/gtest.h>

#include "StatesFixture.h"
#include "core/tasks/MainCoroutine.h"
#include "engine/input/Input.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/loop/Application.h"
#include "engine/objects/Transform.h"
#include "ui/uiinput/SelectInputEvent.h"

namespace statestest {
namespace {

// Drives SelectInputEvent through a select, an opened keyboard and a deselect, and checks the
// state root it is bound to. The constructor creates the MainCoroutine singleton and makes the
// platform an Android phone, which the destructor undoes. Tick runs a frame and then updates the
// coroutines, so the task begun by OnSelect gets its turn to read the keyboard area.
class SelectInputEventTest : public StatesTest {
protected:
    SelectInputEventTest() {
        BF::MainCoroutine::CreateInstance();
        engine::Application::platform(engine::RuntimePlatform::Android);
        engine::InputSource::PhoneProfile(true);
    }
    ~SelectInputEventTest() override {
        // Null when a test ends before it opens a keyboard.
        if (keyboard) keyboard->active(false);
        engine::Application::platform(engine::RuntimePlatform::LinuxPlayer);
        engine::Input::Reset();
        BF::MainCoroutine::ReleaseInstance();
    }
    void Tick() {
        Frame();
        BF::MainCoroutine::Instance()->Update();
    }
    std::shared_ptr<engine::TouchScreenKeyboard> keyboard;
};

TEST_F(SelectInputEventTest, KeyboardHeightBecomesTheSecondState) {
    StateRoot* sr = Root({"down", "up"});
    auto* t = engine::SceneObject::Create("Moved")->transform();
    // Kept in a variable so the test can see the height being written into the record of state 1,
    // not just into the moved transform.
    auto up = Entry();
    Add(sr, Make("Pos", t, {Entry(), up}));
    Add(sr, Make("Pos", t, {Entry()}));  // one record: left alone
    auto* go = engine::SceneObject::Create("Input");
    auto* sie = go->AddComponent<BF::SelectInputEvent>();
    sie->stateRoot = sr;
    engine::BaseEventData e;

    sie->OnSelect(e);
    Tick();
    EXPECT_EQ(sr->CurrentState(), 0) << "a keyboard of height 0 changes nothing";

    keyboard = engine::TouchScreenKeyboard::Open("");
    ASSERT_TRUE(keyboard);
    engine::TouchScreenKeyboardUser::SetArea({0, 0, 320, 120});
    Tick();
    EXPECT_EQ(sr->CurrentState(), 1);
    EXPECT_EQ(up->vector3, (engine::Vector3{0, 120, 0}));
    EXPECT_EQ(t->localPosition(), (engine::Vector3{0, 120, 0}));

    sr->SetCurrentState(0, false);  // the same area again is not re-applied
    Tick();
    EXPECT_EQ(sr->CurrentState(), 0);

    sie->OnDeselect(e);
    EXPECT_FALSE(sie->isActive);
    // A task still running would write 200 into the record and select state 1 again.
    engine::TouchScreenKeyboardUser::SetArea({0, 0, 320, 200});
    Tick();
    Tick();
    EXPECT_EQ(sr->CurrentState(), 0) << "the task ended with the deselect";
    EXPECT_EQ(up->vector3, (engine::Vector3{0, 120, 0}));
}

}  // namespace
}  // namespace statestest
