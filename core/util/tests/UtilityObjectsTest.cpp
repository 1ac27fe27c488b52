/*
 * Checks the scene object helpers and the TransformScale component on small trees built for each
 * test. Most tests run under a fixture that acts as play mode, where destruction waits for the end
 * of the frame and Step() moves time on. Destroying children outside play mode happens at once, so
 * it has its own test without the fixture. Engine handles, unlike raw pointers, tell whether an
 * object is gone, and the log capture counts the errors that helpers report instead of throwing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/TransformScale.h"
#include "core/util/UtilityObjects.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using testsupport::LogCapture;

// Compares with a tolerance because positions and angles come back through rotation and parent
// arithmetic. The text names the failing case.
void ExpectNear(Vector3 got, Vector3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// Runs a hook from its OnDestroy, so a test can act in the middle of a destruction. With no hook
// set it serves as a plain component to look up or disable.
struct Marker : engine::Behaviour {
    std::function<void()> onDestroy;
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
};

// A player on a manual clock with the frame-callback manager stepped after
// each engine frame, as the application steps it.
class UtilityObjects : public enginetest::EngineTest {
protected:
    UtilityObjects() {
        // Drops an instance left by an earlier test before making a new one, so no old callbacks
        // are carried over.
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
    }
    ~UtilityObjects() override {
        // The player is torn down before the manager, so that components going away with it can
        // still reach the manager.
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    void Step() {
        Frame();
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // root with children a, b, c; b has b1.
    SceneObject* Tree() {
        SceneObject* root = SceneObject::Create("root");
        for (const char* n : {"a", "b", "c"}) SceneObject::Create(n)->transform()->SetParent(root->transform());
        // Children keep the order in which they were attached, so index 1 is b.
        SceneObject::Create("b1")->transform()->SetParent(root->transform()->GetChild(1));
        return root;
    }
    // Writes one digit per direct child in order: "010" means that only b is on. It reads each
    // child's own flag, not the state inherited from its parents.
    static std::string Active(SceneObject* root) {
        std::string s;
        for (engine::Transform* c : root->transform()->children()) s += c->sceneObject()->activeSelf() ? '1' : '0';
        return s;
    }
    LogCapture log;
};

TEST_F(UtilityObjects, TransformSettersReplaceOnlyTheNamedParts) {
    SceneObject* parent = SceneObject::Create("parent");
    // The parent is neither turned nor scaled, so a world coordinate is the local one plus the
    // parent's: world x = 15 needs local x = 15 - 10 = 5, and world z = 15 needs 15 - 30 = -15.
    parent->transform()->position({10, 20, 30});
    engine::Transform* t = SceneObject::Create("t")->transform();
    t->SetParent(parent->transform(), false);
    struct Case {
        const char* name;
        std::function<void(engine::Transform*)> set;
        Vector3 local;
    } cases[] = {
        {"LocalX", [](auto* t) { Utility::SetLocalPositionX(t, 7); }, {7, 2, 3}},
        {"LocalY", [](auto* t) { Utility::SetLocalPositionY(t, 7); }, {1, 7, 3}},
        {"LocalZ", [](auto* t) { Utility::SetLocalPositionZ(t, 7); }, {1, 2, 7}},
        {"LocalXY", [](auto* t) { Utility::SetLocalPositionXY(t, 7, 8); }, {7, 8, 3}},
        // World coordinates under a parent at (10, 20, 30).
        {"WorldX", [](auto* t) { Utility::SetPositionX(t, 15); }, {5, 2, 3}},
        {"WorldY", [](auto* t) { Utility::SetPositionY(t, 15); }, {1, -5, 3}},
        {"WorldZ", [](auto* t) { Utility::SetPositionZ(t, 15); }, {1, 2, -15}},
    };
    for (auto& c : cases) {
        // Every case starts from (1, 2, 3), so a setter that touches another part shows up in the
        // comparison.
        t->localPosition({1, 2, 3});
        c.set(t);
        ExpectNear(t->localPosition(), c.local, c.name);
    }

    Utility::SetLocal(t, {1, 2, 3}, {0, 90, 0}, 2.0f);
    ExpectNear(t->localScale(), {2, 2, 2}, "uniform scale");
    ExpectNear(t->localEulerAngles(), {0, 90, 0}, "euler");
    Utility::SetLocal(t, {1, 2, 3}, {0, 0, 0}, Vector3{1, 2, 3});
    ExpectNear(t->localScale(), {1, 2, 3}, "vector scale");
    Utility::SetLocalScale(t, 4);
    ExpectNear(t->localScale(), {4, 4, 4}, "SetLocalScale");
    Utility::SetLocalPositionAndRotation(t, {4, 5, 6}, {0, 0, 45});
    ExpectNear(t->localPosition(), {4, 5, 6}, "position");
    ExpectNear(t->localEulerAngles(), {0, 0, 45}, "rotation");

    // The default pose under a new parent ignores the old world placement.
    SceneObject* other = SceneObject::Create("other");
    other->transform()->position({-3, 0, 0});
    // t comes here with a position, a turn of 45 degrees and a scale of 4, all of which must be
    // reset: at local zero it stands exactly at the new parent.
    Utility::SetDefaultLocal(t, other->transform());
    EXPECT_EQ(t->parent(), other->transform());
    ExpectNear(t->position(), {-3, 0, 0}, "default under parent");
    ExpectNear(t->localScale(), {1, 1, 1}, "default scale");
    ExpectNear(t->localEulerAngles(), {0, 0, 0}, "default rotation");

    // Null and destroyed transforms are left alone.
    Utility::SetLocalPositionX(nullptr, 1);
    Utility::SetDefaultLocal(nullptr, other->transform());
    engine::Object::DestroyImmediate(parent);
}

TEST_F(UtilityObjects, DestroyChildrenLeavesNoChildrenAtOnceWhilePlaying) {
    SceneObject* root = Tree();
    // A handle turns false when its object is destroyed, so it can be asked after the frame step,
    // when a raw pointer would dangle.
    engine::Handle<SceneObject> a(root->transform()->GetChild(0)->sceneObject());
    Utility::DestroyChildren(root->transform());
    EXPECT_EQ(root->transform()->childCount(), 0);
    // Detached and still alive until the end of the frame.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->transform()->parent(), nullptr);
    Step();
    EXPECT_FALSE(a);

    // DestroyAllChildren keeps them attached until the end of the frame.
    SceneObject* second = Tree();
    Utility::DestroyAllChildren(second->transform());
    EXPECT_EQ(second->transform()->childCount(), 3);
    Step();
    EXPECT_EQ(second->transform()->childCount(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

// Outside play mode there is no end of frame: children go at once.
TEST(UtilityObjectsEditing, DestroyChildrenOutsidePlayDestroysAtOnceAndEnds) {
    // The rest of the test means something only outside play mode, so no player of an earlier test
    // may still be active.
    ASSERT_FALSE(engine::Application::isPlaying());
    LogCapture log;
    SceneObject* root = SceneObject::Create("root");
    std::vector<engine::Handle<SceneObject>> kids;
    for (int i = 0; i < 3; ++i) {
        kids.emplace_back(SceneObject::Create("k"));
        kids.back()->transform()->SetParent(root->transform());
    }
    // The first child's OnDestroy clears the same parent again: that inner
    // walk meets a child that is already being destroyed and must step over
    // it instead of trying it forever.
    auto* m = kids[0]->AddComponent<Marker>();
    m->onDestroy = [&] { Utility::DestroyChildren(root->transform()); };
    {
        // Limits the walk to 20 seconds, so that an endless loop ends as a failure instead of
        // blocking the whole run.
        testsupport::Watchdog dog(std::chrono::seconds(20), "DestroyChildren");
        Utility::DestroyChildren(root->transform());
    }
    EXPECT_EQ(root->transform()->childCount(), 0);
    for (auto& k : kids) EXPECT_FALSE(k);
    // Exactly one line: the child that is already being destroyed is reported once, not on each
    // try.
    EXPECT_EQ(log.Errors("DestroyChildren"), 1u);
    engine::Object::DestroyImmediate(root);
}

TEST_F(UtilityObjects, SetOnlyEnableKeepsOneChild) {
    SceneObject* root = Tree();
    struct Case {
        int index;
        const char* active;
    } cases[] = {{0, "100"}, {2, "001"}, {1, "010"}, {-1, "000"}, {3, "000"}, {INT32_MIN, "000"}};
    for (auto c : cases) {
        // Switches all children on again, so that each case has to turn the others off itself.
        for (engine::Transform* k : root->transform()->children()) k->sceneObject()->SetActive(true);
        // An index that matches no child, such as -1, 3 or the smallest integer, turns all of them
        // off.
        Utility::SetOnlyEnable(root->transform(), c.index);
        EXPECT_EQ(Active(root), c.active) << c.index;
    }
}

TEST_F(UtilityObjects, TreeWalksPathsAndActiveFlags) {
    SceneObject* root = Tree();
    std::string order;
    // Visits a parent before its children and finishes one branch before the next, so b1 comes
    // between b and c.
    Utility::EachScenelet(root, [&](SceneObject* go) {
        order += go->name() + " ";
        // A child added during the walk is visited too.
        if (go->name() == "c") SceneObject::Create("c1")->transform()->SetParent(go->transform());
    });
    EXPECT_EQ(order, "root a b b1 c c1 ");

    SceneObject* b = root->transform()->GetChild(1)->sceneObject();
    SceneObject* b1 = b->transform()->GetChild(0)->sceneObject();
    SceneObject* stranger = SceneObject::Create("stranger");
    struct Case {
        const SceneObject* root;
        const SceneObject* child;
        const char* path;
    } cases[] = {{root, root, ""}, {root, b1, "b/b1"}, {b, b1, "b1"}, {nullptr, b1, "root/b/b1"},
                 {stranger, b1, "root/b/b1"}, {root, nullptr, "null"}, {nullptr, nullptr, "null"}};
    // The root's own name is left out of the path, so a root asked for itself gives an empty text.
    // With a null root or one that is no ancestor, the path starts at the top of the tree, and a
    // null child gives "null".
    for (auto& c : cases) EXPECT_EQ(Utility::GetPath(c.root, c.child), c.path) << c.path;

    auto* m = b1->AddComponent<Marker>();
    EXPECT_TRUE(Utility::GetActive(m));
    EXPECT_TRUE(Utility::GetActive(b1));
    m->enabled(false);
    EXPECT_FALSE(Utility::GetActive(m));
    m->enabled(true);
    b->SetActive(false);  // a parent off: the child is not active in the hierarchy
    // The component is still enabled here; it needs both its own flag and an active hierarchy.
    EXPECT_FALSE(Utility::GetActive(m));
    EXPECT_FALSE(Utility::GetActive(b1));
    // The casts choose the overload, since a bare nullptr would fit both.
    EXPECT_FALSE(Utility::GetActive(static_cast<const SceneObject*>(nullptr)));
    EXPECT_FALSE(Utility::GetActive(static_cast<const engine::Behaviour*>(nullptr)));
}

TEST_F(UtilityObjects, SetLayerReachesInactiveDescendants) {
    SceneObject* root = Tree();
    SceneObject* b = root->transform()->GetChild(1)->sceneObject();
    SceneObject* b1 = b->transform()->GetChild(0)->sceneObject();
    b->SetActive(false);
    Utility::SetLayer(root, 5);
    for (SceneObject* go : {root, b, b1}) EXPECT_EQ(go->layer(), 5) << go->name();
    // Layers outlives the call, so it must not keep pointers to objects of this tree.
    EXPECT_TRUE(Utility::Layers.empty());

    // 32 is refused with one error, and the layer 5 set before stays.
    Utility::SetLayer(root, 32);
    EXPECT_EQ(log.Errors("SetLayer"), 1u);
    EXPECT_EQ(b1->layer(), 5);
}

TEST_F(UtilityObjects, GetComponentOfListLeavesOutMissingAndDestroyed) {
    std::vector<SceneObject*> objs;
    for (const char* n : {"x", "y", "z", "w"}) objs.push_back(SceneObject::Create(n));
    Marker* mx = objs[0]->AddComponent<Marker>();
    objs[2]->AddComponent<Marker>();
    Marker* mw = objs[3]->AddComponent<Marker>();
    engine::Object::DestroyImmediate(objs[2]);
    // The raw pointer dangles after the destruction, so the entry has to be nulled by hand before
    // the list is used.
    objs[2] = nullptr;
    // y has no Marker and the third entry is null; both are left out, and the rest keep the order
    // of the list.
    EXPECT_EQ(Utility::GetComponent<Marker>(objs), (std::vector<Marker*>{mx, mw}));
}

TEST_F(UtilityObjects, TransformScaleKeepsAUniformScaleAfterEachFrame) {
    SceneObject* go = SceneObject::Create("scaled");
    go->transform()->localScale({2, 3, 4});
    auto* keep = go->AddComponent<BF::TransformScale>();
    // On being added the component takes the x part of the current scale, 2, as the one it keeps;
    // y and z follow it after the first step.
    EXPECT_EQ(keep->localScale, 2);
    Step();
    ExpectNear(go->transform()->localScale(), {2, 2, 2}, "first frame");

    // Whatever the frame sets, the late update restores the kept scale.
    go->transform()->localScale({5, 6, 7});
    // The field is read again in each late update, so a plain assignment is enough to change the
    // kept scale.
    keep->localScale = 3;
    Step();
    ExpectNear(go->transform()->localScale(), {3, 3, 3}, "after a change");

    // Disabled it leaves the scale alone.
    keep->enabled(false);
    go->transform()->localScale({5, 6, 7});
    Step();
    ExpectNear(go->transform()->localScale(), {5, 6, 7}, "disabled");
}

}  // namespace
