/*
 * Checks that tasks started on a scene object follow that object's life, and that object paths are
 * built correctly. A fixture steps a player and then MainCoroutine by hand, while endless counting
 * routines show how many steps each task got.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "app/host/App.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/MainCoroutine.h"
#include "core/util/UtilityObjects.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;

TEST(UtilityGetPath, NamesFromBelowTheRootDownToTheChild) {
    engine::ManualClock clock;
    engine::Player player(clock);
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    SceneObject* c = SceneObject::Create("C");
    SceneObject* other = SceneObject::Create("X");
    b->transform()->SetParent(a->transform());
    c->transform()->SetParent(b->transform());
    // The path leaves out the root itself and starts at the top when the root is null or no
    // ancestor. For A/B/C, root a gives "B/C", and root c with child c gives an empty path.
    struct Case {
        SceneObject* root;
        SceneObject* child;
        const char* path;
    } cases[] = {
        {nullptr, c, "A/B/C"}, {a, c, "B/C"}, {b, c, "C"},
        {other, c, "A/B/C"},   {c, c, ""},    {a, nullptr, "null"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Utility::GetPath(k.root, k.child), k.path) << (k.root ? k.root->name() : "no root");
    engine::Object::DestroyImmediate(c);
    // A destroyed child gives the same text as a null one.
    EXPECT_EQ(Utility::GetPath(a, c), "null");
}

rt::Routine Counting(int& steps) {
    for (;;) {
        ++steps;
        co_yield nullptr;
    }
}

class ObjectTasks : public ::testing::Test {
protected:
    ObjectTasks() : player(std::make_unique<engine::Player>(clock)) { BF::MainCoroutine::CreateInstance(); }
    ~ObjectTasks() override {
        BF::App::isQuit(false);
        player.reset();
        BF::MainCoroutine::ReleaseInstance();
    }
    void Frame() {
        clock.Advance(0.1);
        // The player goes first, so a task ended by its step gets no runner step in the same
        // frame.
        player->Step();
        BF::MainCoroutine::Instance()->Update();
    }
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
};

TEST_F(ObjectTasks, TasksEndWithTheirObjectUnlessTheAppIsQuitting) {
    SceneObject* go = SceneObject::Create("owner");
    int steps = 0, kept = 0;
    ASSERT_TRUE(BF::CoroutineClassExtension::BeginCoroutine(go, Counting(steps)));
    EXPECT_EQ(steps, 1);  // the first step runs inside BeginCoroutine
    Frame();
    EXPECT_EQ(steps, 2);
    go->SetActive(false);
    Frame();
    EXPECT_EQ(steps, 2);

    go->SetActive(true);
    BF::CoroutineClassExtension::BeginCoroutine(go->transform(), Counting(kept));
    // Set before the object goes, so its destruction does not end the task: kept is 1 at the
    // start, then 2 and 3 after the two frames.
    BF::App::isQuit(true);
    engine::Object::Destroy(go);
    Frame();  // destroyed at the end of this frame, while quitting
    Frame();
    EXPECT_EQ(kept, 3);
}

TEST_F(ObjectTasks, EndCoroutineEndsOneTaskByItsRoutine) {
    SceneObject* go = SceneObject::Create("owner");
    int a = 0, b = 0;
    rt::Ref<BF::IC> first = BF::CoroutineClassExtension::BeginCoroutine(go, Counting(a));
    BF::CoroutineClassExtension::BeginCoroutine(go, Counting(b));
    BF::CoroutineClassExtension::EndCoroutine(go, first->enumerator());
    Frame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Ends the task counting b, which stays at 2, and starts a new one on a: its first step makes
    // a 2 and the frame makes it 3.
    BF::CoroutineClassExtension::EndAllAndBeginCoroutine(go, Counting(a));
    Frame();
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
}

TEST_F(ObjectTasks, AnInactiveObjectIsRefusedWithItsPath) {
    testsupport::LogCapture log;
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child");
    child->transform()->SetParent(root->transform());
    // The child's own flag is untouched; its inactive parent is enough for the refusal, and the
    // routine's body is never entered.
    root->SetActive(false);
    int steps = 0;
    EXPECT_FALSE(BF::CoroutineClassExtension::BeginCoroutine(child, Counting(steps)));
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(log.Errors("gameObject:Root/Child not active!"), 1u);
}

}  // namespace
