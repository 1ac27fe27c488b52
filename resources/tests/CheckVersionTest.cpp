/*
 * Drives the in-game update check from its call to one of its outcomes: the end callback, or a
 * dialog telling the player to restart. The fixture replaces the interface seams with counters and
 * a list of dialogs, and the tests pump frames until one of them moves. Seams, hook and package
 * kind are static state, so the fixture puts them back after each test. The last test covers the
 * choice of a program entry by channel.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "resources/assets/AssetManager.h"
#include "resources/update/CheckVersion.h"

using namespace updatetest;
using BF::CheckVersion;

namespace {

class InGameCheck : public FlowTest {
protected:
    InGameCheck() {
        auto& s = CheckVersion::seams();
        s.showWaiting = [this] {
            ++waiting;
            ++shown;
        };
        s.hideWaiting = [this] { --waiting; };
        s.showSingleBtn = [this](const std::string& title, const std::string& content, std::function<void()>) {
            dialogs.push_back(title + "|" + content);
        };
    }
    ~InGameCheck() override {
        // The lambdas capture this fixture while the seams are static, so they must be emptied
        // before it goes.
        CheckVersion::seams() = {};
        CheckVersion::sOnCheck = nullptr;
        BF::AssetManager::isMicroend = true;
    }
    int waiting = 0, shown = 0;
    std::vector<std::string> dialogs;
};

TEST_F(InGameCheck, WithoutTheStoreThereIsNothingToDo) {
    BF::AssetManager::isMicroend = false;
    bool ended = false;
    CheckVersion::CheckUpdate([&] { ended = true; });
    EXPECT_TRUE(ended);  // at once
    // The overlay is raised and lowered even when the answer comes at once; waiting alone would
    // read 0 either way.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(waiting, 0);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(InGameCheck, StoreAnswersByItsVersionText) {
    UseInfo("assetType=Microend\nmicroend_url=" + server->url("store/") + "\n");
    Serve("store/version.txt", "5");
    bool ended = false;
    CheckVersion::CheckUpdate([&] { ended = true; });
    ASSERT_TRUE(FramesUntil([&] { return waiting == 0; }));
    // A differing version ends in the dialog, and the end callback stays uncalled.
    EXPECT_FALSE(ended);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "更新|当前有资源需要更新，请退出游戏后重进!");

    // The store's folder holds the same version: nothing to do.
    packtest::WriteFile(ResourcesPath::MicroendPath() + "version.txt", "5");
    packtest::WriteFile(ResourcesPath::MicroendPath() + "filelist.txt", "");
    CheckVersion::CheckUpdate([&] { ended = true; });
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(InGameCheck, DamagedVersionTextIsNothingToDo) {
    UseInfo("assetType=Microend\nmicroend_url=" + server->url("store/") + "\n");
    Serve("store/version.txt", "12ab");
    bool ended = false;
    CheckVersion::CheckUpdate([&] { ended = true; });
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    EXPECT_EQ(waiting, 0);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(log.Contains("Input string was not in a correct format."));
}

TEST_F(InGameCheck, HookAnswersAndEmptySeamsAreLogged) {
    CheckVersion::sOnCheck = [](CheckVersion::OnAnswer answer) { answer(CheckVersion::UpdateType::Program); };
    CheckVersion::seams() = {};
    bool ended = false;
    CheckVersion::CheckUpdate([&] { ended = true; });
    // A fixed number of frames, because the expected result is that ended never turns true.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(log.Contains("no busy overlay"));
    EXPECT_TRUE(log.Contains("no dialog service"));
}

TEST_F(InGameCheck, ProgramEntryByChannelElseDefault) {
    UseInfo(R"(programs={"0":{"version":"1.0","url":"d"},"ios":{"version":"2.0","url":"i"}})" "\n");
    std::optional<BF::ProgramVersion::Data> d;
    ASSERT_TRUE(CheckVersion::InitProgramData("ios", d));
    EXPECT_EQ(d->url, "i");
    ASSERT_TRUE(CheckVersion::InitProgramData("android", d));
    EXPECT_EQ(d->url, "d");
    UseInfo(R"(programs={"ios":{"version":"2.0","url":"i"}})" "\n");
    // d still holds the entry found above, so this also shows that a failed lookup clears it.
    EXPECT_FALSE(CheckVersion::InitProgramData("android", d));
    EXPECT_FALSE(d);
    UseInfo(R"(programs={"0":null,"ios":{"version":"2.0","url":"i"}})" "\n");
    // A null default counts as found but leaves d empty, so a caller must check d as well as the
    // result.
    EXPECT_TRUE(CheckVersion::InitProgramData("android", d));
    EXPECT_FALSE(d);
}

}  // namespace
