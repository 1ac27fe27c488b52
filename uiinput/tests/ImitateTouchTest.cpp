// Simulated touches from the mouse, the frozen finger, its marker and the pinch step.
#include <gtest/gtest.h>

#include <memory>

#include "UiEventFixture.h"
#include "engine/gui/GUI.h"
#include "engine/render/Raster.h"
#include "engine/render/Texture.h"
#include "uiinput/ImitateTouch.h"
#include "uiinput/InputModule.h"

namespace uievents {
namespace {

using BF::ImitateTouch;

// Scripted mouse, key and touch input is fed to a simulation of touches, and the touches, marker,
// pinch step and input component that come out are checked. The constructor installs the
// simulation behind the static facade and keeps a raw pointer to it, so a test can update it by
// hand and still read through the facade. The usual path is input, then Tick(), then an
// expectation. Input state carries over between the steps of a test, so their order matters.
class ImitateTouchTest : public UiEventTest {
protected:
    ImitateTouchTest() {
        auto s = std::make_shared<ImitateTouch::Simulation>();
        // The pointer is taken before the move, since s is null afterwards.
        sim = s.get();
        ImitateTouch::SetInput(std::move(s));
    }
    ~ImitateTouchTest() override { ImitateTouch::SetInput(std::make_shared<ImitateTouch::Mobile>()); }
    // One frame: the input, the simulation's update, the GUI pass.
    void Tick() {
        // Update() follows Frame(), so what it changes is first drawn by the next Frame(); the
        // marker test adds one after its Tick() for that reason.
        Frame();
        sim->Update();
    }
    ImitateTouch::Simulation* sim;
};

// The rows are steps of one sequence: keys and buttons stay down until a later row lets them go.
TEST_F(ImitateTouchTest, TouchesFollowTheButtonsAndTheFrozenFinger) {
    struct Row {
        const char* what;
        std::function<void()> input;
        int count;
        int id0, id1;  // finger ids of touches 0 and 1
        // Began is expected just for the last press; with alt held, touch 0 is the frozen finger,
        // which reports Moved even as the button goes down.
        TouchPhase phase0;
    } rows[] = {
        {"nothing held", [] { InputSource::MouseMove({10, 10}); }, 0, 0, 0, TouchPhase::Moved},
        {"control freezes (10, 10)", [] { InputSource::KeyDown(KeyCode::LeftControl); }, 0, 0, 0, TouchPhase::Moved},
        {"alt: the frozen finger", [] { InputSource::KeyDown(KeyCode::LeftAlt); }, 1, 0, 0, TouchPhase::Moved},
        {"press: frozen + live", [] { InputSource::MouseButton(0, true), InputSource::MouseMove({30, 10}); }, 2, 0, 0,
         TouchPhase::Moved},
        {"release", [] { InputSource::MouseButton(0, false); }, 1, 0, 0, TouchPhase::Moved},
        {"alt up", [] { InputSource::KeyUp(KeyCode::LeftAlt); }, 0, 0, 0, TouchPhase::Moved},
        {"press without alt", [] { InputSource::MouseButton(0, true); }, 1, 0, 0, TouchPhase::Began},
    };
    for (auto& r : rows) {
        r.input();
        Tick();
        EXPECT_EQ(ImitateTouch::touchCount(), r.count) << r.what;
        EXPECT_EQ(ImitateTouch::GetTouch(0).fingerId, r.id0) << r.what;
        EXPECT_EQ(ImitateTouch::GetTouch(1).fingerId, r.id1) << r.what << ": touch 1 is button 0 again";
        EXPECT_EQ(ImitateTouch::GetTouch(0).phase, r.phase0) << r.what;
    }
}

// The second control press comes with alt held and the mouse at (40, 40), yet the point frozen at
// (10, 12) has to stay.
TEST_F(ImitateTouchTest, ControlUnderAltKeepsTheFrozenTouch) {
    InputSource::MouseMove({10, 12});
    InputSource::KeyDown(KeyCode::LeftControl);
    Tick();
    InputSource::KeyUp(KeyCode::LeftControl);
    InputSource::KeyDown(KeyCode::LeftAlt);
    Tick();
    InputSource::MouseMove({40, 40});
    InputSource::KeyDown(KeyCode::LeftControl);
    Tick();
    EXPECT_EQ(sim->imitateTouch.position.x, 10.0f);
    EXPECT_EQ(ImitateTouch::GetTouch(0).position.y, 12.0f);
}

TEST_F(ImitateTouchTest, TheMarkerDrawsOnlyWithTwoTouches) {
    InputSource::MouseMove({10, 12});
    InputSource::KeyDown(KeyCode::LeftControl);
    Tick();
    ASSERT_TRUE(sim->gui);
    EXPECT_EQ(sim->gui->name(), "gui");
    Frame();
    EXPECT_TRUE(GUI::draws().empty()) << "no touch";
    InputSource::KeyDown(KeyCode::LeftAlt);
    Tick();
    Frame();
    EXPECT_TRUE(GUI::draws().empty()) << "one touch";
    InputSource::MouseButton(0, true);
    Tick();
    Frame();
    ASSERT_EQ(GUI::draws().size(), 1u);
    const GuiDraw& d = GUI::draws()[0];
    // GUI rows count from the top of the 64-high screen and mouse rows from the bottom: y is 64 -
    // 12 + 1 = 53. Rows 53 and 54 from the top are rows 10 and 9 from the bottom, the ones read
    // below.
    EXPECT_EQ(d.position, Rect(9, 64 - 12 + 1, 2, 2));
    EXPECT_EQ(d.texture.get(), Texture2D::blackTexture());
    // And it is on the presented frame that a screenshot reads: an opaque
    // black 2 x 2 box at screen pixels 9..10 (rows counted from the bottom).
    const auto alpha = [](int x, int y) {
        // Four bytes a pixel with alpha last, hence the + 3.
        const auto& f = Raster::LastScreenFrame();
        return f.color[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + 3];
    };
    EXPECT_EQ(alpha(9, 9), 255);
    EXPECT_EQ(alpha(10, 10), 255);
    EXPECT_EQ(alpha(11, 11), 0);
    EXPECT_EQ(alpha(8, 9), 0);
    InputSource::MouseButton(2, true);
    Tick();
    Frame();
    EXPECT_TRUE(GUI::draws().empty()) << "three touches";
}

TEST_F(ImitateTouchTest, PinchStepIsZeroAtFirstAndWhenTheSecondFingerLands) {
    ImitateTouch::Scale scale;
    InputSource::MouseMove({10, 10});
    InputSource::KeyDown(KeyCode::LeftControl);
    Tick();
    InputSource::KeyDown(KeyCode::LeftAlt);
    Tick();
    EXPECT_EQ(ImitateTouch::TouchScale(&scale), 0.0f) << "the first call";
    InputSource::MouseMove({30, 10});
    InputSource::MouseButton(0, true);
    Tick();
    EXPECT_EQ(ImitateTouch::TouchScale(&scale), 0.0f) << "touch 1 began";
    InputSource::MouseMove({40, 10});
    Tick();
    // The distance from the frozen (10, 10) went from 20 to 30, so the step is 10; the move to x
    // 35 makes it 25 and the step -5. The call that returned 0 as touch 1 landed still counts as
    // the start of the measuring.
    EXPECT_FLOAT_EQ(ImitateTouch::TouchScale(&scale), 10.0f);
    InputSource::MouseMove({35, 10});
    Tick();
    EXPECT_FLOAT_EQ(ImitateTouch::TouchScale(&scale), -5.0f);
    EXPECT_EQ(ImitateTouch::TouchScale(nullptr), 0.0f);
    EXPECT_EQ(Errors("TouchScale"), 1u);
}

TEST_F(ImitateTouchTest, TheInputModuleReadsThroughTheFacade) {
    // Phone profile: touch 0 also drives mouse button 0.
    InputSource::PhoneProfile(true);
    Touch t;
    t.fingerId = 0;
    t.position = {20, 21};
    t.phase = TouchPhase::Began;
    InputSource::SetTouches({t});
    InputSource::TypeText("ab");
    Frame();
    auto* in = SceneObject::Create("in")->AddComponent<BF::InputModule>();
    EXPECT_TRUE(in->GetMouseButtonDown(0));
    EXPECT_EQ(in->mousePosition().x, 20.0f);
    EXPECT_EQ(in->touchCount(), 1);
    EXPECT_TRUE(in->touchSupported());
    EXPECT_EQ(BF::InputSystem::inputString(), "ab");
    Frame();
    // No new touch is set, so the held one keeps the button down while the press edge and the
    // typed text last a single frame.
    EXPECT_FALSE(in->GetMouseButtonDown(0));
    EXPECT_TRUE(in->GetMouseButton(0));
    EXPECT_EQ(BF::InputSystem::inputString(), "");
}

}  // namespace
}  // namespace uievents
