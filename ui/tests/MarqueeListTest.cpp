// The marquee banner: lines run by wall-clock time from startX to endX less
// their scaled width, follow each other in one step, carry one click action,
// and a banner that cannot run keeps its text for the next AddText.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "OverlayFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/controls/Button.h"
#include "ui/states/StateRoot.h"
#include "ui/widgets/MarqueeList.h"

namespace {

using BF::MarqueeList;
using BF::MarqueeType;

class MarqueeListTest : public overlaytest::OverlayTest {
protected:
    MarqueeListTest() {
        parent = Ui("Top", {800, 100})->sceneObject();
        engine::SceneObject* go = Ui("Marquee", {800, 60}, parent)->sceneObject();
        m = go->AddComponent<MarqueeList>();
        auto* sr = go->AddComponent<BF::StateRoot>();
        sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(3);
        const char* names[] = {"Normal", "Small", "Large"};
        for (size_t i = 0; i < 3; ++i) {
            auto c = rt::New<BF::SR::StateConfig>();
            c->Name = names[i];
            sr->States.Set(i, c);
        }
        sr->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
        m->stateRoot = sr;
        m->text = Label(go);
        m->btn_tips = go->AddComponent<engine::Button>();
        m->coll = go->AddComponent<engine::BoxCollider2D>();
        m->startX = 400;
        m->endX = -400;
        ui->ui->marqueeList = m.get();
        ui->Start();
    }
    engine::RectTransform* textRect() { return static_cast<engine::RectTransform*>(m->text->transform()); }
    float x() { return textRect()->anchoredPosition().x; }
    bool clickable() { return m->btn_tips->enabled() && m->coll->enabled(); }

    engine::SceneObject* parent = nullptr;
    engine::Handle<MarqueeList> m;
};

TEST_F(MarqueeListTest, InitLeavesAnEmptyHiddenBanner) {
    EXPECT_FALSE(m->sceneObject()->activeSelf());
    EXPECT_EQ(m->text->GetText(), "");
}

TEST_F(MarqueeListTest, MovesByWallClockTimeNotFrameTime) {
    m->AddText("hello", MarqueeType::Small, nullptr);
    EXPECT_TRUE(m->sceneObject()->activeSelf());
    EXPECT_EQ(m->text->GetText(), "hello");
    EXPECT_EQ(m->stateRoot->CurrentState(), 1);
    EXPECT_FLOAT_EQ(x(), 400.0f);
    EXPECT_FLOAT_EQ(textRect()->rect().width, 60.0f);  // 5 x 10 + 10
    Step(0.05, 0.45);                                  // a frame delayed by 0.5 s of wall clock
    EXPECT_NEAR(x(), 350.0f, 1e-3);
    Step(0.05);
    EXPECT_NEAR(x(), 345.0f, 1e-3);
}

TEST_F(MarqueeListTest, LineRunsUntilEndXLessItsScaledWidthThenTheBannerHides) {
    struct Case {
        size_t chars;
        float scaleX;
        float end;
    } cases[] = {
        {5, 1, -460},     // narrow: 60 wide
        {100, 1, -1410},  // wider than startX - endX: 1010 wide
        {100, 2, -2420},  // scaled twice
    };
    for (const Case& c : cases) {
        textRect()->localScale({c.scaleX, 1, 1});
        m->AddText(std::string(c.chars, 'w'), MarqueeType::Normal, nullptr);
        float lowest = 1e9f;
        int frames = 0;
        while (m->isUpdateing && frames++ < 2000) {
            Step(0.1);
            if (!m->text->GetText().empty()) lowest = std::min(lowest, x());
        }
        EXPECT_FLOAT_EQ(lowest, c.end) << c.chars << " x" << c.scaleX;
        EXPECT_FALSE(m->sceneObject()->activeSelf());
        EXPECT_EQ(m->text->GetText(), "");
        // 800 + the width at 100 units a second, plus the two end steps
        const double seconds = (400 - c.end) / 100.0;
        EXPECT_NEAR(frames * 0.1, seconds, 0.25) << c.chars;
    }
}

TEST_F(MarqueeListTest, QueuedLineStartsInTheStepTheLineBeforeEnds) {
    m->AddText("a", MarqueeType::Normal, nullptr);
    m->AddText("bb", MarqueeType::Large, nullptr);
    EXPECT_EQ(m->notify().size(), 1u);
    std::string before = m->text->GetText();
    float xBefore = x();
    for (int i = 0; i < 200 && m->text->GetText() != "bb"; ++i) {
        before = m->text->GetText();
        xBefore = x();
        Step(0.1);
    }
    ASSERT_EQ(m->text->GetText(), "bb");
    EXPECT_EQ(before, "a");
    EXPECT_FLOAT_EQ(xBefore, -420.0f);  // the first line stood at its end
    EXPECT_FLOAT_EQ(x(), 400.0f);
    EXPECT_EQ(m->stateRoot->CurrentState(), 2);
    EXPECT_TRUE(m->sceneObject()->activeSelf());
}

TEST_F(MarqueeListTest, ActionMakesTheBannerClickableOnceAndTheLastActionWins) {
    int first = 0, second = 0;
    m->AddText("a", MarqueeType::Normal, [&] { ++first; });
    EXPECT_TRUE(clickable());
    m->AddText("b", MarqueeType::Normal, nullptr);  // no action: not clickable
    EXPECT_FALSE(clickable());
    Step();
    m->AddText("c", MarqueeType::Normal, [&] { ++second; });  // while a line runs
    EXPECT_TRUE(clickable());
    m->btn_tips->Press();
    m->btn_tips->Press();  // disabled now: nothing
    m->OnTipsClickHandler();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(clickable());
    // Clear drops the waiting lines and the action; the running one finishes.
    m->AddText("d", MarqueeType::Normal, [&] { ++second; });
    m->Clear();
    EXPECT_TRUE(m->notify().empty());
    m->OnTipsClickHandler();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(m->text->GetText(), "a");
}

TEST_F(MarqueeListTest, BannerUnderAHiddenParentKeepsItsTextForTheNextAddText) {
    parent->SetActive(false);
    m->AddText("first", MarqueeType::Normal, nullptr);
    EXPECT_GE(logs.Errors(), 1u);  // the task runner names the inactive object
    EXPECT_FALSE(m->isUpdateing);
    ASSERT_EQ(m->notify().size(), 1u);
    EXPECT_EQ(m->notify().front().tips, "first");
    parent->SetActive(true);
    m->AddText("second", MarqueeType::Normal, nullptr);
    EXPECT_TRUE(m->isUpdateing);
    EXPECT_EQ(m->text->GetText(), "first");
    EXPECT_EQ(m->notify().size(), 1u);
}

TEST_F(MarqueeListTest, BadValuesEndTheLineInsteadOfRunningForEver) {
    m->speed = std::numeric_limits<float>::quiet_NaN();
    m->AddText("nan", MarqueeType::Normal, nullptr);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FALSE(m->isUpdateing);
    m->speed = 100;
    m->AddText(std::string(1 << 20, 'x'), MarqueeType::Normal, nullptr);  // 1 MB: runs, no crash
    Step();
    EXPECT_TRUE(m->isUpdateing);
    engine::Object::DestroyImmediate(m->text->sceneObject());  // the text gone mid-line
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FALSE(m->isUpdateing);
    m->AddText("after", MarqueeType::Normal, nullptr);
    EXPECT_GE(logs.Errors("no text"), 1u);
    m->AddText("bad type", MarqueeType(7), nullptr);  // the state switcher logs the index
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FALSE(m->isUpdateing);
}

}  // namespace
