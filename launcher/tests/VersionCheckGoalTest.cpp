// The goal "check:ANSWER": the in-game version check run once, met on its answer.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "core/threads/MagicThread.h"
#include "launcher/VersionCheckGoal.h"

namespace {

using launcher::VersionCheckGoal;
using Answer = VersionCheckGoal::Answer;

class CheckGoal : public enginetest::EngineTest {
protected:
    // The hooks are statics whose lambdas capture a test's locals by reference. Those locals are
    // already gone when the fixture is destroyed, so a hook left set would reach dead variables
    // from the next test.
    ~CheckGoal() override {
        BF::CheckVersion::sOnCheck = nullptr;
        BF::CheckVersion::onAnswered = nullptr;
        BF::CheckVersion::seams() = {};
        BF::MagicThread::ReleaseInstance();
        Frame();
    }
};

TEST(CheckGoalText, AnswersByTheirExactNames) {
    // The near misses pin a whole, case-sensitive match: a lower-case first letter, a trailing
    // space and a number all give no answer.
    const struct {
        const char* text;
        std::optional<Answer> answer;
    } cases[] = {{"Program", Answer::Program}, {"Resources", Answer::Resources}, {"Null", Answer::Null},
                 {"resources", std::nullopt},  {"Resources ", std::nullopt},     {"", std::nullopt},
                 {"1", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(VersionCheckGoal::Parse(c.text), c.answer) << c.text;
        if (c.answer) {
            EXPECT_STREQ(VersionCheckGoal::Name(*c.answer), c.text);
        }
    }
}

TEST_F(CheckGoal, RunsTheCheckOnceAndIsMetOnlyByItsAnswer) {
    BF::MagicThread::CreateInstance();
    int checks = 0;
    // Holding the callback instead of calling it lets the test look at the goal while the check is
    // still unanswered.
    BF::CheckVersion::OnAnswer reply;
    BF::CheckVersion::sOnCheck = [&](BF::CheckVersion::OnAnswer answer) {
        ++checks;
        reply = std::move(answer);
    };
    bool dialog = false;
    BF::CheckVersion::seams().showSingleBtn = [&](const std::string&, const std::string&,
                                                  std::function<void()>) { dialog = true; };
    VersionCheckGoal goal(Answer::Resources);
    EXPECT_FALSE(goal.started());
    goal.Start();
    // The second Start must not begin another check, so the count is still 1 after three frames.
    goal.Start();
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(checks, 1);
    EXPECT_FALSE(goal.answer());
    EXPECT_FALSE(goal.Met());
    reply(Answer::Resources);
    EXPECT_EQ(goal.answer(), Answer::Resources);
    EXPECT_TRUE(goal.Met());
    EXPECT_TRUE(dialog);  // the check's own dialog still shows
    // The first answer stays: a later check does not change the verdict.
    reply(Answer::Null);
    EXPECT_EQ(goal.answer(), Answer::Resources);
}

TEST_F(CheckGoal, AnotherAnswerIsSeenAndTheWatcherBeforeIsKept) {
    std::vector<Answer> earlier;
    // Set before the goal starts, so the goal has to pass answers on to it as well as take them
    // itself.
    BF::CheckVersion::onAnswered = [&](Answer a) { earlier.push_back(a); };
    {
        // No thread hopper: the check answers Null at once.
        VersionCheckGoal goal(Answer::Resources);
        goal.Start();
        EXPECT_EQ(goal.answer(), Answer::Null);
        EXPECT_FALSE(goal.Met());
    }
    EXPECT_EQ(earlier, std::vector<Answer>{Answer::Null});
    ASSERT_TRUE(BF::CheckVersion::onAnswered);
    // With the goal gone, the earlier watcher must still be in place and callable; this call
    // brings its count from 1 to 2.
    BF::CheckVersion::onAnswered(Answer::Program);
    EXPECT_EQ(earlier.size(), 2u);
}

}  // namespace
