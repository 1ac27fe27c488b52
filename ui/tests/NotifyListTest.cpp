// The notice list over a manual clock: strips fade in, stand, are pushed out
// by the next text after 0.3 s of standing, and go back to the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "OverlayFixture.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "ui/widgets/NotifyList.h"

namespace {

using BF::NotifyItem;
using BF::NotifyList;
using State = BF::NotifyList::State;

class NotifyListTest : public overlaytest::OverlayTest {
protected:
    NotifyListTest() {
        engine::RectTransform* listRect = Ui("NotifyList", {800, 600});
        list = listRect->sceneObject()->AddComponent<NotifyList>();
        engine::RectTransform* item = Ui("Item", {300, 40}, listRect->sceneObject());
        item->anchoredPosition = {0, 100};
        NotifyItem* t = item->sceneObject()->AddComponent<NotifyItem>();
        t->canvasGroup = item->sceneObject()->AddComponent<engine::CanvasGroup>();
        t->rect = Ui("Bg", {300, 40}, item->sceneObject());
        t->content = Label(t->rect->sceneObject());
        list->templateItem = t;
        ui->ui->notifyList = list.get();
        ui->Start();
    }
    ~NotifyListTest() override { NotifyList::SetAddText({}); }

    engine::Handle<NotifyList> list;
};

TEST_F(NotifyListTest, InitHidesTheListAndFillsTheSeam) {
    EXPECT_FALSE(list->sceneObject()->activeSelf());
    EXPECT_FALSE(list->templateItem->sceneObject()->activeSelf());
    ASSERT_TRUE(NotifyList::HasAddText());
    NotifyList::AddText("");  // ignored: the list stays hidden
    EXPECT_FALSE(list->sceneObject()->activeSelf());
    NotifyList::AddText("hello");
    EXPECT_TRUE(list->sceneObject()->activeSelf());
    EXPECT_EQ(list->waiting().size(), 1u);
    // A destroyed list empties the seam again: texts are logged, not lost in a dangling list.
    engine::Object::DestroyImmediate(list->sceneObject());
    EXPECT_FALSE(NotifyList::HasAddText());
    NotifyList::AddText("after");
    EXPECT_EQ(logs.Count(engine::LogType::Warning, "NotifyList:after"), 1u);
}

TEST_F(NotifyListTest, ThreeTextsInOneFrameReplaceEachOtherAtTheTweenTimes) {
    for (const char* t : {"one", "two", "three"}) NotifyList::AddText(t);
    // When each strip (by its text) first enters each state.
    std::map<std::string, std::map<State, double>> firstSeen;
    std::map<std::string, NotifyItem*> objectOf;
    std::vector<size_t> onScreen;
    const double dtStep = 0.05;
    for (int i = 1; i * dtStep < 5.0 + 1e-9; ++i) {
        Step(dtStep);
        for (auto& h : list->Currents) {
            NotifyItem* it = h.get();
            const std::string text = it->content->GetText();
            firstSeen[text].try_emplace(it->state, clockTime);
            if (!objectOf.count(text)) objectOf[text] = it;
        }
        onScreen.push_back(list->Currents.size());
        ASSERT_LE(list->Currents.size(), 2u) << "at " << clockTime;
    }
    // The strip starts tweening in the frame after it is shown: a 0.2 s
    // move then a 0.2 s punch; it stands from the late frame in which the
    // punch ends, counting that frame, so after 0.3 s (six frames) the list
    // shows the next text and the strip fades out for 0.4 s; the last one
    // stands its full 2 s. Each time within one frame.
    struct Expect {
        const char* text;
        State state;
        double at;
    } table[] = {
        {"one", State::Start, 0.05},   {"one", State::Remain, 0.45},   {"one", State::End, 0.75},
        {"two", State::Start, 0.75},   {"two", State::Remain, 1.15},   {"two", State::End, 1.45},
        {"three", State::Start, 1.45}, {"three", State::Remain, 1.85}, {"three", State::End, 3.85},
    };
    for (const Expect& e : table) {
        ASSERT_TRUE(firstSeen[e.text].count(e.state)) << e.text << " never reached state " << int(e.state);
        EXPECT_NEAR(firstSeen[e.text][e.state], e.at, 0.051) << e.text << " state " << int(e.state);
    }
    // Gone by 4.4 s; two strips served all three texts.
    EXPECT_TRUE(list->Currents.empty());
    EXPECT_EQ(list->Pools.size(), 2u);
    EXPECT_EQ(objectOf["three"], objectOf["one"]) << "the first strip is reused for the third text";
    EXPECT_NE(objectOf["two"], objectOf["one"]);
    EXPECT_EQ(list->transform()->childCount(), 3u) << "template plus two strips, none destroyed";
}

TEST_F(NotifyListTest, StripMovesFromItsRestingYAndBackWhenReleased) {
    NotifyList::AddText("one");
    Step();
    NotifyItem* it = list->Currents.at(0).get();
    auto* r = static_cast<engine::RectTransform*>(it->transform());
    EXPECT_FLOAT_EQ(it->startPosY, 100.0f);
    RunFor(0.5);  // standing: 30 below its resting y, the punch back at its start, fully opaque
    ASSERT_EQ(it->state, State::Remain);
    EXPECT_NEAR(r->anchoredPosition().y, 70.0f, 1e-3);
    EXPECT_FLOAT_EQ(it->canvasGroup->alpha(), 1.0f);
    RunFor(2.0);  // the fade-out runs towards 80 below
    ASSERT_EQ(it->state, State::End);
    EXPECT_LT(r->anchoredPosition().y, 70.0f);
    EXPECT_LT(it->canvasGroup->alpha(), 1.0f);
    RunFor(0.5);
    EXPECT_FALSE(it->sceneObject()->activeSelf());
    EXPECT_FLOAT_EQ(r->anchoredPosition().y, 100.0f);
    EXPECT_FLOAT_EQ(it->canvasGroup->alpha(), 0.0f);
    EXPECT_EQ(it->content->GetText(), "");
}

TEST_F(NotifyListTest, BackgroundIsTheScaledTextWidthPlusMarginButNeverBelowTheMinimum) {
    struct Case {
        std::string text;
        float scaleX;
        float width;
    } cases[] = {
        {"ab", 1, 300},                  // 20 + 156 is under the minimum
        {std::string(30, 'w'), 1, 456},  // 300 + 156
        {std::string(10, 'w'), 2, 356},  // 100 x 2 + 156
        {std::string(14, 'w'), 1, 300},  // 140 + 156 = 296
    };
    for (const Case& c : cases) {
        NotifyItem* it = list->ShowHintGo(c.text);
        ASSERT_NE(it, nullptr);
        it->content->transform()->localScale({c.scaleX, 1, 1});
        it->OnFadeIn(c.text, 0.2f, 2.0f);
        EXPECT_FLOAT_EQ(it->rect->rect().width, c.width) << c.text << " x" << c.scaleX;
    }
}

TEST_F(NotifyListTest, ClearDropsWaitingTextsOnly) {
    for (const char* t : {"one", "two", "three"}) NotifyList::AddText(t);
    Step();
    ASSERT_EQ(list->Currents.size(), 1u);
    list->Clear();
    EXPECT_TRUE(list->waiting().empty());
    NotifyItem* it = list->Currents[0].get();
    RunFor(1.0);
    EXPECT_EQ(list->Currents.size(), 1u) << "the standing strip is not pushed out";
    EXPECT_EQ(it->content->GetText(), "one");
    RunFor(2.0);
    EXPECT_TRUE(list->Currents.empty());
    EXPECT_EQ(list->Pools.size(), 1u);
}

TEST_F(NotifyListTest, BadInputIsLoggedAndNothingIsHandedOutTwice) {
    // A 1 MB text shows like any other; an empty one is ignored.
    NotifyList::AddText(std::string(1 << 20, 'x'));
    NotifyList::AddText("");
    EXPECT_EQ(list->waiting().size(), 1u);
    Step();
    ASSERT_EQ(list->Currents.size(), 1u);
    // A strip destroyed from outside mid-fade is forgotten, never pooled.
    engine::Object::DestroyImmediate(list->Currents[0]->sceneObject());
    NotifyList::AddText("next");
    RunFor(0.2);
    ASSERT_EQ(list->Currents.size(), 1u);
    EXPECT_EQ(list->Currents[0]->content->GetText(), "next");
    // A pooled strip destroyed from outside is skipped.
    RunFor(3.0);
    ASSERT_EQ(list->Pools.size(), 1u);
    engine::Object::DestroyImmediate(list->Pools[0]->sceneObject());
    NotifyItem* fresh = list->GetOrCreate();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(list->Pools.empty());
    // No template: logged, no strip.
    list->templateItem = nullptr;
    EXPECT_EQ(list->GetOrCreate(), nullptr);
    EXPECT_EQ(logs.Errors("no strip template"), 1u);
}

}  // namespace
