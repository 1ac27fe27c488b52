// Asset bindings of owners: the counting binding and its all-loaded
// callback, one asset bound to one component (superseded loads, the old
// asset shown until the new one arrives), template bindings by short name,
// the disposable holder, the disposable cache and the copy's auto-release.
#include <gtest/gtest.h>

#include "AssetWorld.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/AutoDestroy.h"
#include "resources/assets/AutoRelease.h"
#include "resources/assets/Cache.h"
#include "resources/assets/IBindRes.h"
#include "resources/assets/MonoLoadAsset.h"

namespace {

using assetworld::AssetWorld;
using BF::AssetManager;
using BF::IAsset;

const std::string kA = "Assets/Bale/ui/A.prefab";
const std::string kB = "Assets/Bale/ui/B.prefab";
const std::string kC = "Assets/Bale/ui/C.prefab";

class Bindings : public AssetWorld {
protected:
    Bindings() {
        Template("ui", kA, "A");
        Template("ui", kB, "B");
        Template("more", kC, "C");
        Publish();
    }
};

// ---- ResLoad

TEST_F(Bindings, ResLoadCountsAndCallsTheAllLoadedCallbackOnce) {
    auto res = BF::Factory::CreateCustom();
    std::vector<std::string> ends;
    auto onEnd = [&](IAsset* h) { ends.push_back(h->assetPath()); };
    const auto type = rt::TypeOf<engine::Template>();
    IAsset* a = res->LoadAsset(kA, type, onEnd);
    EXPECT_EQ(res->LoadAsset(kA, type, onEnd), a);
    res->LoadAsset(kC, type, onEnd);
    int allEnds = 0;
    std::vector<std::string> seenAtAllEnd;
    res->onLoadAllEnd([&] {
        ++allEnds;
        seenAtAllEnd = ends;
    });
    EXPECT_TRUE(res->isLoading());
    EXPECT_EQ(res->assets[kA], 2);
    EXPECT_EQ(Refs(kA), 2);

    ASSERT_TRUE(StepUntil([&] { return !res->isLoading(); }));
    EXPECT_EQ(allEnds, 1);
    EXPECT_EQ(seenAtAllEnd.size(), 3u);  // after the third end callback
    // Cleared: a later load that ends does not call it again.
    res->LoadAsset(kB, type, onEnd);
    ASSERT_TRUE(StepUntil([&] { return !res->isLoading(); }));
    EXPECT_EQ(allEnds, 1);
    EXPECT_NE(res->GetAsset(kA), nullptr);

    // One release of a path loaded twice: one reference stays with the binding.
    res->Release(kA);
    EXPECT_EQ(res->assets[kA], 1);
    EXPECT_EQ(Refs(kA), 1);
    res->Release("Assets/none.prefab");
    EXPECT_EQ(log.Errors("Release assetPath:Assets/none.prefab not find!"), 1u);
    res->Reset();
    EXPECT_TRUE(res->assets.empty());
    EXPECT_EQ(Refs(kA), 0);
    EXPECT_EQ(Refs(kB), 0);
    EXPECT_EQ(Refs(kC), 0);
    EXPECT_EQ(log.Errors(), 1u);
}

TEST_F(Bindings, ResLoadMissingMemberAndReleaseWhileLoading) {
    auto res = BF::Factory::CreateCustom();
    const auto type = rt::TypeOf<engine::Template>();
    int nulls = 0;
    EXPECT_EQ(res->LoadAssetByGroup("ui/none.prefab", type, [&](IAsset* h) { nulls += h == nullptr; }), nullptr);
    EXPECT_EQ(log.Errors("group:Bale asset:ui/none.prefab not find!"), 1u);
    EXPECT_FALSE(res->isLoading());
    EXPECT_EQ(nulls, 0);  // never inside the call
    Step();
    EXPECT_EQ(nulls, 1);

    // A group member by its name with extension.
    IAsset* b = res->LoadAssetByGroup("ui/B.prefab", type, [](IAsset*) {});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->assetPath(), kB);

    // Everything given back while B still loads; a new load after that
    // still gets its all-loaded callback (the abandoned end does not count).
    res->Reset();
    EXPECT_EQ(Refs(kB), 0);
    int ends = 0, allEnds = 0, endsAtAllEnd = -1;
    res->LoadAsset(kA, type, [&](IAsset*) { ++ends; });
    res->onLoadAllEnd([&] {
        ++allEnds;
        endsAtAllEnd = ends;
    });
    ASSERT_TRUE(StepUntil([&] { return ends == 1; }));
    EXPECT_EQ(allEnds, 1);
    EXPECT_EQ(endsAtAllEnd, 1);
    EXPECT_EQ(Refs(kA), 1);
    res.reset();  // disposing gives back the rest
    EXPECT_EQ(Refs(kA), 0);
}

// A binding kept across a restart's teardown gives nothing back to the new
// request of a path it held: that reference was never its own.
TEST_F(Bindings, ResLoadAfterATeardownLeavesNewRequestsAlone) {
    auto res = BF::Factory::CreateCustom();
    const auto type = rt::TypeOf<engine::Template>();
    res->LoadAsset(kA, type, [](IAsset*) {});
    res->LoadAsset(kB, type, [](IAsset*) {});
    ASSERT_TRUE(StepUntil([&] { return !res->isLoading(); }));
    AssetManager::DestroyAll();
    BF::ABManager::Initialize();
    AssetManager::Load<engine::Template>(kA);
    AssetManager::Load<engine::Template>(kB);
    res->Release(kA);
    EXPECT_EQ(log.Errors("assetPath:" + kA + " not find!"), 1u);
    res->Reset();
    EXPECT_EQ(log.Errors("Release " + kA + " not find!"), 1u);
    EXPECT_EQ(log.Errors("Release " + kB + " not find!"), 1u);
    EXPECT_EQ(Refs(kA), 1);
    EXPECT_EQ(Refs(kB), 1);
}

TEST_F(Bindings, ResLoadComponentReleasesWithItsObject) {
    auto* go = engine::SceneObject::Create("Owner");
    BF::IBindRes* res = BF::Factory::GetOrCreate(go);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(BF::Factory::GetOrCreate(go), res);
    res->LoadAsset(kA, rt::TypeOf<engine::Template>(), [](IAsset*) {});
    ASSERT_TRUE(StepUntil([&] { return !res->isLoading(); }));
    EXPECT_EQ(Refs(kA), 1);
    engine::Object::Destroy(go);
    Step();
    EXPECT_EQ(Refs(kA), 0);
}

// ---- AutoRelease

// Shows a template by its name; the binding below puts it there.
class Shower : public engine::Behaviour {
public:
    std::string shown;
    int shows = 0;
};
class AutoShower : public BF::AutoRelease<Shower, engine::Template> {};

struct Show {
    void operator()(Shower* c, engine::Template* t) const {
        c->shown = t ? t->name() : "";
        ++c->shows;
    }
};

TEST_F(Bindings, AutoReleaseGivesSupersededLoadsBackAndShowsTheOldAssetMeanwhile) {
    auto* go = engine::SceneObject::Create("Image");
    auto* shower = go->AddComponent<Shower>();
    using Bind = BF::AutoRelease<Shower, engine::Template>;

    int waits = 0;
    Bind::OnBeginLoad = [&](Shower*) { ++waits; };
    struct Restore {
        ~Restore() { BF::AutoRelease<Shower, engine::Template>::OnBeginLoad = nullptr; }
    } restore;

    // Two Sets while the first still loads: its reference is given back at
    // once and its end does nothing.
    Bind::Set<AutoShower>(shower, kA, Show{});
    EXPECT_EQ(Refs(kA), 1);
    Bind::Set<AutoShower>(shower, kB, Show{});
    EXPECT_EQ(Refs(kA), 0);
    EXPECT_EQ(Refs(kB), 1);
    ASSERT_TRUE(StepUntil([&] { return shower->shows > 0; }));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(shower->shows, 1);
    EXPECT_EQ(shower->shown, "B");
    auto* binding = go->GetComponent<AutoShower>();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->request, AssetManager::GetRequest(kB));
    EXPECT_EQ(binding->last_request, nullptr);

    // The same path again: shown again at once, no new reference.
    Bind::Set<AutoShower>(shower, kB, Show{});
    EXPECT_EQ(shower->shows, 2);
    EXPECT_EQ(Refs(kB), 1);

    // A new path: B stays shown and referenced until C arrives.
    Bind::Set<AutoShower>(shower, kC, Show{});
    EXPECT_EQ(shower->shown, "B");
    EXPECT_EQ(Refs(kB), 1);
    EXPECT_EQ(binding->last_request, AssetManager::GetRequest(kB));
    ASSERT_TRUE(StepUntil([&] { return shower->shown == "C"; }));
    EXPECT_EQ(Refs(kB), 0);
    EXPECT_EQ(Refs(kC), 1);

    EXPECT_EQ(waits, 3);  // A, B and C had to wait
    // A done request of another path binds at once.
    Bind::Set<AutoShower>(shower, kB, Show{});
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(shower->shown, "B");
    EXPECT_EQ(Refs(kC), 0);
    EXPECT_EQ(Refs(kB), 1);

    // The empty path: both handles given back, the callback gets nothing.
    Bind::Set<AutoShower>(shower, "", Show{});
    EXPECT_EQ(shower->shown, "");
    EXPECT_EQ(Refs(kB), 0);
    EXPECT_EQ(binding->request, nullptr);

    Bind::Set<AutoShower>(nullptr, kA, Show{});
    EXPECT_EQ(log.Errors("component == null ap:" + kA), 1u);
}

TEST_F(Bindings, AutoReleaseOnAComponentMadeOnArrival) {
    using Bind = BF::AutoRelease<Shower, engine::Template>;
    auto* go = engine::SceneObject::Create("Made");
    Shower* made = nullptr;
    Bind::Set<AutoShower>(kA, [&](engine::Template* t) -> Shower* {
        made = go->AddComponent<Shower>();
        Show{}(made, t);
        return made;
    });
    ASSERT_TRUE(StepUntil([&] { return made != nullptr; }));
    EXPECT_EQ(made->shown, "A");
    EXPECT_EQ(Refs(kA), 1);  // the load's reference went to the binding
    auto* binding = go->GetComponent<AutoShower>();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->request, AssetManager::GetRequest(kA));
    // No component: the reference is given back.
    Bind::Set<AutoShower>(kA, [](engine::Template*) -> Shower* { return nullptr; });
    EXPECT_EQ(Refs(kA), 1);
    engine::Object::Destroy(go);
    Step();
    EXPECT_EQ(Refs(kA), 0);
}

// ---- ScriptorDisposable and Cache

TEST_F(Bindings, ADisposableDestroyedWithTwoHandlesGivesBothBack) {
    auto* go = engine::SceneObject::Create("Holder");
    auto* holder = go->AddComponent<AutoShower>();
    holder->request = AssetManager::Load<engine::Template>(kA);
    holder->last_request = AssetManager::Load<engine::Template>(kB);
    EXPECT_EQ(Refs(kA), 1);
    EXPECT_EQ(Refs(kB), 1);
    engine::Object::Destroy(go);
    Step();
    EXPECT_EQ(Refs(kA), 0);
    EXPECT_EQ(Refs(kB), 0);
}

TEST_F(Bindings, CacheIsOffUntilCreatedAndReleasesHoldersThatNeverWoke) {
    struct Restore {
        ~Restore() { BF::Cache::isCreate = false; }
    } restore;
    // Off: nothing is watched, no check is registered.
    BF::Cache::isCreate = false;
    auto* sleeping = engine::SceneObject::Create("Sleeping");
    sleeping->SetActive(false);
    sleeping->AddComponent<AutoShower>();
    EXPECT_EQ(BF::Cache::Count(), 0u);
    EXPECT_FALSE(BF::Cache::HasCheck());
    engine::Object::DestroyImmediate(sleeping);

    BF::Cache::isCreate = true;
    // Woken at once on an active object: watched only inside AddComponent.
    auto* awake = engine::SceneObject::Create("Awake");
    awake->AddComponent<AutoShower>();
    EXPECT_EQ(BF::Cache::Count(), 0u);
    EXPECT_FALSE(BF::Cache::HasCheck());

    // Destroyed before it woke (no OnDestroy): given back within one frame,
    // whether the check meets the destroyed component or only its memory's end.
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "destroyed at once" : "destroyed at the end of the frame");
        auto* go = engine::SceneObject::Create("Asleep");
        go->SetActive(false);
        auto* holder = go->AddComponent<AutoShower>();
        EXPECT_EQ(BF::Cache::Count(), 1u);
        EXPECT_TRUE(BF::Cache::HasCheck());
        holder->request = AssetManager::Load<engine::Template>(kA);
        holder->last_request = AssetManager::Load<engine::Template>(kB);
        if (immediate) {
            // Inside a frame, before the frame callbacks run: the check
            // meets the destroyed component itself.
            auto l = player->AddPhaseListener(engine::FramePhase::Update, 1, [&] {
                engine::Object::DestroyImmediate(go);
                BF::TimerMgrObj::Instance()->Update();
            });
            Frame(0.02);
            player->RemovePhaseListener(l);
        } else {
            engine::Object::Destroy(go);
            Step();
        }
        EXPECT_EQ(Refs(kA), 0);
        EXPECT_EQ(Refs(kB), 0);
        EXPECT_EQ(BF::Cache::Count(), 0u);
        EXPECT_FALSE(BF::Cache::HasCheck());
        Step();
    }

    // Woken later: it leaves the cache, and the check ends with the last one.
    auto* later = engine::SceneObject::Create("Later");
    later->SetActive(false);
    later->AddComponent<AutoShower>();
    EXPECT_TRUE(BF::Cache::HasCheck());
    later->SetActive(true);
    EXPECT_EQ(BF::Cache::Count(), 0u);
    EXPECT_FALSE(BF::Cache::HasCheck());
}

// ---- MonoLoadAsset

class Cell final : public BF::MonoLoadAsset {
public:
    std::vector<std::string> begins, ends;
    void Refresh() override {}

protected:
    void BeginLoad() override { begins.push_back(assetPath); }
    void LoadEnd(IAsset* asset) override { ends.push_back(asset->assetPath()); }
};

TEST_F(Bindings, MonoLoadAssetIgnoresAStaleEnd) {
    auto* cell = engine::SceneObject::Create("Cell")->AddComponent<Cell>();
    int bound = 0;
    cell->Load("ui/A", [&] { ++bound; });
    cell->Load("ui/B", [&] { ++bound; });
    EXPECT_EQ(cell->begins, (std::vector<std::string>{"ui/A", "ui/B"}));
    ASSERT_TRUE(StepUntil([&] { return bound > 0; }));
    for (int i = 0; i < 3; ++i) Step();
    // A's end came to a cell that wants B: ignored.
    EXPECT_EQ(cell->ends, std::vector<std::string>{kB});
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(cell->assetRequest, AssetManager::GetRequest(kB));
    EXPECT_EQ(Refs(kB), 1);  // the cell's own; the loader dropped its reference
    EXPECT_EQ(Refs(kA), 0);

    // The same name: called back at once.
    cell->Load("ui/B", [&] { ++bound; });
    EXPECT_EQ(bound, 2);
    // A new name: B stays bound until A arrives.
    cell->Load("ui/A");
    EXPECT_EQ(Refs(kB), 1);
    ASSERT_TRUE(StepUntil([&] { return cell->ends.size() == 2; }));
    EXPECT_EQ(Refs(kB), 0);
    EXPECT_EQ(Refs(kA), 1);
    engine::Object::Destroy(cell->sceneObject());
    Step();
    EXPECT_EQ(Refs(kA), 0);
}

// ---- AutoDestroy

TEST_F(Bindings, AutoDestroyHoldsOneReferenceAndLogsWithoutAHandle) {
    IAsset* a = AssetManager::Load<engine::Template>(kA);
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    auto* copy = engine::SceneObject::Create("Copy");
    BF::AutoDestroy::Add(copy, a);
    EXPECT_EQ(Refs(kA), 2);
    engine::Object::Destroy(copy);
    Step();
    EXPECT_EQ(Refs(kA), 1);
    EXPECT_EQ(log.Errors(), 0u);

    auto* bare = engine::SceneObject::Create("Bare");
    bare->AddComponent<BF::AutoDestroy>();
    engine::Object::Destroy(bare);
    Step();
    EXPECT_EQ(log.Errors("Bare destory but ont find request"), 1u);
    a->SubRef();
}

}  // namespace
