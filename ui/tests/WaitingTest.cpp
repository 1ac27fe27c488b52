// The busy overlay on a manual clock: the root at once, the indicator after
// the latest wait has lasted WaitTime, nested waits, and closing too many.
#include <gtest/gtest.h>

#include <cmath>

#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "ui/panels/Waiting.h"

namespace {

using engine::SceneObject;

class WaitingTest : public ::testing::Test {
protected:
    WaitingTest() {
        BF::TimerMgrObj::CreateInstance();
        BF::TimeReal::SetFrameSource([this] { return BF::FrameTimes{0.05f, 0.05f, now}; });
        BF::TimeReal::Update();
        waiting = rt::New<BF::Waiting>();
        rootObject = SceneObject::Create("Waiting");
        showObject = SceneObject::Create("Show");
        showObject->transform()->SetParent(rootObject->transform(), false);
        waiting->root = rootObject;
        waiting->show = showObject;
        waiting->Init();
    }
    ~WaitingTest() override {
        waiting = nullptr;
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::TimeReal::SetFrameSource(nullptr);
        engine::Object::DestroyImmediate(rootObject);
    }
    // Frames every 0.05 s up to `t` (the clock read as float of a double sum).
    void RunTo(double t) {
        while (clock + 0.025 < t) {
            clock += 0.05;
            now = static_cast<float>(clock);
            BF::TimeReal::Update();
            BF::TimerMgrObj::Instance()->Update();
        }
    }
    bool RootShown() const { return rootObject->activeSelf(); }
    bool Indicator() const { return showObject->activeSelf(); }

    double clock = 0.0;
    float now = 0.0f;
    rt::Ref<BF::Waiting> waiting;
    SceneObject* rootObject = nullptr;
    SceneObject* showObject = nullptr;
    testsupport::LogCapture log;
};

TEST_F(WaitingTest, ShortWaitNeverShowsTheIndicator) {
    EXPECT_FALSE(RootShown());
    waiting->Show();
    EXPECT_TRUE(RootShown());
    EXPECT_FALSE(Indicator());
    RunTo(0.3);
    waiting->Hide();
    EXPECT_FALSE(RootShown());
    RunTo(1.5);
    EXPECT_FALSE(Indicator());
    EXPECT_EQ(waiting->count, 0);
}

TEST_F(WaitingTest, EachShowRestartsTheDelayAndTwoShowsNeedTwoHides) {
    waiting->Show();
    RunTo(0.4);
    waiting->Show();
    RunTo(0.85);
    EXPECT_FALSE(Indicator());
    RunTo(0.9);
    EXPECT_TRUE(Indicator());
    waiting->Hide();
    EXPECT_TRUE(RootShown());
    EXPECT_TRUE(Indicator());
    waiting->Hide();
    EXPECT_FALSE(RootShown());
    EXPECT_FALSE(Indicator());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(WaitingTest, ClosingTooManyLogsAndCountsAsClosingAll) {
    waiting->Show();
    waiting->HideCount(2);
    EXPECT_EQ(log.Errors("Waiting count:-1"), 1u);
    EXPECT_EQ(waiting->count, 0);
    EXPECT_FALSE(RootShown());
    // The next wait shows the overlay again and one Hide ends it.
    waiting->Show();
    EXPECT_TRUE(RootShown());
    RunTo(0.6);
    EXPECT_TRUE(Indicator());
    waiting->Hide();
    EXPECT_FALSE(RootShown());
    // A Hide with nothing open: logged, nothing shown.
    waiting->Hide();
    EXPECT_EQ(log.Errors("Waiting count:-1"), 2u);
    EXPECT_EQ(waiting->count, 0);
}

TEST_F(WaitingTest, NegativeCloseIsRefusedAndTheOverlayStillEnds) {
    waiting->Show();
    waiting->HideCount(-3);
    EXPECT_EQ(log.Errors("Waiting.HideCount: -3 waits cannot be closed"), 1u);
    EXPECT_EQ(waiting->count, 1);
    EXPECT_TRUE(RootShown());
    // The one open wait still closes the overlay.
    waiting->Hide();
    EXPECT_EQ(waiting->count, 0);
    EXPECT_FALSE(RootShown());
    // With nothing open it opens nothing either.
    waiting->HideCount(-1);
    EXPECT_EQ(waiting->count, 0);
    EXPECT_FALSE(RootShown());
}

}  // namespace
