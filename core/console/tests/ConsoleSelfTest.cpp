// The on-screen console: lines and named values handed in from any thread,
// taken once a frame, drawn with the GUI pass and its buttons pressed with
// the pointer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "core/console/ConsoleSelf.h"
#include "engine/gui/GUI.h"
#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/system/Screen.h"

namespace {

using BF::ConsoleSelf;

class Console : public ::testing::Test {
protected:
    Console() {
        engine::Input::Reset();
        engine::Screen::SetResolution(640, 360);
        ConsoleSelf::ClearPending();
        ConsoleSelf::CreateInstance();
        console = ConsoleSelf::Instance();
        player.Step();  // the enabling frame: nothing is taken yet
    }
    ~Console() override {
        ConsoleSelf::ReleaseInstance();
        player.Step();
        ConsoleSelf::ClearPending();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Raster::pixelWork(true);
    }
    void Click(engine::Vector2 guiPoint) {
        const engine::Vector2 screen{guiPoint.x, float(engine::Screen::height()) - guiPoint.y};
        engine::InputSource::MouseMove(screen);
        player.Step();
        engine::InputSource::MouseButton(0, true);
        player.Step();
        engine::InputSource::MouseButton(0, false);
        player.Step();
    }

    testsupport::LogCapture log;
    engine::ManualClock clock;
    engine::Player player{clock};
    ConsoleSelf* console = nullptr;
};

TEST_F(Console, SeventyLinesInOneFrameShowTheLastSixty) {
    ASSERT_NE(console, nullptr);
    for (int i = 0; i < 70; ++i) ConsoleSelf::AddText("line {0}", i);
    EXPECT_TRUE(console->AllTextList.empty());
    player.Step();
    ASSERT_EQ(console->AllTextList.size(), 60u);
    EXPECT_EQ(console->AllTextList.front(), "line 10");
    EXPECT_EQ(console->AllTextList.back(), "line 69");
}

TEST_F(Console, PlaceholdersStayWithoutArgumentsAndTakeThemWith) {
    ConsoleSelf::AddText("a {0} b");
    ConsoleSelf::AddText("a {0} b", 5);
    console->addText("c {0}", "x");
    console->addText("d {1}", 1);  // a missing argument: logged, dropped
    player.Step();
    EXPECT_EQ(std::vector<std::string>(console->AllTextList.begin(), console->AllTextList.end()),
              (std::vector<std::string>{"a {0} b", "a 5 b", "c x"}));
    EXPECT_EQ(log.Errors("ConsoleSelf: the text \"d {1}\" cannot be composed"), 1u);
}

TEST_F(Console, RemoveAndAddOfOneNameInAFrameKeepTheLastWord) {
    ConsoleSelf::AddKeyText("hp", "{0}", 10);
    ConsoleSelf::AddKeyText("mp", "{0}", 3);
    player.Step();
    ASSERT_EQ(console->AllKeyToValue.size(), 2u);
    ConsoleSelf::RemoveKeyText("hp");
    ConsoleSelf::AddKeyText("hp", "{0}", 20);
    ConsoleSelf::AddKeyText("mp", "{0}", 4);
    ConsoleSelf::RemoveKeyText("mp");
    player.Step();
    EXPECT_EQ(console->AllKeyToValue, (std::map<std::string, std::string>{{"hp", "20"}}));
}

TEST_F(Console, NothingIsKeptBeforeTheInstanceExistsNorWhileDisabledDrawn) {
    ConsoleSelf::ReleaseInstance();
    player.Step();
    EXPECT_FALSE(ConsoleSelf::GetEnabled());
    ConsoleSelf::AddText("lost");
    ConsoleSelf::AddKeyText("k", "v");
    std::vector<std::string> lines;
    ConsoleSelf::GetText(lines);
    EXPECT_TRUE(lines.empty());
    ConsoleSelf::CreateInstance();
    console = ConsoleSelf::Instance();
    ConsoleSelf::SetEnabled(false);
    EXPECT_FALSE(ConsoleSelf::GetEnabled());
    player.Step();
    EXPECT_TRUE(engine::GUI::draws().empty());
    ConsoleSelf::SetEnabled(true);
    player.Step();
    EXPECT_FALSE(engine::GUI::draws().empty());
}

// s = 640 / 1280: the first button covers (400, 20, 60, 30) in the record and
// on the screen; pressing it shows the lines; "清除全部" empties both lists.
TEST_F(Console, ButtonsAtTheirScaledPlacesShowAndClear) {
    engine::Raster::pixelWork(true);
    ConsoleSelf::AddText("hello");
    ConsoleSelf::AddKeyText("k", "v");
    player.Step();
    const auto& draws = engine::GUI::draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].kind, engine::GuiDrawKind::Box);
    EXPECT_EQ(draws[0].position, engine::Rect(400, 20, 60, 30));
    EXPECT_EQ(draws[1].text, "显示内容");
    // On the screen: inside the button differs from the cleared screen, beside it not.
    // (x, y from the top) of the kept frame, bottom row first.
    const auto pixel = [](int x, int y) {
        const engine::RasterSurface& f = engine::Raster::LastScreenFrame();
        const size_t at = (size_t(f.height - 1 - y) * size_t(f.width) + size_t(x)) * 4;
        return std::array<uint8_t, 3>{f.color[at], f.color[at + 1], f.color[at + 2]};
    };
    ASSERT_EQ(engine::Raster::LastScreenFrame().width, 640);
    // Inside the button (clear of its label's middle) it differs from the
    // screen beside it; just past its edges the screen is as beside it.
    const auto beside = pixel(395, 22);
    EXPECT_NE(pixel(402, 22), beside);
    EXPECT_NE(pixel(458, 48), beside);
    EXPECT_EQ(pixel(461, 22), beside);
    EXPECT_EQ(pixel(402, 51), beside);

    Click({430, 35});
    EXPECT_TRUE(console->IsShow);
    bool labelled = false;
    for (const auto& d : engine::GUI::draws()) labelled = labelled || d.text == "hello";
    EXPECT_TRUE(labelled);
    Click({430, 70});  // "清除全部" at (400, 55, 60, 30)
    EXPECT_TRUE(console->AllTextList.empty());
    EXPECT_TRUE(console->AllKeyToValue.empty());
}

// Lines from 8 threads arrive whole and, per thread, in order (some of the
// oldest may be dropped while more than 60 wait).
TEST_F(Console, LinesFromEightThreadsArriveWholeAndInOrder) {
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ConsoleSelf::AddText("thread {0} line {1} end", t, i);
        });
    std::vector<std::string> taken;
    for (int round = 0; round < 2000; ++round) ConsoleSelf::GetText(taken);
    for (auto& th : threads) th.join();
    ConsoleSelf::GetText(taken);
    std::vector<int> last(kThreads, -1);
    for (const std::string& line : taken) {
        int t = -1, i = -1;
        char tail[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %3s", &t, &i, tail), 3) << line;
        ASSERT_STREQ(tail, "end") << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_GT(i, last[size_t(t)]) << line;
        last[size_t(t)] = i;
    }
    EXPECT_FALSE(taken.empty());
}

}  // namespace
