// Loads by short name (RALoad), the template cache with recycling, and the
// preload set.
#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/AssetLoad.h"
#include "resources/assets/RALoad.h"

namespace {

using assettest::AssetTest;
using BF::AssetManager;
using BF::IAsset;
using BF::RALoad;

const std::string kLogin = "Assets/Res/Bale/ui/Login.prefab";

int32_t Refs(IAsset* h) { return static_cast<AssetManager::AssetRequest*>(h)->RefCount(); }

class ShortNameTest : public AssetTest {
protected:
    ShortNameTest() {
        Bundle("ui", {{kLogin, Template("Login")}, {"Assets/Res/Bale/ui/v1.0/Box.prefab", Template("Box")}});
        Publish();
    }
    ~ShortNameTest() override {
        BF::AssetHelp::ac().ReleaseAll();
        BF::AssetHelp::preload().ReleaseAll();
    }
};

TEST_F(ShortNameTest, LoadPrefabResolvesAndDropsTheReferenceAfterTheCallback) {
    IAsset* seen = nullptr;
    int32_t refsInside = -1;
    RALoad::LoadPrefab("ui/Login", [&](IAsset* h) {
        seen = h;
        refsInside = h ? Refs(h) : -1;
    });
    EXPECT_EQ(seen, nullptr);
    ASSERT_TRUE(StepUntil([&] { return seen != nullptr; }));
    EXPECT_EQ(seen->assetPath(), kLogin);
    EXPECT_EQ(refsInside, 1);
    EXPECT_EQ(Refs(seen), 0);  // released right after the callback
    EXPECT_EQ(AssetManager::ZeroCount, 1);
}

TEST_F(ShortNameTest, NamesAndTheirFailures) {
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"ui/Login", true},             // the extension is appended
        {"ui/Login.prefab", true},      // already has one
        {"ui/v1.0/Box", false},         // a '.' anywhere: nothing appended
        {"ui/v1.0/Box.prefab", true},
        {"ui/Nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        bool called = false;
        IAsset* got = nullptr;
        RALoad::LoadPrefab(c.name, [&](IAsset* h) {
            called = true;
            got = h;
        });
        EXPECT_FALSE(called);
        ASSERT_TRUE(StepUntil([&] { return called; }));
        EXPECT_EQ(got != nullptr, c.found);
        EXPECT_EQ(log.Errors("not find!"), c.found ? 0u : 1u);
    }
    // An empty name: logged, no callback.
    bool called = false;
    EXPECT_EQ(RALoad::TryLoad<engine::Template>("", ".prefab", [&](IAsset*) { called = true; }), nullptr);
    EXPECT_EQ(log.Errors("TryLoad<Template> name is null!"), 1u);
    // TryLoad of a missing name is silent and calls back with null.
    log.Clear();
    EXPECT_EQ(RALoad::TryLoadPrefab("ui/Nothing", [&](IAsset* h) { called = h == nullptr; }), nullptr);
    Step();
    EXPECT_TRUE(called);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(ShortNameTest, FailingCallbackStillDropsTheReference) {
    IAsset* seen = nullptr;
    RALoad::LoadPrefab("ui/Login", [&](IAsset* h) {
        seen = h;
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(StepUntil([&] { return seen != nullptr; }));
    EXPECT_EQ(Refs(seen), 0);
    EXPECT_EQ(log.Errors("LoadPrefab:ui/Login error!"), 1u);
}

TEST_F(ShortNameTest, InstantiatePrefabGivesACopyHoldingTheTemplate) {
    engine::SceneObject* copy = nullptr;
    RALoad::InstantiatePrefab("ui/Login", [&](engine::SceneObject* o) { copy = o; });
    ASSERT_TRUE(StepUntil([&] { return copy != nullptr; }));
    EXPECT_EQ(copy->name(), AssetManager::Get(kLogin)->name());
    EXPECT_EQ(Refs(AssetManager::GetRequest(kLogin)), 1);  // the copy's own
}

TEST_F(ShortNameTest, CacheRecyclesInstancesAndReleaseCacheKeepsTheTemplate) {
    BF::IAssetLoad& ac = BF::AssetHelp::ac();
    engine::SceneObject* first = nullptr;
    ac.LoadPrefab("ui/Login", [&](engine::SceneObject* o) { first = o; });
    ASSERT_TRUE(StepUntil([&] { return first != nullptr; }));
    IAsset* request = AssetManager::GetRequest(kLogin);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(Refs(request), 2);  // the entry's and the copy's

    // A second load of a done entry gives a new copy at once.
    engine::SceneObject* second = nullptr;
    ac.LoadPrefab("ui/Login", [&](engine::SceneObject* o) { second = o; });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(Refs(request), 3);

    // A recycled copy comes back from the next load without a new one.
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    first->transform()->SetParent(parent->transform());
    ac.Recycle("ui/Login", first);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->transform()->parent(), nullptr);
    engine::SceneObject* back = nullptr;
    ac.LoadPrefab("ui/Login", [&](engine::SceneObject* o) { back = o; });
    EXPECT_EQ(back, first);
    EXPECT_EQ(Refs(request), 3);

    // ReleaseCache destroys what is recycled; the template stays loaded.
    ac.Recycle("ui/Login", back);
    engine::Handle<engine::SceneObject> recycled(back);
    ac.ReleaseCache();
    Step();
    EXPECT_FALSE(recycled);
    EXPECT_EQ(Refs(request), 2);  // the entry's and the second copy's
    EXPECT_TRUE(request->isDone());
    EXPECT_NE(request->asset(), nullptr);

    // Recycling under a name without an entry destroys the instance.
    engine::Handle<engine::SceneObject> stray(second);
    ac.Recycle("ui/Other", second);
    Step();
    EXPECT_FALSE(stray);
    ac.ReleaseAll();
    EXPECT_EQ(Refs(request), 0);
}

TEST_F(ShortNameTest, PreloadInstantiateOnlyOnceDone) {
    BF::IPreloadAsset& preload = BF::AssetHelp::preload();
    preload.Preload("ui/Login");
    preload.Preload("ui/Nothing");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"ui/Login", "PreloadAsset ui/Login asset not load end!"},
        {"ui/Nothing", "PreloadAsset ui/Nothing asset is null!"},
        {"ui/Other", "PreloadAsset ui/Other not preload!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preload.Instantiate(c.name), nullptr);
        EXPECT_EQ(log.Errors(c.reason), 1u);
    }
    IAsset* request = AssetManager::GetRequest(kLogin);
    ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
    engine::SceneObject* copy = preload.Instantiate("ui/Login");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(Refs(request), 2);
    preload.ReleaseAll();
    EXPECT_EQ(Refs(request), 1);
}

// The caches live for the process; a restart's teardown retires their
// handles, and the entries load again instead of waiting on a dead handle.
TEST_F(ShortNameTest, CachesLoadAgainAfterATeardown) {
    BF::IAssetLoad& ac = BF::AssetHelp::ac();
    BF::IPreloadAsset& preload = BF::AssetHelp::preload();
    engine::SceneObject* copy = nullptr;
    ac.LoadPrefab("ui/Login", [&](engine::SceneObject* o) { copy = o; });
    preload.Preload("ui/Login");
    ASSERT_TRUE(StepUntil([&] { return copy != nullptr; }));

    AssetManager::DestroyAll();
    BF::ABManager::Initialize();  // the restart reads the table again
    copy = nullptr;
    ac.LoadPrefab("ui/Login", [&](engine::SceneObject* o) { copy = o; });
    EXPECT_EQ(preload.Instantiate("ui/Login"), nullptr);
    EXPECT_EQ(log.Errors("PreloadAsset ui/Login not preload!"), 1u);
    preload.Preload("ui/Login");
    ASSERT_TRUE(StepUntil([&] { return copy != nullptr; }));
    IAsset* request = AssetManager::GetRequest(kLogin);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(copy->name(), "Login");
    EXPECT_NE(preload.Instantiate("ui/Login"), nullptr);
    EXPECT_EQ(Refs(request), 4);  // the entry's, the preload's and the two copies'
}

}  // namespace
