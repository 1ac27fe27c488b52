// Displays beside the screen: display 0 follows the screen, added displays
// keep their own sizes, bad sizes and indexes are refused or read as 0.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/system/Display.h"
#include "engine/system/Screen.h"

namespace {

using namespace engine;

// Resets the screen when a test's fixture is destroyed, so added displays and sizes do not reach
// the next test, even when an ASSERT ended this one early.
class DisplayTest : public enginetest::EngineTest {
protected:
    ~DisplayTest() override { Screen::Reset(); }
};

TEST_F(DisplayTest, ScreenAndAddedDisplays) {
    Screen::Reset();
    Screen::SetResolution(640, 360);
    EXPECT_EQ(Display::count(), 1);
    EXPECT_EQ(Display::renderingHeight(0), 360) << "display 0 is the screen";
    EXPECT_EQ(Display::Add(1920, 1080), 1);
    // Resizes the screen after the add, to show that display 0 follows it and display 1 does not.
    Screen::SetResolution(800, 600);
    EXPECT_EQ(Display::renderingWidth(0), 800);
    EXPECT_EQ(Display::renderingHeight(1), 1080) << "an added display keeps its size";
    Display::SetRenderingResolution(1, 1024, 768);
    EXPECT_EQ(Display::renderingWidth(1), 1024);
    EXPECT_EQ(Display::renderingHeight(1), 768);
    // With two displays the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int32_t index : {-1, 2, 1 << 30}) EXPECT_EQ(Display::renderingHeight(index), 0) << index;
    Screen::Reset();
    EXPECT_EQ(Display::count(), 1) << "a reset leaves only the screen";
}

TEST_F(DisplayTest, BadSizesAndIndexesAreRefused) {
    Screen::Reset();
    struct Row {
        int32_t w, h;
    } rows[] = {{0, 10}, {10, -1}, {-5, -5}};
    for (const Row& r : rows) EXPECT_EQ(Display::Add(r.w, r.h), -1) << r.w << " x " << r.h;
    // Each refused row reports once, three rows in all.
    EXPECT_EQ(Errors("not a display size"), 3u);
    Display::SetRenderingResolution(0, 10, 10);  // the screen is sized through Screen
    Display::SetRenderingResolution(3, 10, 10);
    EXPECT_EQ(Errors("no display"), 2u);
    while (Display::count() < Display::kMaxDisplays) ASSERT_GT(Display::Add(10, 10), 0);
    // The list is full now, so even a good size gives -1 and one report.
    EXPECT_EQ(Display::Add(10, 10), -1);
    EXPECT_EQ(Display::count(), Display::kMaxDisplays);
    EXPECT_EQ(Errors("at most"), 1u);
}

}  // namespace
