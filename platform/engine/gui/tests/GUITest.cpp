// The immediate-mode GUI: buttons pressed by the scripted pointer, labels
// that wrap at their width, scroll views that clip and the text colour on
// the screen's pixels.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "engine/gui/GUI.h"
#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/system/Screen.h"

namespace engine {
namespace {

// Forwards OnGUI to a replaceable function, so a test can swap its GUI code between two steps of
// the same player; an empty function draws nothing.
class Drawer : public Behaviour {
public:
    std::function<void()> gui;

protected:
    void OnGUI() override {
        if (gui) gui();
    }
};

class GuiPass : public ::testing::Test {
protected:
    // The input state and the screen size are process-wide, so both are set before the drawer
    // exists. At 200 by 100, the coordinates in the tests are plain pixels.
    GuiPass() {
        Input::Reset();
        Screen::SetResolution(200, 100);
        Raster::pixelWork(true);
        drawer = SceneObject::Create("gui")->AddComponent<Drawer>();
    }
    // GUI::color is static and outlives the fixture. Without the return to white, a test that sets
    // red or green would colour the labels of later tests.
    ~GuiPass() override {
        Object::DestroyImmediate(drawer->sceneObject());
        GUI::color = Color::white();
        Input::Reset();
        Screen::Reset();
    }
    // Pointer at a GUI point (y from the top).
    void PointerAt(Vector2 gui) { InputSource::MouseMove({gui.x, float(Screen::height()) - gui.y}); }
    // The kept frame's pixel at a GUI point.
    std::array<uint8_t, 4> Pixel(int x, int y) const {
        const RasterSurface& f = Raster::LastScreenFrame();
        // Rows are stored from the bottom up, four bytes per pixel. In a frame 100 high, GUI row
        // 45 is stored row 54. Nothing checks the range, so x and y must lie inside the frame.
        const size_t at = (size_t(f.height - 1 - y) * size_t(f.width) + size_t(x)) * 4;
        return {f.color[at], f.color[at + 1], f.color[at + 2], f.color[at + 3]};
    }

    // Declared before the player, which is constructed from it; members are built in this order
    // and destroyed in reverse.
    ManualClock clock;
    Player player{clock};
    Drawer* drawer = nullptr;
};

TEST_F(GuiPass, AButtonAnswersTrueOnTheReleaseFrameOnly) {
    std::vector<bool> answers;
    drawer->gui = [&] { answers.push_back(GUI::Button({10, 10, 50, 20}, "Go")); };
    PointerAt({20, 15});
    player.Step();
    InputSource::MouseButton(0, true);
    player.Step();
    InputSource::MouseButton(0, false);
    player.Step();
    player.Step();
    // One answer per step: hovering, pressed, released, idle. Only the third is a click.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false}));
    // Pressed inside, released outside: no click; pressed outside, released inside: none either.
    answers.clear();
    // Four steps again: press inside, release outside, press outside, release inside. The pointer
    // moves in the same step as each release, so the release is judged at the new position.
    InputSource::MouseButton(0, true);
    player.Step();
    PointerAt({100, 80});
    InputSource::MouseButton(0, false);
    player.Step();
    InputSource::MouseButton(0, true);
    player.Step();
    PointerAt({20, 15});
    InputSource::MouseButton(0, false);
    player.Step();
    EXPECT_EQ(answers, (std::vector<bool>(4, false)));
}

TEST_F(GuiPass, LayoutLabelsWrapAtTheirWidthAndStack) {
    const std::string longText = "one two three four five six seven eight nine ten";
    drawer->gui = [&] {
        GUILayout::Label("short", 180);
        GUILayout::Label(longText, 60);
        GUILayout::Label("after", 180);
    };
    player.Step();
    const auto& d = GUI::draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].position.y, 0);
    const float oneLine = d[0].position.height;
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(d[1].position.height, 2 * oneLine) << "the long text wraps over several lines";
    // Each label starts exactly where the one above ends, with no gap between them.
    EXPECT_EQ(d[1].position.y, oneLine);
    EXPECT_EQ(d[2].position.y, oneLine + d[1].position.height);
}

TEST_F(GuiPass, AScrollViewMovesItsContentAndClipsIt) {
    drawer->gui = [&] {
        GUI::color = Color(1, 0, 0, 1);
        GUI::BeginScrollView({0, 40, 200, 30}, {0, 25});
        // The strips cover y 40 to 120 and the scroll of 25 moves them to 15 to 95, while the view
        // shows 40 to 70. Rows 35 and 75 therefore lie under moved strips, and only the clip keeps
        // them from turning white.
        for (int i = 0; i < 8; ++i) GUI::DrawTexture({0, 40.0f + 10 * i, 200, 10}, Texture2D::whiteTexture());
        GUI::EndScrollView();
    };
    player.Step();
    const auto& d = GUI::draws();
    // Strips wholly outside the view, such as the first at 15 to 25, still get an entry; clipping
    // happens when the list is drawn.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_TRUE(d[0].clipped);
    EXPECT_EQ(d[0].clip, Rect(0, 40, 200, 30));
    // White only inside the view's rectangle.
    EXPECT_EQ(Pixel(100, 45)[0], 255);
    // Green at full strength shows that the red GUI::color does not tint textures.
    EXPECT_EQ(Pixel(100, 69)[1], 255);
    EXPECT_NE(Pixel(100, 35)[1], 255);
    EXPECT_NE(Pixel(100, 75)[1], 255);

    // Layout content starts at the view's top moved up by the scroll.
    drawer->gui = [&] {
        // Nothing is laid out before the view, so its top is 0 and a scroll of 12 puts the label
        // at -12.
        GUILayout::BeginScrollView({0, 12});
        GUILayout::Label("a", 100);
        GUILayout::EndScrollView();
        GUI::EndScrollView();  // one end too many: ignored
    };
    player.Step();
    ASSERT_EQ(GUI::draws().size(), 1u);
    EXPECT_EQ(GUI::draws()[0].position.y, -12);
}

TEST_F(GuiPass, TheTextColourReachesThePixels) {
    drawer->gui = [&] {
        GUI::DrawTexture({0, 0, 200, 100}, Texture2D::blackTexture());  // no camera clears the screen
        GUI::color = Color(0, 1, 0, 1);
        GUI::Label({0, 0, 200, 100}, "MMMMMMMM");
    };
    player.Step();
    int green = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const auto p = Pixel(x, y);
            // Dimmer green pixels fall in neither count; any strong red or blue counts as a wrong
            // colour.
            if (p[1] > 200 && p[0] < 40 && p[2] < 40) ++green;
            if (p[0] > 100 || p[2] > 100) ++other;
        }
    EXPECT_GT(green, 20) << "the glyphs are drawn in the text colour";
    EXPECT_EQ(other, 0);
}

TEST_F(GuiPass, BadRectanglesDrawNothing) {
    drawer->gui = [&] {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(GUI::Button({nan, 0, 10, 10}, "x"));
        GUI::Label({0, 0, std::numeric_limits<float>::infinity(), 10}, "x");
        GUILayout::Label("x", -5);
    };
    player.Step();
    // Three calls leave a single entry, and its width must be 0, so neither the infinite width nor
    // the -5 reaches the list.
    ASSERT_EQ(GUI::draws().size(), 1u);
    EXPECT_EQ(GUI::draws()[0].position.width, 0);
}

}  // namespace
}  // namespace engine
