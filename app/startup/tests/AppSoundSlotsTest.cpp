// The App's sound slots are filled with this build's sound manager: the UI
// click hook goes through the event hook layer at priority -1, panels' open
// sounds reach PlayOnceSound, Release removes the hook and Destroy the
// object "AudioListener".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/tests/SoundFixture.h"
#include "app/startup/app/AppNeighbours.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "ui/panels/PanelSeams.h"
#include "uiinput/EventHandler.h"

namespace {

class AppSoundSlots : public soundtest::SoundTest {
protected:
    ~AppSoundSlots() override {
        BF::EventHandler::Release();
        BF::PanelSlots::playOnceSound = nullptr;
    }
};

TEST_F(AppSoundSlots, ClicksAndOpenSoundsReachTheManagerUntilItIsReleased) {
    BF::AppNeighbours::UseSound();
    ASSERT_TRUE(BF::AppNeighbours::createSoundMgr);
    app->soundMgr(BF::AppNeighbours::createSoundMgr());
    ASSERT_NE(app->soundMgr(), nullptr);
    BF::SoundMgr& mgr = *app->soundMgr();

    // A hook of priority 0 runs before the sound hook.
    std::vector<std::string> seenBefore;
    BF::EventHandler::pointerClickHandler().Add(
        [&](BF::EventHandler::Data&) {
            seenBefore = requested;
            return true;
        },
        0);
    auto* button = engine::SceneObject::CreateUI("Button");
    button->AddComponent<engine::Button>();
    auto data = rt::MakeRef<engine::PointerEventData>();
    BF::EventHandler::Execute(button, *data, engine::ExecuteEvents::pointerClickHandler());
    EXPECT_TRUE(seenBefore.empty());
    EXPECT_EQ(requested, std::vector<std::string>{"click"});

    ASSERT_TRUE(BF::PanelSlots::playOnceSound);
    BF::PanelSlots::playOnceSound("打开界面.mp3");
    EXPECT_EQ(requested.back(), "打开界面");

    // The App's per-frame and release slots.
    Deliver();
    Frame(1.1);
    BF::AppNeighbours::soundUpdate(mgr);
    EXPECT_EQ(mgr.Pools.size(), 2u);
    BF::AppNeighbours::soundRelease(mgr);
    requested.clear();
    BF::EventHandler::Execute(button, *data, engine::ExecuteEvents::pointerClickHandler());
    EXPECT_TRUE(requested.empty()) << "the click hook outlived Release";

    engine::SceneObject* object = mgr.gameObject();
    ASSERT_NE(object, nullptr);
    BF::AppNeighbours::soundDestroy(mgr);
    EXPECT_EQ(engine::SceneObject::Find("AudioListener"), nullptr);
    app->soundMgr(nullptr);
    BF::PanelSlots::playOnceSound("打开界面.mp3");  // no manager: nothing
}

}  // namespace
