/*
 * Checks how a log call finds the source line it names: first a file-name filter alone, then a
 * walk over hand-made stack frames that takes this filter as a function pointer, then lookups on
 * the real stack. The filter's verdicts in the first table explain which frames the second one
 * expects to be passed over. The application root is shared state that the frame test sets and
 * clears.
 */
#include <gtest/gtest.h>

#include "core/log/LOG.h"
#include "engine/files/AppFolders.h"

using BF::LOG;

TEST(LogCaller, IsNoRecordAssetSkipsPoolsFactoriesAndFrameworkFiles) {
    struct Case {
        const char* file;
        // True means a frame of this file may be named as the caller, despite the function's name.
        // Case is ignored for the pool names but not for Log and Tools: a/Log.cs is skipped,
        // a/log.cs is kept.
        bool counts;
    } cases[] = {
        {"Assets/Scripts/Hero.cs", true},
        {"Assets/Scripts/Item_Pool.cs", false},
        {"Assets/Scripts/ITEM_POOL.cs", false},
        {"Assets\\Scripts\\Role_vo.cs", false},
        {"a/BuffRefCount.cpp", false},
        {"a/Panel_Create.cs", false},
        {"a/WidgetFactory.cs", false},
        {"a/Log.cs", false},
        {"a/log.cs", true},
        {"a/Logger.cpp", false},
        {"a/TimerMgrObj.cs", false},
        {"a/Tools.cs", false},
        {"a/tools.cs", true},
        {"a/EventAgentX.cs", true},
        {"Log", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LOG::IsNoRecordAsset(c.file), c.counts) << c.file;
}

TEST(LogCaller, GetStackTraceFindsTheInnermostCallerUnderTheDataFolder) {
    engine::AppFolders::SetRoot("/game");  // data folder /game/Assets
    using F = rt::StackFrame;
    struct Case {
        const char* name;
        std::vector<F> frames;  // innermost first
        std::string file;
        int line;
    } cases[] = {
        {"innermost data frame",
         {{0, "", "/game/Assets/S/Hero.cs", 12},
          {0, "", "/game/Assets/S/Battle.cs", 40},
          {0, "", "", 0},
          {0, "", "/src/main.cpp", 5}},
         "Assets/S/Hero.cs",
         12},
        {"filtered frame skipped",
         {{0, "", "/game/Assets/S/Item_Pool.cs", 3},
          {0, "", "/game/Assets/S/Shop.cs", 7},
          {0, "", "/src/main.cpp", 5}},
         "Assets/S/Shop.cs",
         7},
        {"no data frame: outermost file",
         {{0, "", "/src/a.cpp", 1}, {0, "", "/src/b.cpp", 2}, {0, "", "", 0}},
         "/src/b.cpp",
         2},
        {"backslashes",
         {{0, "", "\\game\\Assets\\S\\Log.cs", 8}, {0, "", "\\game\\Assets\\S\\log.cs", 9}},
         "Assets/S/log.cs",
         9},
        {"outermost taken unfiltered", {{0, "", "/game/Assets/S/X_VO.cs", 4}}, "Assets/S/X_VO.cs", 4},
        {"no files", {{0, "f", "", 0}}, "", 0},
    };
    for (const Case& c : cases) {
        // Stale values show that both outputs are overwritten even when no frame has a file, where
        // an empty name and 0 are due.
        std::string file = "stale";
        int line = -1;
        LOG::GetStackTrace(rt::StackTrace(c.frames), file, line, &LOG::IsNoRecordAsset);
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
    engine::AppFolders::SetRoot("");
}

TEST(LogCaller, GetStackTraceAssetNamesTheCallingLine) {
    const std::string where = LOG::GetStackTraceAsset();
    // The call must stay on the line directly above, since __LINE__ - 1 names it.
    const std::string expected = "LogCallerTest.cpp:" + std::to_string(__LINE__ - 1);
    // With a shorter result the unsigned subtraction below would wrap and substr would throw.
    ASSERT_GE(where.size(), expected.size());
    EXPECT_EQ(where.substr(where.size() - expected.size()), expected) << where;
    EXPECT_NE(LOG::GetStackTrace().find("LogCallerTest.cpp"), std::string::npos);
}
