// The scripted player: its parser, and its steps played on small canvases
// through the engine's input and the event system's own dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/textinput/tests/InputFieldFixture.h"
#include "grids/diamond/DiamondGrids.h"
#include "launcher/PlayerScript.h"
#include "uiinput/InputFieldEx.h"

namespace {

using launcher::ParseScript;
using launcher::ScriptPlayer;
using launcher::ScriptStep;
using Kind = ScriptStep::Kind;
using engine::EventModifiers;
using engine::KeyCode;

// Parses one line at a time and compares the step's fields with the row. Fields that a command
// does not use are expected at their defaults, such as no name and 0 seconds for a key step.
TEST(PlayerScriptParse, GoodLines) {
    struct Case {
        const char* line;
        Kind kind;
        const char* name;
        double seconds;
        KeyCode key = KeyCode::None;
        EventModifiers modifiers = EventModifiers::None;
    };
    // A click without a time gets the same 10 seconds as a wait. A sleep may be 0, although a wait
    // of 0 is refused in the error table. The row ending in a carriage return covers scripts with
    // CRLF line ends: the character must not become part of the name.
    const Case cases[] = {
        {"wait LoginButton", Kind::Wait, "LoginButton", 10},
        {"wait GeneralDialog/OkBtn 2.5", Kind::Wait, "GeneralDialog/OkBtn", 2.5},
        {"waitgone LoginPanel 30", Kind::WaitGone, "LoginPanel", 30},
        {"click 登录", Kind::Click, "登录", 10},
        {"sleep 0", Kind::Sleep, "", 0},
        {"sleep 0.25", Kind::Sleep, "", 0.25},
        {"key Return", Kind::Key, "", 0, KeyCode::Return},
        {"key Left", Kind::Key, "", 0, KeyCode::LeftArrow},
        {"key Ctrl+A", Kind::Key, "", 0, KeyCode::A, EventModifiers::Control},
        {"key Ctrl+Shift+End", Kind::Key, "", 0, KeyCode::End,
         EventModifiers::Control | EventModifiers::Shift},
        {"wait Panel\r", Kind::Wait, "Panel", 10},
        {"waitfile /tmp/server.ready", Kind::WaitFile, "/tmp/server.ready", 10},
        {"waitfile ready 30", Kind::WaitFile, "ready", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The comment, the empty line and the line of three spaces are skipped but still counted,
        // which puts the tested line at number 4.
        const auto parsed = ParseScript(std::string("# a comment\n\n   \n") + c.line + "\n");
        ASSERT_FALSE(parsed.error) << parsed.error->reason;
        ASSERT_EQ(parsed.steps.size(), 1u);
        const ScriptStep& s = parsed.steps[0];
        EXPECT_EQ(s.line, 4);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.seconds, c.seconds);
        EXPECT_EQ(s.key, c.key);
        EXPECT_EQ(s.modifiers, c.modifiers);
    }
    // A typed text keeps every space after "type " and never shows in the step's description.
    const auto scene = ParseScript("tapcell Town/Map -1 7\ndrag 10 20.5 300 40 0.5\nzoom 0.5");
    ASSERT_FALSE(scene.error) << scene.error->reason;
    ASSERT_EQ(scene.steps.size(), 3u);
    EXPECT_EQ(scene.steps[0].kind, Kind::TapCell);
    EXPECT_EQ(scene.steps[0].name, "Town/Map");
    EXPECT_EQ(scene.steps[0].cell, (engine::Vector2Int{-1, 7}));  // refused when played, with its line
    EXPECT_EQ(scene.steps[0].Describe(), "tapcell Town/Map -1 7");
    EXPECT_EQ(scene.steps[1].kind, Kind::Drag);
    // 20.5 is exact as a float, so the points can be compared with equality.
    EXPECT_EQ(scene.steps[1].from, (engine::Vector2{10, 20.5f}));
    EXPECT_EQ(scene.steps[1].to, (engine::Vector2{300, 40}));
    EXPECT_EQ(scene.steps[1].seconds, 0.5);
    EXPECT_EQ(scene.steps[1].Describe(), "drag 10 20.5 300 40 0.5");
    EXPECT_EQ(scene.steps[2].kind, Kind::Zoom);
    EXPECT_EQ(scene.steps[2].factor, 0.5);
    const auto wheel = ParseScript("scroll Chat/List -250.5");
    ASSERT_FALSE(wheel.error) << wheel.error->reason;
    EXPECT_EQ(wheel.steps[0].kind, Kind::Scroll);
    EXPECT_EQ(wheel.steps[0].name, "Chat/List");
    EXPECT_EQ(wheel.steps[0].amount, -250.5f);
    EXPECT_EQ(wheel.steps[0].Describe(), "scroll Chat/List -250.5");
    const auto typed = ParseScript("type  two  spaces ");
    ASSERT_FALSE(typed.error);
    // Two spaces follow the command word: the first separates it from the text, the second is the
    // text's first character. The trailing space is kept too.
    EXPECT_EQ(typed.steps[0].text, " two  spaces ");
    EXPECT_EQ(typed.steps[0].Describe(), "type (hidden)");
}

// Checks that a faulty line is reported with its own number and a fitting reason. Each row's
// reason is a fragment to look for, so the messages can say more than the table does.
TEST(PlayerScriptParse, ErrorsNameTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* reason;  // a part of it
    };
    // The first row has a good line before the faulty one, and the typed tab comes after two blank
    // lines, so the expected numbers 2 and 3 show that lines are counted from the start of the
    // script. In the UTF-8 row the first byte opens a two-byte sequence, but the second is not a
    // continuation byte. The 1e9 row shows that a time has an upper limit as well.
    const Case cases[] = {
        {"wait A\nwiat B", 2, "unknown command"},
        {"wait", 1, "takes NAME"},
        {"wait A 1 2", 1, "takes NAME"},
        {"wait  A", 1, "empty word"},
        {"click A ", 1, "empty word"},
        {"click A 3", 1, "takes one NAME"},
        {"wait A 0", 1, "SECONDS"},
        {"wait A -1", 1, "SECONDS"},
        {"wait A nan", 1, "SECONDS"},
        {"wait A 1e9", 1, "SECONDS"},
        {"sleep 2x", 1, "SECONDS"},
        {"sleep", 1, "sleep takes"},
        {"waitfile", 1, "waitfile takes"},
        {"waitfile a 0", 1, "SECONDS"},
        {"wait /A", 1, "empty path part"},
        {"wait A//B", 1, "empty path part"},
        {"type", 1, "type needs"},
        {"type ", 1, "type needs"},
        {"\n\ntype a\tb", 3, "control character"},
        {"key", 1, "key takes"},
        {"key F13", 1, "unknown key"},
        {"key Alt+A", 1, "unknown modifier"},
        {"key Ctrl+Ctrl+A", 1, "twice"},
        {"key Ctrl+", 1, "unknown key"},
        {"wait \xC3\x28", 1, "UTF-8"},
        {"wait A\x01", 1, "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto parsed = ParseScript(c.script);
        ASSERT_TRUE(parsed.error);
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_NE(parsed.error->reason.find(c.reason), std::string::npos) << parsed.error->reason;
        // The script "wait A" followed by a bad line would have one good step, yet none may be
        // returned: a script with an error is not played in part.
        EXPECT_TRUE(parsed.steps.empty());
    }
    // Several rows lie just past a limit: 17 for a factor of at most 16, and 100001 for a wheel
    // amount of at most 100000. The coordinate 4e7 is finite but still refused, so coordinates
    // have a range too.
    const Case scene[] = {
        {"tapcell Map 1", 1, "tapcell takes NAME X Y"},
        {"tapcell Map 1 2 3", 1, "tapcell takes NAME X Y"},
        {"tapcell Map 1.5 2", 1, "whole numbers"},
        {"tapcell /Map 1 2", 1, "empty path part"},
        {"drag 1 2 3 4", 1, "drag takes"},
        {"drag 1 2 3 nan 1", 1, "finite numbers"},
        {"drag 1 2 3 4e7 1", 1, "finite numbers"},
        {"drag 1 2 3 4 -1", 1, "SECONDS"},
        {"zoom", 1, "zoom takes"},
        {"zoom 0", 1, "FACTOR"},
        {"zoom 17", 1, "FACTOR"},
        {"zoom inf", 1, "FACTOR"},
        {"scroll List", 1, "scroll takes NAME AMOUNT"},
        {"scroll List 1 2", 1, "scroll takes NAME AMOUNT"},
        {"scroll List 0", 1, "AMOUNT"},
        {"scroll List nan", 1, "AMOUNT"},
        {"scroll List 100001", 1, "AMOUNT"},
        {"scroll List/ 5", 1, "empty path part"},
    };
    for (const Case& c : scene) {
        SCOPED_TRACE(c.script);
        const auto parsed = ParseScript(c.script);
        ASSERT_TRUE(parsed.error);
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_NE(parsed.error->reason.find(c.reason), std::string::npos) << parsed.error->reason;
    }
    // A mistyped command word is not quoted: it may be a secret run into it.
    const auto leaked = ParseScript("typehunter2");
    ASSERT_TRUE(leaked.error);
    EXPECT_EQ(leaked.error->reason.find("hunter2"), std::string::npos);
}

// A 200 x 64 overlay canvas (the field fixture's) beside a camera canvas.
class PlayerTest : public uitest::FieldTest {
protected:
    // Makes a 20 x 20 button that counts its clicks. The listener holds a reference to `clicks`,
    // so the caller's counter must live for as long as the button can be clicked.
    engine::Button* MakeButton(const std::string& name, engine::Vector2 pos, engine::Component* parent,
                               int& clicks) {
        auto* b = Control<engine::Button>(name, pos, {20, 20}, parent);
        b->onClick.AddListener([&clicks] { ++clicks; });
        return b;
    }
    // Makes a canvas drawn through its own camera, with the canvas plane 5 units from it. The
    // raycaster is needed for the event system to find controls on this canvas.
    engine::Canvas* MakeCameraCanvas() {
        auto* camGo = engine::SceneObject::Create("Camera");
        camGo->transform()->position(engine::Vector3(0, 0, -10));
        auto* cam = camGo->AddComponent<engine::Camera>();
        engine::Canvas* c = MakeCanvas("CameraCanvas", engine::RenderMode::ScreenSpaceCamera);
        c->worldCamera(cam);
        c->planeDistance(5);
        c->sceneObject()->AddComponent<engine::GraphicRaycaster>();
        return c;
    }
    // Plays the script to its end (or 300 frames), one frame after each step.
    ScriptPlayer::State Play(const std::string& text, std::string* failure = nullptr) {
        auto parsed = ParseScript(text);
        EXPECT_FALSE(parsed.error);
        ScriptPlayer p(std::move(parsed.steps), [this](const std::string& line) { printed.push_back(line); });
        // The player's Step queues input, then the fixture's Step runs the frame that consumes it.
        // onFrame runs between the two, so a change it makes is first seen by the player on its
        // next step. The call that finishes or fails the script is followed by no frame. A script
        // still going after 300 frames returns Running, which fails the callers that expect Done
        // or Failed.
        for (int i = 0; i < 300 && p.Step() == ScriptPlayer::State::Running; ++i) {
            if (onFrame) onFrame(i);
            Step();
        }
        if (failure) *failure = p.failure();
        return p.state();
    }

    // Collects over all Play calls of a test and is not cleared between them.
    std::vector<std::string> printed;
    // Stays set for later Play calls in the same test, and its frame number starts from 0 again in
    // each.
    std::function<void(int)> onFrame;
};

TEST_F(PlayerTest, ClicksReachButtonsOnOverlayAndCameraCanvasesThroughDispatch) {
    int okClicks = 0, decoyClicks = 0, camClicks = 0;
    // A copy of a template: the template's name finds it.
    auto* dialog = Child(canvas, "GeneralDialog(Clone)", {200, 64});
    MakeButton("OkBtn", {-60, 0}, dialog, okClicks);
    // The same name elsewhere: the path picks the dialog's button, the bare name the first visible one.
    auto* other = Child(canvas, "Other", {200, 64});
    // Centred 40 pixels from the dialog's button and 20 wide, so the two do not overlap and a
    // click on one centre cannot land on the other.
    MakeButton("OkBtn", {-20, 0}, other, decoyClicks);
    engine::Canvas* camCanvas = MakeCameraCanvas();
    MakeButton("CamBtn", {60, 10}, camCanvas, camClicks);
    Step();

    ASSERT_EQ(Play("click GeneralDialog/OkBtn\nclick CamBtn\nclick Other/OkBtn\n"),
              ScriptPlayer::State::Done);
    // Exactly one click each: a press and its release must not be delivered twice, nor reach a
    // button of the same name under another parent.
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(camClicks, 1);
    EXPECT_EQ(decoyClicks, 1);
    const std::vector<std::string> expected = {"player: line 1 click GeneralDialog/OkBtn",
                                               "player: line 2 click CamBtn",
                                               "player: line 3 click Other/OkBtn"};
    EXPECT_EQ(printed, expected);

    // The centre of a camera-canvas button comes through its camera: the
    // canvas fills the screen, so it sits where an overlay would put it.
    const auto cam = launcher::FindVisible("CamBtn");
    ASSERT_TRUE(cam);
    // The screen is 200 x 64, so its centre is (100, 32), and the button's offset of (60, 10) puts
    // it at (160, 42).
    EXPECT_NEAR(cam->centre.x, 100 + 60, 0.1f);
    EXPECT_NEAR(cam->centre.y, 32 + 10, 0.1f);
}

// Hides an object in one way per row and expects FindVisible to lose it. Box is on the overlay
// canvas and Far on the camera canvas, at the same size and offset, so both are expected at (100 +
// 10, 32 + 5) = (110, 37).
TEST_F(PlayerTest, VisibilityTable) {
    engine::RectTransform* box = Child(canvas, "Box", {40, 20}, {10, 5});
    engine::Canvas* camCanvas = MakeCameraCanvas();
    engine::RectTransform* far = Child(camCanvas, "Far", {40, 20}, {10, 5});
    struct Case {
        const char* what;
        const char* name;
        std::function<void()> hide, show;
    };
    // The group is on the canvas and not on Box itself, so its row tests an alpha inherited from
    // above.
    auto* group = canvas->sceneObject()->AddComponent<engine::CanvasGroup>();
    // Each row's `show` must undo its `hide` completely, because the next row starts by requiring
    // its object to be visible. In the off-screen row the centre goes to x = 100 + 150 = 250, past
    // the right edge at 200.
    const Case cases[] = {
        {"inactive", "Box", [&] { box->sceneObject()->SetActive(false); },
         [&] { box->sceneObject()->SetActive(true); }},
        {"canvas disabled", "Box", [&] { canvas->enabled(false); }, [&] { canvas->enabled(true); }},
        {"group alpha 0", "Box", [&] { group->alpha(0); }, [&] { group->alpha(1); }},
        {"off screen", "Box", [&] { box->anchoredPosition = engine::Vector2(150, 0); },
         [&] { box->anchoredPosition = engine::Vector2(10, 5); }},
        {"past the far plane", "Far", [&] { far->localPosition(engine::Vector3(10, 5, 1e6f)); },
         [&] { far->localPosition(engine::Vector3(10, 5, 0)); }},
        {"camera disabled", "Far", [&] { camCanvas->worldCamera()->enabled(false); },
         [&] { camCanvas->worldCamera()->enabled(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A frame passes after each change, so the lookup sees settled transforms and canvases.
        Step();
        const auto seen = launcher::FindVisible(c.name);
        ASSERT_TRUE(seen);
        EXPECT_NEAR(seen->centre.x, 110, 0.1f);
        EXPECT_NEAR(seen->centre.y, 37, 0.1f);
        c.hide();
        Step();
        EXPECT_FALSE(launcher::FindVisible(c.name));
        c.show();
    }
}

TEST_F(PlayerTest, WaitsForAnObjectShownLaterAndGoneAgainThenTimesOut) {
    engine::RectTransform* later = Child(canvas, "Later", {20, 20});
    later->sceneObject()->SetActive(false);
    // The object appears at frame 5 and goes at frame 12, which leaves the first wait time to
    // succeed before the second step needs it gone.
    onFrame = [&](int frame) {
        if (frame == 5) later->sceneObject()->SetActive(true);
        if (frame == 12) later->sceneObject()->SetActive(false);
    };
    std::string failure;
    // Frames are 0.1 s apart: the last wait gives up after about ten of them.
    EXPECT_EQ(Play("wait Later 5\nwaitgone Later 5\n\nwait Never 1\nclick Later\n", &failure),
              ScriptPlayer::State::Failed);
    EXPECT_EQ(failure, "player line 4: \"Never\" not visible after 1 s");
    EXPECT_EQ(printed.size(), 3u);  // the click never started

    // The hook is still set and counts from 0 again, so it would show the object at frame 5. The
    // wait of 0.5 s, five frames of 0.1 s, has to give up before it can see that. An object that
    // never existed counts as gone, so the first line does not hold the script up.
    EXPECT_EQ(Play("waitgone Missing\nwait Later 0.5", &failure), ScriptPlayer::State::Failed);
    EXPECT_EQ(failure, "player line 2: \"Later\" not visible after 0.5 s");
}

TEST_F(PlayerTest, WaitFileWaitsForAFileMadeLaterThenTimesOut) {
    // The process id in the name keeps test runs at the same time from seeing each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("player-waitfile-" + std::to_string(::getpid()));
    // A file left by an earlier run would satisfy the wait at once, and nothing would be tested.
    std::filesystem::remove(file);
    onFrame = [&](int frame) {
        // The temporary stream is closed at the end of the statement, so the file is there,
        // written, before the player's next step.
        if (frame == 3) std::ofstream(file) << "up";
    };
    std::string failure;
    EXPECT_EQ(Play("waitfile " + file.string() + " 5\nwaitfile " + file.string() + "-none 0.5", &failure),
              ScriptPlayer::State::Failed);
    EXPECT_EQ(failure, "player line 2: the file " + file.string() + "-none does not exist after 0.5 s");
    // A step is announced as it starts, so the one that times out is printed as well.
    EXPECT_EQ(printed.size(), 2u);
    std::filesystem::remove(file);
}

TEST_F(PlayerTest, TypeFillsTheFocusedFieldAndCtrlAThenTypeReplacesIt) {
    engine::InputField* f = MakeField();
    Step();
    // The click gives the field focus and the first text goes in. Ctrl+A selects it all, so "bye"
    // replaces it; Home moves the caret to the front, and the 2 lands there: "2bye". Return ends
    // the edit and takes the focus away.
    ASSERT_EQ(Play("click Field\ntype hello there\nkey Ctrl+A\ntype bye\nkey Home\ntype 2\nkey Return\n"),
              ScriptPlayer::State::Done);
    EXPECT_EQ(f->text(), "2bye");
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), "2bye");
    EXPECT_FALSE(f->isFocused());
    // Without a focused field a type step fails.
    std::string failure;
    // Relies on the Return above having released the focus. A type step does not wait for a field;
    // it fails.
    EXPECT_EQ(Play("type more", &failure), ScriptPlayer::State::Failed);
    EXPECT_EQ(failure, "player line 1: no input field has focus");
}

TEST_F(PlayerTest, ScrollTurnsTheWheelOverTheNamedViewAndTypeFillsAnExtendedField) {
    // A view of 100 x 40 over a taller content, and a decoy view beside it
    // that must not move.
    auto* view = Control<engine::ScrollRect>("View", {-40, 0}, {100, 40});
    // View spans x from -90 to 10 and Decoy from 30 to 90, so the pointer over View's centre is
    // not over Decoy.
    auto* decoy = Control<engine::ScrollRect>("Decoy", {60, 0}, {60, 40});
    for (engine::ScrollRect* s : {view, decoy}) {
        s->content(Child(s, "Content", {100, 400}));
        s->horizontal(false);
        // With no limits on the movement and, below, no inertia, the content's offset is exactly
        // the sum of the scrolls, with no clamping, spring back or drift to allow for.
        s->movementType(engine::ScrollRect::MovementType::Unrestricted);
        s->inertia(false);
    }
    engine::RectTransform* fieldRt = Child(canvas, "ExField", {60, 20}, {60, 20});
    // The image gives the field a graphic that the click's raycast can hit.
    fieldRt->sceneObject()->AddComponent<engine::Image>();
    auto* field = fieldRt->sceneObject()->AddComponent<BF::InputFieldEx>();
    auto* label = Child(field, "Label", {60, 20})->sceneObject()->AddComponent<engine::Text>();
    label->SetFont(font);
    field->textComponent(label);
    Step();

    ASSERT_EQ(Play("scroll View 30\nscroll View -10\nclick ExField\ntype chat <b>line</b>\n"),
              ScriptPlayer::State::Done);
    // Wheel up shows what lies above: the content moved down by the net 20.
    EXPECT_FLOAT_EQ(view->content()->anchoredPosition().y, -20);
    EXPECT_FLOAT_EQ(decoy->content()->anchoredPosition().y, 0);
    // The extended field takes typing as the engine's does, without its markup characters.
    EXPECT_EQ(field->text(), "chat bline/b");
    EXPECT_EQ(printed[3], "player: line 4 type (hidden)");

    std::string failure;
    // The default wait of 10 s takes about 100 frames of 0.1 s, well inside Play's limit of 300.
    EXPECT_EQ(Play("scroll Nowhere 5", &failure), ScriptPlayer::State::Failed);
    EXPECT_EQ(failure, "player line 1: \"Nowhere\" not visible after 10 s");
}

TEST_F(PlayerTest, TypedSecretReachesTheFieldButNoLogNorReport) {
    const std::string secret = "pw-7Qx!s3cret";
    // Typed twice: the first time into the focused field, the second time after Return has ended
    // the edit, so that the failure message is also checked for the text.
    testsupport::LogCapture log;
    engine::InputField* f = MakeField();
    f->inputType(engine::InputField::InputType::Password);
    Step();
    std::string failure;
    ASSERT_EQ(Play("click Field\ntype " + secret + "\nkey Return\ntype " + secret + "\n", &failure),
              ScriptPlayer::State::Failed);
    // Without this check the searches below could pass simply because nothing had been typed.
    EXPECT_EQ(f->text(), secret);
    EXPECT_EQ(failure, "player line 4: no input field has focus");
    for (const std::string& line : printed) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(printed[1], "player: line 2 type (hidden)");
    EXPECT_FALSE(log.Contains(secret));
    for (const auto& r : reports) EXPECT_EQ(r.text.find(secret), std::string::npos) << r.text;
}

}  // namespace

namespace {

// What the engine's input held in one frame of a scene step.
struct Held {
    std::vector<engine::Touch> touches;
    bool button = false;
    engine::Vector2 mouse;
};

// Adds a way to look at the raw input of a script frame by frame, for steps whose effect is a
// sequence of touches and not a change in a control.
class PlayerSceneTest : public PlayerTest {
protected:
    // Plays a script, latching each frame; returns each frame's input.
    std::vector<Held> Record(const std::string& text, ScriptPlayer::State& end,
                             std::string* failure = nullptr) {
        auto parsed = ParseScript(text);
        EXPECT_FALSE(parsed.error);
        ScriptPlayer p(std::move(parsed.steps), [this](const std::string& line) { printed.push_back(line); });
        std::vector<Held> frames;
        for (int i = 0; i < 300 && p.Step() == ScriptPlayer::State::Running; ++i) {
            Step();
            const engine::Vector3 m = engine::Input::mousePosition();
            // Read after the frame has run, so entry i holds the input queued by the player's step
            // i. Unlike Play, this loop does not call onFrame.
            frames.push_back({engine::Input::touches(), engine::Input::GetMouseButton(0), {m.x, m.y}});
        }
        end = p.state();
        if (failure) *failure = p.failure();
        return frames;
    }
};

TEST_F(PlayerSceneTest, DragMovesTouchZeroAndTheMouseFromStartToEnd) {
    ScriptPlayer::State end{};
    const std::vector<Held> f = Record("drag 10 10 110 30 0.1", end);
    ASSERT_EQ(end, ScriptPlayer::State::Done);
    // A press, at least one move and a release need three frames.
    ASSERT_GE(f.size(), 3u);
    ASSERT_EQ(f.front().touches.size(), 1u);
    EXPECT_EQ(f.front().touches[0].phase, engine::TouchPhase::Began);
    EXPECT_EQ(f.front().touches[0].position, (engine::Vector2{10, 10}));
    EXPECT_TRUE(f.front().button);
    // Every move lies on the segment and x never goes back.
    float lastX = 10;
    size_t ended = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        if (f[i].touches.empty()) continue;
        const engine::Touch& t = f[i].touches[0];
        // The drag goes 100 across and 20 up, a slope of 0.2: at x = 60, y must be 10 + 50 * 0.2 =
        // 20.
        EXPECT_NEAR(t.position.y, 10 + (t.position.x - 10) * 0.2f, 1e-3f);
        EXPECT_GE(t.position.x, lastX);
        lastX = t.position.x;
        EXPECT_EQ(f[i].mouse, t.position);
        if (t.phase == engine::TouchPhase::Ended) ended = i;
    }
    ASSERT_GT(ended, 1u);
    EXPECT_EQ(f[ended].touches[0].position, (engine::Vector2{110, 30}));
    // In the frame where the touch is Ended, the mouse button already reads as up.
    EXPECT_FALSE(f[ended].button);
    EXPECT_EQ(f[ended - 1].touches[0].position, (engine::Vector2{110, 30}));  // the last move reached the end
    EXPECT_EQ(ended, f.size() - 1);  // done on the frame after the release
}

// On the 200 x 64 screen the fingers start 16 pixels apart, at x = 92 and 108, and with a factor
// of 2 they end 32 apart, at 84 and 116, centred on (100, 32).
TEST_F(PlayerSceneTest, ZoomSpreadsTwoFingersAboutTheCentreByTheFactor) {
    ScriptPlayer::State end{};
    const std::vector<Held> f = Record("zoom 2", end);
    ASSERT_EQ(end, ScriptPlayer::State::Done);
    ASSERT_EQ(f.front().touches.size(), 2u);
    const auto spread = [](const Held& h) { return h.touches[1].position.x - h.touches[0].position.x; };
    EXPECT_FLOAT_EQ(spread(f.front()), 64 * 0.25f);  // a quarter of the 64-pixel screen height
    EXPECT_FLOAT_EQ(f.front().touches[0].position.y, 32);
    EXPECT_FLOAT_EQ((f.front().touches[0].position.x + f.front().touches[1].position.x) * 0.5f, 100);
    // Finds the last frame that still has both fingers, since frames without touches may follow
    // the release.
    size_t last = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].touches.size() == 2) last = i;
    EXPECT_EQ(f[last].touches[0].phase, engine::TouchPhase::Ended);
    EXPECT_FLOAT_EQ(spread(f[last]), 64 * 0.5f);
    EXPECT_FALSE(f.back().button);  // a pinch leaves the mouse alone
}

TEST_F(PlayerSceneTest, TapCellPressesTheCellsScreenPointAndRefusesCellsOutsideTheGrid) {
    auto* camGo = engine::SceneObject::Create("Main Camera");
    // The player maps cells to the screen through the main camera, which this tag makes findable.
    camGo->tag("MainCamera");
    camGo->transform()->position({0, 0, -10});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(4);
    auto* grid = engine::SceneObject::Create("Map")->AddComponent<BF::DiamondSceneGrid>();
    grid->CheckGridData();
    // Four by three cells: x runs from 0 to 3 and y from 0 to 2. Cell (1, 2) is therefore in the
    // last row, and the refused cells (4, 0), (-1, 0) and (0, 3) each lie one step outside.
    grid->gridData->Reset(4, 3);
    // The middle of the cell, between its near and far corners: the point a
    // person taps, well inside the cell (a corner is shared by four cells).
    const engine::Vector3 mid = (grid->toWorldPos(1, 2, 0) + grid->toWorldPos(2, 3, 0)) * 0.5f;
    // Checks the expected point itself: it must map back to the cell it was computed from before
    // the player's touch is compared with it.
    ASSERT_EQ(grid->worldPositionToIndex(mid, 0), engine::Vector2Int(1, 2));
    const engine::Vector3 want = cam->WorldToScreenPoint(mid);

    ScriptPlayer::State end{};
    std::string why;
    const std::vector<Held> f = Record("tapcell Map 1 2", end, &why);
    ASSERT_EQ(end, ScriptPlayer::State::Done) << why;
    ASSERT_EQ(f[0].touches.size(), 1u);
    EXPECT_EQ(f[0].touches[0].phase, engine::TouchPhase::Began);
    EXPECT_NEAR(f[0].touches[0].position.x, want.x, 1e-3f);
    EXPECT_NEAR(f[0].touches[0].position.y, want.y, 1e-3f);
    EXPECT_TRUE(f[0].button);
    // The tap lasts two frames, down in the first and up in the second, with the mouse button
    // following the touch.
    EXPECT_EQ(f[1].touches[0].phase, engine::TouchPhase::Ended);
    EXPECT_FALSE(f[1].button);

    struct Case {
        const char* script;
        const char* reason;
    };
    const Case bad[] = {
        {"sleep 0\ntapcell Map 4 0", "player line 2: cell (4, 0) is outside the 4 x 3 grid on \"Map\""},
        {"tapcell Map -1 0", "player line 1: cell (-1, 0) is outside"},
        {"tapcell Map 0 3", "player line 1: cell (0, 3) is outside"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.script);
        std::string failure;
        const std::vector<Held> none = Record(c.script, end, &failure);
        EXPECT_EQ(end, ScriptPlayer::State::Failed);
        // rfind with position 0 matches only at the start, so the message must begin with the
        // reason and may go on after it.
        EXPECT_EQ(failure.rfind(c.reason, 0), 0u) << failure;
        // A refused cell must not press anywhere, not even for one frame.
        for (const Held& h : none) EXPECT_TRUE(h.touches.empty());
    }
}

}  // namespace
