// Template instancers: the copy made on first enabling or on CheckDone, its
// place, layer and the collect-again call; the newest-load-wins replacement.
#include "resources/assets/DynamicInstance.h"

#include <gtest/gtest.h>

#include "AssetWorld.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"

namespace {

using assetworld::AssetWorld;
using BF::DynamicCreate;
using BF::DynamicInstance;

const std::string kA = "Assets/Bale/fx/A.prefab";
const std::string kB = "Assets/Bale/fx/B.prefab";

// Stands in for the alpha group above a copy.
class FakeGroup : public engine::Behaviour, public BF::IChildrenCollect {
public:
    int collected = 0;
    size_t childrenSeen = 0;
    void CollectChildrenAgain() override {
        ++collected;
        childrenSeen = transform()->children().size();
    }
};

class Instancers : public AssetWorld {
protected:
    Instancers() {
        Template("fx", kA, "A");
        Template("fx", kB, "B");
        Publish();
    }
};

TEST_F(Instancers, CheckDoneBeforeTheFirstEnablingLoadsPlacesAndCallsBack) {
    auto* root = engine::SceneObject::Create("Root");
    auto* group = root->AddComponent<FakeGroup>();
    auto* holder = engine::SceneObject::Create("Holder");
    holder->transform()->SetParent(root->transform(), false);
    holder->layer(5);
    holder->SetActive(false);
    auto* d = holder->AddComponent<DynamicInstance>();
    d->assetPath = kA;
    d->localPosition = {1, 2, 3};
    d->localScale = {2, 2, 2};
    engine::SceneObject* given = nullptr;
    int instances = 0;
    d->onInstance = [&](engine::SceneObject* c) {
        given = c;
        ++instances;
    };
    bool ended = false;
    d->CheckDone([&] {
        ended = true;
        EXPECT_NE(d->GetInstance(), nullptr);  // the copy exists first
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(Refs(kA), 1);
    ASSERT_TRUE(StepUntil([&] { return ended; }));
    EXPECT_TRUE(d->isDone());
    engine::SceneObject* copy = d->GetInstance();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(given, copy);
    EXPECT_EQ(copy->transform()->parent(), holder->transform());
    EXPECT_EQ(copy->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
    EXPECT_EQ(copy->transform()->localScale(), (engine::Vector3{2, 2, 2}));
    EXPECT_EQ(copy->layer(), 5);
    EXPECT_EQ(group->collected, 1);
    EXPECT_EQ(d->onInstance, nullptr);

    // Enabling now loads nothing more; a second CheckDone answers at once.
    holder->SetActive(true);
    bool again = false;
    d->CheckDone([&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_EQ(Refs(kA), 1);
    EXPECT_EQ(instances, 1);

    d->Release();
    EXPECT_FALSE(d->isDone());
    EXPECT_FALSE(holder->activeSelf());
    EXPECT_EQ(Refs(kA), 0);
    Step();
    EXPECT_EQ(d->GetInstance(), nullptr);
    EXPECT_TRUE(holder->transform()->children().empty());
}

TEST_F(Instancers, EnablingLoadsOnceAndDestroyingGivesTheHandleBack) {
    auto* holder = engine::SceneObject::Create("Holder");
    holder->SetActive(false);
    auto* d = holder->AddComponent<DynamicInstance>();
    d->assetPath = kB;
    holder->SetActive(true);
    EXPECT_EQ(Refs(kB), 1);
    // Pending: CheckDone's end runs after the copy is made.
    bool ended = false;
    d->CheckDone([&] { ended = d->GetInstance() != nullptr; });
    ASSERT_TRUE(StepUntil([&] { return d->isDone(); }));
    EXPECT_TRUE(ended);
    holder->SetActive(false);
    holder->SetActive(true);
    EXPECT_EQ(Refs(kB), 1);
    engine::Object::Destroy(holder);
    Step();
    EXPECT_EQ(Refs(kB), 0);

    // Destroyed while its template loads: the late end finds nothing.
    auto* early = engine::SceneObject::Create("Early");
    auto* e = early->AddComponent<DynamicInstance>();
    e->assetPath = "Assets/Bale/fx/Missing.prefab";
    e->CheckDone([] {});
    engine::Object::DestroyImmediate(early);
    for (int i = 0; i < 3; ++i) Step();
}

// Released while its template loads and enabled again at once: the second
// load is served by the same pending handle, and the first load's end must
// not place a copy of its own.
TEST_F(Instancers, ReleasedWhileLoadingThenEnabledMakesOneCopy) {
    auto* holder = engine::SceneObject::Create("Holder");
    holder->SetActive(false);
    auto* d = holder->AddComponent<DynamicInstance>();
    d->assetPath = kA;
    holder->SetActive(true);
    d->Release();
    EXPECT_EQ(Refs(kA), 0);
    int instances = 0;
    d->onInstance = [&](engine::SceneObject*) { ++instances; };
    holder->SetActive(true);
    ASSERT_TRUE(StepUntil([&] { return d->isDone(); }));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(holder->transform()->children().size(), 1u);
    EXPECT_EQ(instances, 1);
    EXPECT_EQ(Refs(kA), 1);
}

TEST_F(Instancers, DynamicCreateKeepsOnlyTheNewestCopy) {
    auto* parent = engine::SceneObject::Create("Parent");
    parent->layer(3);
    std::vector<std::string> ends;
    auto onEnd = [&](engine::Transform* t) { ends.push_back(t ? t->sceneObject()->name() : "null"); };
    // Short names of the "Bale" group, the template extension appended.
    DynamicCreate::Create(parent, "fx/A", onEnd);
    DynamicCreate::Create(parent, "fx/B", onEnd);
    auto* c = parent->GetComponent<DynamicCreate>();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(StepUntil([&] { return !ends.empty(); }));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(ends, std::vector<std::string>{"B"});
    ASSERT_EQ(parent->transform()->children().size(), 1u);
    engine::SceneObject* copy = c->instance.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->layer(), 3);
    EXPECT_EQ(copy->transform()->localScale(), engine::Vector3::one());
    EXPECT_EQ(Refs(kA), 0);
    EXPECT_EQ(Refs(kB), 1);  // the copy's own reference

    // An empty path destroys the copy and calls back with the parent.
    c->Load(parent, "", onEnd);
    EXPECT_EQ(ends.back(), "Parent");
    Step();
    EXPECT_TRUE(parent->transform()->children().empty());
    EXPECT_EQ(Refs(kB), 0);

    // The parent destroyed before the template arrives: nothing placed.
    DynamicCreate::Create(parent, "fx/A", onEnd);
    engine::Object::DestroyImmediate(parent);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_LE(Refs(kA), 0);
    DynamicCreate::Create(nullptr, "fx/A", onEnd);
    EXPECT_EQ(log.Errors("DynamicCreate.Create without a parent"), 1u);
}

}  // namespace
