/*
 * Steps BF::DTATask by hand through its routine and ends its operations from the test, so the
 * state between two steps can be checked. The task's factory calls Attempts::Make, which stores
 * the Op it returns; the test then drives that same object while the task watches it. The
 * remaining tests use a scene fixture to check how BF::LoginProgress turns a value into widths and
 * when BF::ONGUI calls its callback.
 */
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/startup/tasks/StartComponents.h"
#include "app/startup/tasks/TryAgainTask.h"

namespace {

// An operation the test finishes by hand.
class Op : public BF::ASyncOperation {
public:
    void Progress(float p) { progress(p); }
    void Finish(std::string error = {}) {
        // An empty text means success, so a failure has to carry a message.
        if (error.empty()) isDone(true);
        else error_message(error);
    }
};

// The task's lambdas hold this object by reference, so it is declared before the task and outlives
// it.
struct Attempts {
    std::vector<std::shared_ptr<Op>> made;
    std::vector<std::string> errors;
    int updates = 0;
    std::shared_ptr<BF::ASyncOperation> Make() {
        // The list shares ownership with the task, so an attempt stays reachable after the task
        // has moved on to the next one.
        made.push_back(std::make_shared<Op>());
        return made.back();
    }
};

TEST(TryAgainTaskTest, RetriesAfterAnErrorWhenToldTo) {
    Attempts a;
    BF::DTATask task([&] { return a.Make(); }, [&](BF::ASyncOperation&) { ++a.updates; },
                     [&](BF::DTATask&, const std::string& e) { a.errors.push_back(e); });
    rt::Routine r = task.Begin();
    ASSERT_TRUE(r.MoveNext());
    ASSERT_EQ(a.made.size(), 1u);
    a.made[0]->Progress(0.5f);
    ASSERT_TRUE(r.MoveNext());
    EXPECT_FLOAT_EQ(task.progress(), 0.5f);
    a.made[0]->Finish("net down");
    ASSERT_TRUE(r.MoveNext());  // the error is reported, then it waits
    EXPECT_EQ(a.errors, std::vector<std::string>{"net down"});
    // Three more steps without a request must neither end the routine nor call the factory again.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.MoveNext());
    EXPECT_EQ(a.made.size(), 1u);  // no limit, no new attempt until asked
    // Setting isRun is the request to retry; the next step then calls the factory a second time.
    task.isRun = true;
    ASSERT_TRUE(r.MoveNext());
    ASSERT_EQ(a.made.size(), 2u);
    EXPECT_FLOAT_EQ(task.progress(), 0.0f);  // a new attempt starts from 0
    a.made[1]->Finish();
    EXPECT_FALSE(r.MoveNext());
    EXPECT_TRUE(task.isDone());
    EXPECT_FALSE(task.error());
    EXPECT_EQ(a.updates, 3);
}

TEST(TryAgainTaskTest, WithoutAnErrorFunctionRetriesInTheSameStep) {
    Attempts a;
    // The post-decrement tests 2, then 1, then 0, so the first two operations fail with "bad" and
    // the third gets the empty text that means success.
    int failuresLeft = 2;
    BF::DTATask task(
        [&] {
            auto op = a.Make();
            // Already done when created: two failures, then success.
            static_cast<Op&>(*op).Finish(failuresLeft-- > 0 ? "bad" : "");
            return op;
        },
        nullptr, nullptr);
    rt::Routine r = task.Begin();
    EXPECT_FALSE(r.MoveNext());  // three attempts, all in the first step
    EXPECT_EQ(a.made.size(), 3u);
    EXPECT_TRUE(task.isDone());
}

class LoginProgressTest : public startuptest::StartupTest {};

TEST_F(LoginProgressTest, SetValueScalesFillAndMarkerUnclamped) {
    auto* bar = engine::SceneObject::CreateUI("Bar");
    // The size is set before Init, which takes width from it.
    bar->GetComponent<engine::RectTransform>()->sizeDelta = engine::Vector2(400.0f, 20.0f);
    auto* fill = engine::SceneObject::CreateUI("Fill");
    auto* mark = engine::SceneObject::CreateUI("Mark");
    auto* fillRt = fill->GetComponent<engine::RectTransform>();
    auto* markRt = mark->GetComponent<engine::RectTransform>();
    fill->transform()->SetParent(bar->transform(), false);
    mark->transform()->SetParent(bar->transform(), false);
    auto* p = bar->AddComponent<BF::LoginProgress>();
    p->progress = fillRt;
    p->target = markRt;
    p->Init();
    EXPECT_FLOAT_EQ(p->width, 400.0f);
    EXPECT_FLOAT_EQ(fillRt->rect().width, 0.0f);
    EXPECT_FALSE(bar->activeSelf());
    p->SetActive(true);
    EXPECT_TRUE(bar->activeSelf());
    p->SetValue(1.2f);
    EXPECT_FLOAT_EQ(p->GetValue(), 1.2f);
    // 400 * 1.2 = 480: the value is not cut off at 1, and the marker's x follows the same product.
    EXPECT_FLOAT_EQ(fillRt->rect().width, 480.0f);  // 20 % wider than the bar
    EXPECT_FLOAT_EQ(markRt->anchoredPosition().x, 480.0f);
}

TEST_F(LoginProgressTest, OnguiRunsInTheGuiPass) {
    auto* g = engine::SceneObject::Create("G")->AddComponent<BF::ONGUI>();
    int calls = 0;
    // This frame runs while ongui is still empty, so it also covers a component without a
    // callback; the two later frames give the count of 2.
    Frame();
    g->ongui = [&] { ++calls; };
    Frame();
    Frame();
    EXPECT_EQ(calls, 2);
}

}  // namespace
