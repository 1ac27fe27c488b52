/*
 * Checks that choosing a root moves the data, cache and asset paths below it, that a slash at the
 * root's end changes nothing, and that an empty root brings the starting one back.
 */
#include <gtest/gtest.h>

#include "engine/files/AppFolders.h"

using engine::AppFolders;

TEST(AppFolders, FoldersLieUnderTheChosenRoot) {
    const std::string before = AppFolders::root();
    EXPECT_NE(before.find("appdata"), std::string::npos) << before;

    for (const char* root : {"/tmp/game", "/tmp/game/"}) {
        AppFolders::SetRoot(root);
        EXPECT_EQ(AppFolders::root(), "/tmp/game");
        EXPECT_EQ(AppFolders::persistentDataPath(), "/tmp/game/persistent");
        EXPECT_EQ(AppFolders::temporaryCachePath(), "/tmp/game/cache/");
        EXPECT_EQ(AppFolders::dataPath(), "/tmp/game/Assets");
    }
    AppFolders::SetRoot("");
    EXPECT_EQ(AppFolders::root(), before);
}
