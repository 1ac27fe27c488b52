// The application's Escape test and hook release are filled with this build's own.
#include <gtest/gtest.h>

#include "app/startup/app/AppNeighbours.h"
#include "engine/input/Input.h"
#include "uiinput/EventHandler.h"

namespace {

TEST(AppUIInputSlots, EscapeReleasedThisFrameAndTheHooksDropped) {
    using engine::Input;
    using engine::InputSource;
    using engine::KeyCode;
    // Fills the static slots used below; the assertion after it ends the test before an unfilled
    // slot could be called.
    BF::AppNeighbours::UseUIInput();
    ASSERT_TRUE(BF::AppNeighbours::escapeKeyUp);
    Input::Reset();
    InputSource::KeyDown(KeyCode::Escape);
    // A key event shows up in the queries only after Latch, which stands for the start of a frame.
    // The last Latch has no new event, so the release is over.
    Input::Latch();
    EXPECT_FALSE(BF::AppNeighbours::escapeKeyUp()) << "pressed, not released";
    InputSource::KeyUp(KeyCode::Escape);
    Input::Latch();
    EXPECT_TRUE(BF::AppNeighbours::escapeKeyUp());
    Input::Latch();
    EXPECT_FALSE(BF::AppNeighbours::escapeKeyUp()) << "only in the frame it was released";

    auto& clicks = BF::EventHandler::pointerClickHandler();
    clicks.Add([](engine::SceneObject*, engine::BaseEventData&) { return true; }, 0);
    ASSERT_EQ(clicks.hookCount(), 1u);
    BF::AppNeighbours::eventHandlerRelease();
    EXPECT_EQ(clicks.hookCount(), 0u);
    // Input state is shared by the process, so it is reset for later tests.
    Input::Reset();
}

}  // namespace
