// The start scene's buttons clicked with the mouse through the UI event
// system: the loading screen on an overlay canvas with a raycaster.
#include "StartSceneFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/controls/Button.h"

namespace {

using BF::StartInit;
using starttest::StartScene;

// The fixture's loading screen on a 64 x 64 overlay canvas: the age-tips
// button at screen (32, 52), its panel's close button at (52, 52), the box's
// OK at (16, 12) and its second button at (48, 12); the texts have no area
// (they take no hits). An event system beside it.
const char* kCanvasStart = R"({"objects": [
  {"id": 1, "name": "Start", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 64, "y": 64}}},
   "components": [{"id": 2, "type": "BF.StartInit", "fields": {
     "dialog": {"root": {"ref": 10}, "title": {"ref": 12}, "content": {"ref": 14}, "ok": {"ref": 16},
                "okText": {"ref": 17}, "cannel": {"ref": 19}, "cannelText": {"ref": 20}},
     "text": {"ref": 31}, "progress": {"ref": 33}, "btn_ageTips": {"ref": 41}, "btn_ageTipsClose": {"ref": 43}, "ageTipsGo": {"ref": 44}}},
     {"id": 3, "type": "OrrinEngine.Canvas"}, {"id": 4, "type": "OrrinEngine.UI.GraphicRaycaster"}],
   "children": [
     {"id": 10, "name": "Box", "transform": {"rect": true}, "children": [
        {"id": 11, "name": "Title", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 0, "y": 0}}}, "components": [{"id": 12, "type": "OrrinEngine.UI.Text"}]},
        {"id": 13, "name": "Content", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 0, "y": 0}}}, "components": [{"id": 14, "type": "OrrinEngine.UI.Text"}]},
        {"id": 15, "name": "Ok", "transform": {"rect": true, "fields": {"anchoredPosition": {"x": -16, "y": -20}, "sizeDelta": {"x": 12, "y": 12}}},
         "components": [{"id": 21, "type": "OrrinEngine.UI.Image"}, {"id": 16, "type": "OrrinEngine.UI.Button"}]},
        {"id": 22, "name": "OkLabel", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 0, "y": 0}}}, "components": [{"id": 17, "type": "OrrinEngine.UI.Text"}]},
        {"id": 18, "name": "Cannel", "transform": {"rect": true, "fields": {"anchoredPosition": {"x": 16, "y": -20}, "sizeDelta": {"x": 12, "y": 12}}},
         "components": [{"id": 23, "type": "OrrinEngine.UI.Image"}, {"id": 19, "type": "OrrinEngine.UI.Button"}]},
        {"id": 24, "name": "CannelLabel", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 0, "y": 0}}}, "components": [{"id": 20, "type": "OrrinEngine.UI.Text"}]}]},
     {"id": 30, "name": "Status", "transform": {"rect": true, "fields": {"sizeDelta": {"x": 0, "y": 0}}}, "components": [{"id": 31, "type": "OrrinEngine.UI.Text"}]},
     {"id": 32, "name": "Bar", "transform": {"rect": true}, "components": [{"id": 33, "type": "BF.LoginProgress"}]},
     {"id": 40, "name": "AgeTips", "transform": {"rect": true, "fields": {"anchoredPosition": {"x": 0, "y": 20}, "sizeDelta": {"x": 12, "y": 12}}},
      "components": [{"id": 45, "type": "OrrinEngine.UI.Image"}, {"id": 41, "type": "OrrinEngine.UI.Button"}]},
     {"id": 44, "name": "AgeTipsPanel", "active": false, "transform": {"rect": true}, "children": [
        {"id": 42, "name": "AgeTipsClose", "transform": {"rect": true, "fields": {"anchoredPosition": {"x": 20, "y": 20}, "sizeDelta": {"x": 12, "y": 12}}},
         "components": [{"id": 46, "type": "OrrinEngine.UI.Image"}, {"id": 43, "type": "OrrinEngine.UI.Button"}]}]}]},
  {"id": 50, "name": "EventSystem", "components": [{"id": 51, "type": "OrrinEngine.EventSystems.EventSystem"},
     {"id": 52, "type": "OrrinEngine.EventSystems.StandaloneInputModule"}]}]})";

// Swaps the plain start scene for the canvas one. StartScene's constructor runs first, so the
// temporary folder, the scripted SDK and the log hook are already in place, and what changes here
// is the input, the screen size and the scene list.
class StartButtonTest : public StartScene {
protected:
    StartButtonTest() {
        engine::Input::Reset();
        // The screen has the canvas's own size, so scene units and mouse pixels agree: the
        // age-tips button sits 20 above the centre (32, 32), hence the click at (32, 52).
        engine::Screen::SetResolution(64, 64);
        // StartScene has already registered its own scene at index 0. Without this clear, Load,
        // which loads index 0, would get that one.
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild("start", kCanvasStart);
    }
    ~StartButtonTest() override {
        // The player goes before the canvas registry and the input it ran with are reset.
        // StartScene's destructor runs after this one and resets the player again, which then does
        // nothing.
        player.reset();
        engine::CanvasUpdateRegistry::Reset();
        engine::Input::Reset();
        engine::Screen::Reset();
    }
    // Move, press and release each get a frame of their own, so the event system meets them one
    // after another. The button is up again at the end, which lets calls follow each other
    // directly.
    void Click(engine::Vector2 at) {
        engine::InputSource::MouseMove(at);
        Frame();
        engine::InputSource::MouseButton(0, true);
        Frame();
        engine::InputSource::MouseButton(0, false);
        Frame();
    }
};

TEST_F(StartButtonTest, TheLoadingScreensButtonsClickWithTheMouse) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    Frame();
    Click({32, 52});
    EXPECT_TRUE(si->ageTipsGo->activeSelf()) << "the age-tips button opens its panel";
    // The close button lies inside the panel, which starts inactive, so this click depends on the
    // one before having opened it.
    Click({52, 52});
    EXPECT_FALSE(si->ageTipsGo->activeSelf()) << "its close button closes it";

    int okRuns = 0;
    // The function returns nothing, so one press is enough to close the box; a function returning
    // bool would decide that by its result.
    si->dialog->Show("T", "C", "OK", [&] { ++okRuns; });
    ASSERT_TRUE(si->dialog->isVisable());
    // This is where the second button stands in a two-button box. The click must neither run the
    // OK function nor close the box.
    Click({48, 12});
    EXPECT_EQ(okRuns, 0) << "a one-button box has no second button to hit";
    EXPECT_TRUE(si->dialog->isVisable());
    Click({16, 12});
    EXPECT_EQ(okRuns, 1);
    EXPECT_FALSE(si->dialog->isVisable());
    // This scene has a canvas, a raycaster and an event system, so the start-up check has nothing
    // to name.
    EXPECT_FALSE(log.Contains("the start scene lacks"));
}

// Two presses of a box's button in one frame run its function once: the
// first closes the box and forgets the function.
TEST_F(StartButtonTest, TwoPressesInOneFrameRunTheButtonOnce) {
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    Frame();
    int retries = 0;
    si->dialog->Show("T", "C", "Retry", [&] { ++retries; });
    // Press is called directly instead of through Click, since a mouse click takes three frames
    // and the two presses must fall between the same two frames.
    si->dialog->ok->Press();
    si->dialog->ok->Press();
    // The frame gives a press that was put off a chance to run before the count is read.
    Frame();
    EXPECT_EQ(retries, 1);
}

// A start scene without a canvas, raycaster or event system says in one line
// what it lacks, and start-up runs on (boxes then answer to code only).
TEST_F(StartScene, AStartSceneWithoutCanvasOrEventSystemSaysWhatItLacks) {
    // The fixture here is StartScene itself, whose scene has neither a canvas nor an event system.
    StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    Frame();
    EXPECT_EQ(log.Errors("StartInit: the start scene lacks a canvas above the loading screen and an event "
                         "system: the loading screen's boxes answer to code only"),
              1u);
    int runs = 0;
    si->dialog->Show("T", "C", "OK", [&] { ++runs; });
    // Pressing from code needs no raycast, so the box still runs its function in such a scene.
    si->dialog->ok->Press();
    EXPECT_EQ(runs, 1);
    Frame();
    // Counted again after another frame: the line is logged once, not once a frame.
    EXPECT_EQ(log.Errors("the start scene lacks"), 1u);
}

TEST_F(StartButtonTest, ACanvasWithoutARaycasterIsNamed) {
    std::string scene = kCanvasStart;
    // The text must match the scene's character for character, as erase throws when find comes
    // back empty-handed. The leading comma goes with it, so the component list still parses.
    const std::string raycaster = R"(, {"id": 4, "type": "OrrinEngine.UI.GraphicRaycaster"})";
    scene.erase(scene.find(raycaster), raycaster.size());
    engine::SceneManager::ClearBuild();
    // The edited scene has to be at index 0 again for Load to pick it up.
    engine::SceneManager::AddToBuild("start", scene);
    ASSERT_NE(Load(), nullptr);
    Frame();
    // The raycaster follows directly after "lacks" and the colon directly after it, so a canvas or
    // event system named by mistake would break the match.
    EXPECT_EQ(log.Errors("StartInit: the start scene lacks a graphic raycaster on its canvas:"), 1u);
}

}  // namespace
