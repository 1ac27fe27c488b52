/*
 * Checks text and level of what Log passes on: text without arguments stays as written, numbered
 * placeholders are filled, and "{5}" with a single argument is logged unchanged instead of
 * throwing.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "core/Log.h"

TEST(LogFacade, ForwardsShapesAndNeverThrows) {
    testsupport::LogCapture cap;
    Log::Error("{a}");
    Log::Error("x={0} y={1}", 1, "two");
    Log::Warning("{0}{1}{2}", 1, 2, 3);
    Log::Error("{5}", 1);  // malformed for its arguments: logged as it stands
    auto e = cap.entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].text, "{a}");
    EXPECT_EQ(e[0].level, engine::LogType::Error);
    EXPECT_EQ(e[1].text, "x=1 y=two");
    EXPECT_EQ(e[2].text, "123");
    EXPECT_EQ(e[2].level, engine::LogType::Warning);
    EXPECT_EQ(e[3].text, "{5}");
}
