// The application's UI root: the per-frame UI calls start only once "UIRoot"
// has arrived and its dialog panel exists; tear-down destroys the UI and
// lifts the scene camera's vetoes.
#include <gtest/gtest.h>

#include <memory>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "app/startup/start/StartSlots.h"
#include "camera/ICamera.h"
#include "CameraStub.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "ui/panels/UISystem.h"

namespace {

// As a Behaviour it can be attached with AddComponent, and as a CameraStub it can stand in as the
// app's current camera. The reference exposes the inherited activeFlag, so vetoes added through
// flag act on the camera itself.
class SceneCamera final : public engine::Behaviour, public testsupport::CameraStub {
public:
    BF::BoolValue& flag = activeFlag;
};

// Puts fakes behind the UI's outside services, so a test decides when the root arrives and when
// the dialog panel counts as ready.
class AppUI : public enginetest::EngineTest {
protected:
    AppUI() {
        BF::AppNeighbours::UseUISystem();
        BF::TimerMgrObj::CreateInstance();
        root.app->frameMgr(BF::TimerMgrObj::Instance());
        // Only the name and the callback are stored here. Nothing is delivered until a test calls
        // arrive(), which leaves time to look at the state between request and arrival.
        BF::UIServices::rootLoader() = [this](const std::string& name,
                                              std::function<void(engine::SceneObject*)> onEnd) {
            requested.push_back(name);
            arrive = [this, onEnd = std::move(onEnd)] { onEnd(root.root.get()); };
        };
        BF::UIServices::dialogPanelReady = [this] { return dialogReady; };
        auto count = [](int& n) {
            return rt::Delegate::FromFunction(
                [&n](std::span<const rt::Object>) -> rt::Object {
                    ++n;
                    return {};
                },
                "Test", "count");
        };
        BF::UISystem::s_ManualUpdate = count(updates);
        BF::UISystem::s_ManualLateUpdate = count(lateUpdates);
    }
    // The service slots are static and their lambdas capture this fixture, so they are emptied
    // before it goes. The app lets go of the timer manager before ReleaseInstance, so it is not
    // left holding a released one.
    ~AppUI() override {
        BF::UIServices::rootLoader() = nullptr;
        BF::UIServices::dialogPanelReady = nullptr;
        BF::StartSlots::uiPanelVisible = nullptr;
        root.app->frameMgr(nullptr);
        BF::TimerMgrObj::ReleaseInstance();
    }
    // One full turn: the engine's frame first, then the app's update and late update, each called
    // once.
    void Loop() {
        Frame();
        root.app->Update();
        root.app->LateUpdate();
    }

    testsupport::LogCapture log;
    uitest::UIRoot root;
    std::vector<std::string> requested;
    std::function<void()> arrive;
    bool dialogReady = false;
    int updates = 0, lateUpdates = 0;
};

TEST_F(AppUI, UICallsStartOnceTheRootHasArrivedAndEndWithTheDialogPanel) {
    bool ended = false;
    root.app->InitUISystem([&] { ended = true; });
    // The request is made inside InitUISystem itself, before any frame has run.
    EXPECT_EQ(requested, std::vector<std::string>{"UIRoot"});
    Loop();
    Loop();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(lateUpdates, 0);
    EXPECT_EQ(root.app->uiSystem(), nullptr);

    ASSERT_TRUE(arrive);
    arrive();
    ASSERT_EQ(root.app->uiSystem(), root.ui.get());
    EXPECT_TRUE(root.root->activeSelf());
    EXPECT_EQ(root.root->name(), "UIRoot");
    EXPECT_TRUE(root.root->dontDestroyOnLoad());
    // The dialog panel was asked for, without animation.
    EXPECT_EQ(root.Requests("UIDialogPanel"), 1u);
    // The start scene now finds panels through the App's UI.
    ASSERT_TRUE(BF::StartSlots::uiPanelVisible);
    // The optional is empty, which differs from false: there is no answer about a panel that
    // nothing here has opened.
    EXPECT_FALSE(BF::StartSlots::uiPanelVisible("UILoginPanel").has_value());
    Loop();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(lateUpdates, 1);
    EXPECT_FALSE(ended);
    // Changing the flag does nothing by itself; the callback is expected only after the next loop
    // has asked dialogPanelReady again.
    dialogReady = true;
    Loop();
    EXPECT_TRUE(ended);
}

TEST_F(AppUI, TearDownDestroysTheUIAndLiftsTheCameraVetoes) {
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
    SceneCamera* camera = cameraObject->AddComponent<SceneCamera>();
    root.app->currentCamera(BF::ObjectRef<BF::ICamera>(camera));
    // The test adds both vetoes itself under UISystem's keys. If tear-down left either one in
    // place, value() would still be false below.
    camera->flag.AddFalse(BF::UISystem::monopolyScreen);
    camera->flag.AddFalse(BF::UISystem::fullScreen);
    root.app->InitUISystem([] {});
    arrive();
    ASSERT_TRUE(root.app->uiSystem());

    root.app->DestroyUISystem();
    EXPECT_EQ(root.app->uiSystem(), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "BF.UISystem.DestroySelf"), 1u);
    EXPECT_TRUE(camera->flag.value());
    // The app's pointer is already null at this point, while the root object is checked only after
    // a frame has passed.
    Frame();
    EXPECT_FALSE(root.root.get());
    // The frame loop goes on without a UI.
    Loop();
    EXPECT_EQ(updates, 0);
    engine::Object::DestroyImmediate(cameraObject);
}

}  // namespace
