// Asset requests: one per path with counts, callbacks on later frames in
// order, reuse before an unload pass, the idle-unload rule, sprites through
// their atlas, copies of templates, scenes, failures.
#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "engine/content/SceneManager.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "app/host/ProgramConfig.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/content/AssetResolver.h"
#include "resources/ResourcesInit.h"
#include "resources/assets/AutoDestroy.h"

namespace {

using assettest::AssetTest;
using BF::AssetManager;
using BF::IAsset;

// The tests use this path both whole and in parts: LoadByGroup with group "Bale" and name
// "ui/Login.prefab" has to resolve to it, so the folder layout matters to more than one test.
const std::string kLogin = "Assets/Res/Bale/ui/Login.prefab";

// Both loads are issued before any frame runs, so the second finds the first still loading and
// joins it. References count callers, giving 2, while Count and LoadingCount count requests,
// giving 1.
TEST_F(AssetTest, OneRequestPerPathCallbacksOnALaterFrameInOrder) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    std::vector<std::pair<int, IAsset*>> ends;
    IAsset* a = AssetManager::Load<engine::Template>(kLogin, [&](IAsset* h) { ends.push_back({1, h}); });
    IAsset* b = AssetManager::Load<engine::Template>(kLogin, [&](IAsset* h) { ends.push_back({2, h}); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(AssetManager::Count(), 1);
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(a)->RefCount(), 2);
    EXPECT_FALSE(a->isDone());
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(AssetManager::LoadingCount, 1);
    // The condition is read between frames. Once it holds, the callbacks must already have run in
    // the step that finished the request, as their results are checked with no further frame.
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], std::make_pair(1, a));
    EXPECT_EQ(ends[1], std::make_pair(2, a));
    EXPECT_NE(dynamic_cast<engine::Template*>(a->asset()), nullptr);
    EXPECT_NE(a->assetBundle(), nullptr);
    EXPECT_EQ(AssetManager::LoadingCount, 0);
    EXPECT_EQ(log.Errors(), 0u);

    // A done path: the count rises, the callback waits for the next frame.
    bool third = false;
    // The handle comes back from the call itself even though the callback is deferred. That lets
    // the caller store it before its callback runs, whether or not the asset was loaded already.
    EXPECT_EQ(AssetManager::Load<engine::Template>(kLogin, [&](IAsset* h) { third = h == a; }), a);
    EXPECT_FALSE(third);
    Step();
    EXPECT_TRUE(third);
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(a)->RefCount(), 3);
}

// A request at zero references stays registered and only adds to ZeroCount. Loading its path again
// must revive that same request with its asset, taking ZeroCount from 1 back to 0 and starting no
// new load.
TEST_F(AssetTest, ReleaseToZeroThenLoadBeforeAPassTakesTheSameRequest) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    IAsset* a = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    engine::Object* loaded = a->asset();
    EXPECT_EQ(AssetManager::ZeroCount, 0);
    a->SubRef();
    EXPECT_EQ(AssetManager::ZeroCount, 1);
    // This frame gives the idle check a chance to run. One idle request is far below the 30 the
    // next test needs, so the request must survive it.
    Step();
    IAsset* again = AssetManager::Load<engine::Template>(kLogin);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->isDone());
    EXPECT_EQ(again->asset(), loaded);
    EXPECT_EQ(AssetManager::ZeroCount, 0);
    EXPECT_EQ(AssetManager::LoadingCount, 0);
}

// Pins the exact threshold of the idle unload. The bundle holds 30 templates, but t0 to t28 are
// loaded and released first, and t29 is kept back to tip the count from 29 to 30.
TEST_F(AssetTest, IdleRequestsUnloadAtThirtyNotTwentyNine) {
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 30; ++i) entries["Assets/Res/Bale/t" + std::to_string(i) + ".prefab"] = Template("T");
    Bundle("many", entries);
    Publish();
    std::vector<IAsset*> handles;
    for (int i = 0; i < 29; ++i) handles.push_back(AssetManager::Load<engine::Template>("Assets/Res/Bale/t" + std::to_string(i) + ".prefab"));
    ASSERT_TRUE(StepUntil([&] { return handles.back()->isDone(); }));
    // An engine handle tests false once its object is destroyed. It is taken while the asset is
    // surely alive, so the last line of the test can tell a real unload from mere removal from the
    // table.
    engine::Handle<engine::Object> first(handles[0]->asset());
    for (IAsset* h : handles) h->SubRef();
    EXPECT_EQ(AssetManager::ZeroCount, 29);
    // Several frames rather than one, so that a check that runs late would still be caught
    // unloading below the limit. The 29 requests share one bundle, hence the bundle total of 1.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(AssetManager::Count(), 29);  // 29 idle: nothing goes
    EXPECT_EQ(BF::AssetBundleLoad::TotalCount(), 1);

    // The frames spent waiting for this load pass with 29 requests idle, so none of them may go in
    // the meantime. Its release then makes the thirtieth.
    IAsset* last = AssetManager::Load<engine::Template>("Assets/Res/Bale/t29.prefab");
    ASSERT_TRUE(StepUntil([&] { return last->isDone(); }));
    last->SubRef();
    EXPECT_EQ(AssetManager::ZeroCount, 30);
    // After this frame the pointers in handles and in last belong to unloaded requests, so only
    // counters and the engine handle are read from here on.
    Step();  // the armed check finds 30 and unloads every idle request with the bundle
    EXPECT_EQ(AssetManager::Count(), 0);
    EXPECT_EQ(AssetManager::ZeroCount, 0);
    EXPECT_EQ(BF::ABManager::Assets.Count(), 0u);
    EXPECT_EQ(BF::AssetBundleLoad::TotalCount(), 0);
    EXPECT_FALSE(first);  // unloaded with its bundle
}

// The atlas table's answer for the tests: sprites of Assets/UI/ are packed in one atlas.
std::shared_ptr<const std::vector<std::string>> UiAtlas(const std::string& path) {
    // Built from a count and a value, so the vector has one element. Being static, the same list
    // is shared by each call.
    static const auto one = std::make_shared<const std::vector<std::string>>(1, "Assets/Atlas/ui.atlas");
    if (path.starts_with("Assets/UI/")) return one;
    // Null means that no atlas is listed for the path. The atlas file itself gets this answer,
    // since it lies outside Assets/UI/, and so it loads straight from its bundle.
    return nullptr;
}

// The sprite request takes no bundle of its own: it requests the atlas, waits for it and takes its
// sprite from there. The test follows that path up to the asset, then back down through the
// release of both requests.
TEST_F(AssetTest, SpriteResolvedThroughItsOnlyAtlas) {
    const std::string png = Png();
    Bundle("atlas/ui", {{"Assets/Atlas/ui.atlas", R"({"tag": "ui", "sprites": ["Assets/UI/a.png", "Assets/UI/b.png"]})"},
                        {"Assets/UI/a.png", png},
                        {"Assets/UI/b.png", png}});
    Publish();
    // Must be set before the first Load, because the atlas list is looked up when a request is
    // made. The fixture's destructor clears it again for the next test.
    AssetManager::s_GetAtlases = &UiAtlas;
    bool registeredFirst = false;
    IAsset* atlasHandle = nullptr;
    IAsset* sprite = AssetManager::Load<engine::Sprite>("Assets/UI/a.png", [&](IAsset*) {
        // Looked up by path inside the callback, to show that the atlas request is still
        // registered when the sprite ends. It is compared with the caller's own handle further
        // down.
        atlasHandle = AssetManager::GetRequest("Assets/Atlas/ui.atlas");
    });
    // The atlas itself is registered with the engine before its own callbacks run.
    IAsset* atlas = AssetManager::Load<engine::SpriteAtlas>("Assets/Atlas/ui.atlas", [&](IAsset* h) {
        // The second operand is needed: with an unregistered atlas and a null asset, both sides of
        // the comparison would be null and the equality alone would pass.
        registeredFirst = engine::SpriteAtlasManager::Find("ui") == h->asset() && h->asset();
    });
    ASSERT_TRUE(StepUntil([&] { return sprite->isDone(); }));
    EXPECT_TRUE(registeredFirst);
    auto* s = dynamic_cast<engine::Sprite*>(sprite->asset());
    ASSERT_NE(s, nullptr);
    auto* sa = dynamic_cast<engine::SpriteAtlas*>(atlas->asset());
    ASSERT_NE(sa, nullptr);
    // Compares addresses, not names: the request must hand out the atlas's own sprite object and
    // not a second one made from the png in the bundle.
    EXPECT_EQ(s, sa->GetSprite("a"));
    EXPECT_EQ(sprite->assetBundle(), nullptr);  // no bundle of its own
    EXPECT_EQ(atlasHandle, atlas);
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(sprite)->atlas(), std::vector<std::string>{"Assets/Atlas/ui.atlas"});

    // The atlas's own caller lets go; the sprite's last release and two passes unload the atlas.
    atlas->SubRef();
    // The atlas had two references, the caller's and the sprite's. The caller's is gone, so the
    // atlas stands at 1 while the sprite drops to 0.
    sprite->SubRef();
    // The first pass unloads the idle sprite, which gives back its reference on the atlas. The
    // atlas becomes idle only then and is still registered afterwards, so it takes the second pass
    // to remove it.
    AssetManager::UnloadUnusedAssets();
    EXPECT_EQ(AssetManager::GetRequest("Assets/UI/a.png"), nullptr);
    EXPECT_NE(AssetManager::GetRequest("Assets/Atlas/ui.atlas"), nullptr);
    AssetManager::UnloadUnusedAssets();
    EXPECT_EQ(AssetManager::GetRequest("Assets/Atlas/ui.atlas"), nullptr);
    EXPECT_EQ(BF::AssetBundleLoad::TotalCount(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

// A damaged atlas table: an asset listed as its own atlas, two atlases
// listed as each other's.
std::shared_ptr<const std::vector<std::string>> LoopingAtlases(const std::string& path) {
    using Paths = std::vector<std::string>;
    // Following these lists blindly would never end: x needs y, y needs x, and the prefab below
    // needs itself.
    if (path == "Assets/Atlas/x.atlas") return std::make_shared<const Paths>(Paths{"Assets/Atlas/y.atlas"});
    if (path == "Assets/Atlas/y.atlas") return std::make_shared<const Paths>(Paths{"Assets/Atlas/x.atlas"});
    if (path == "Assets/UI/self.prefab") return std::make_shared<const Paths>(Paths{"Assets/UI/self.prefab"});
    return nullptr;
}

// Loading x requests y, but y is loaded without its own list, so it does not wait for x in return.
// The chain stops after one level whatever the table says.
TEST_F(AssetTest, AtlasListsThatLoopStillEnd) {
    Bundle("ui", {{"Assets/Atlas/x.atlas", R"({"tag": "x", "sprites": []})"},
                  {"Assets/Atlas/y.atlas", R"({"tag": "y", "sprites": []})"},
                  {"Assets/UI/self.prefab", Template("Self")}});
    Publish();
    AssetManager::s_GetAtlases = &LoopingAtlases;
    IAsset* x = AssetManager::Load<engine::SpriteAtlas>("Assets/Atlas/x.atlas");
    IAsset* self = AssetManager::Load<engine::Template>("Assets/UI/self.prefab");
    // Nobody asked for y by name. Finding it before any frame has run shows that Load requests the
    // listed atlases within the call.
    IAsset* y = AssetManager::GetRequest("Assets/Atlas/y.atlas");
    ASSERT_NE(y, nullptr);
    // Requests waiting for each other would never be done. StepUntil gives up after 20 frames, so
    // such a loop shows as a failed assertion and not as a hang.
    ASSERT_TRUE(StepUntil([&] { return x->isDone() && y->isDone() && self->isDone(); }));
    EXPECT_NE(x->asset(), nullptr);
    EXPECT_NE(y->asset(), nullptr);
    EXPECT_NE(self->asset(), nullptr);
    // The atlas a request waits for loads without the atlases listed for it.
    EXPECT_TRUE(static_cast<AssetManager::AssetRequest*>(y)->atlas().empty());
    // The entry naming the asset itself is dropped, so the prefab loads from its bundle like one
    // without an atlas.
    EXPECT_TRUE(static_cast<AssetManager::AssetRequest*>(self)->atlas().empty());
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(y)->RefCount(), 1);  // x's
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(x)->RefCount(), 1);  // the caller's
    EXPECT_EQ(log.Errors(), 0u);
}

// Each copy keeps its template's request alive with one reference: 1 for the caller plus 1 for the
// copy makes 2. Destroying the copy gives back only the copy's own, leaving the caller's.
TEST_F(AssetTest, InstantiatedCopyHoldsOneReferenceUntilDestroyed) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    IAsset* a = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    auto* request = static_cast<AssetManager::AssetRequest*>(a);
    engine::SceneObject* copy = a->Instantiate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), a->asset()->name());
    EXPECT_EQ(copy->name().find("(Clone)"), std::string::npos);
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_NE(copy->GetComponent<BF::AutoDestroy>(), nullptr);
    EXPECT_EQ(request->RefCount(), 2);
    // Destroy only marks the copy, and the engine removes it as the frame ends. The reference must
    // follow the real removal, because the copy may still use the template until then.
    engine::Object::Destroy(copy);
    EXPECT_EQ(request->RefCount(), 2);  // until the end of the frame
    Step();
    EXPECT_EQ(request->RefCount(), 1);

    // A request without an asset, or one that is no template, gives null.
    IAsset* none = AssetManager::Load<engine::Template>("Assets/none.prefab");
    // A failed load still ends as done, so isDone alone does not promise an asset. Instantiate has
    // to check for itself, and it logs and returns null.
    ASSERT_TRUE(StepUntil([&] { return none->isDone(); }));
    EXPECT_EQ(none->Instantiate(), nullptr);
    EXPECT_EQ(log.Errors("Instantiate url:Assets/none.prefab is null!"), 1u);
}

TEST_F(AssetTest, PathNotInTheTableEndsNextFrameWithNull) {
    // No bundle was made, so the published table is empty and the lookup of any path fails.
    Publish();
    bool called = false;
    IAsset* h = AssetManager::Load<engine::Template>("Assets/none.prefab", [&](IAsset* r) {
        called = true;
        EXPECT_TRUE(r->isDone());
        EXPECT_EQ(r->asset(), nullptr);
    });
    // Even a failure known at once is not reported from inside Load. Callers can rely on the
    // callback coming after they have received the handle.
    EXPECT_FALSE(called);
    Step();
    EXPECT_TRUE(called);
    EXPECT_TRUE(h->isDone());
    // Two separate errors are expected: one from the lookup that finds no bundle, one from the
    // request that ends without an asset.
    EXPECT_EQ(log.Errors("assetPath:Assets/none.prefab not find AB!"), 1u);
    EXPECT_EQ(log.Errors("url:Assets/none.prefab asset is null!"), 1u);
}

TEST_F(AssetTest, DamagedBundleEndsItsRequestsWithNull) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    // Overwritten only after Publish, so the table still lists the asset and its lookup succeeds.
    // The failure then comes from opening the bundle, a different path from that of an unlisted
    // asset.
    packtest::WriteFile(dir / "AB/ui", "not a bundle at all");
    int calls = 0;
    // The comparison adds 1 only when the asset is null, so a total of 1 proves both that the
    // callback ran once and that it got no asset.
    IAsset* a = AssetManager::Load<engine::Template>(kLogin, [&](IAsset* h) { calls += h->asset() == nullptr; });
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Errors("load ab:ui is null Count:1 LoadingCount:0!"), 1u);
    EXPECT_EQ(log.Errors("OnLoadAssetEnd:" + kLogin + " is null!"), 1u);
}

// An exception from one callback must neither leave the walk nor stop the request from finishing.
// The callbacks that follow still run in order, and the error is logged once.
TEST_F(AssetTest, FailingCallbackIsLoggedAndTheOthersRun) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    std::vector<int> order;
    IAsset* a = AssetManager::Load<engine::Template>(kLogin, [&](IAsset*) {
        order.push_back(1);
        throw std::runtime_error("boom");
    });
    // A callback appended during the walk runs in the same walk.
    a->AddEnd([&](IAsset* h) {
        order.push_back(2);
        // Adds to the list that is being walked at this moment, so the walk has to cope with the
        // list growing under it. An iterator kept across the call could become invalid.
        h->AddEnd([&](IAsset*) { order.push_back(3); });
    });
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.Errors("url:" + kLogin), 1u);
}

TEST_F(AssetTest, SecondLoadSceneOfOnePathFailsBeforeTheEngineLoad) {
    const std::string scene = "Assets/Res/Scenes/Town.orrin";
    Bundle("scenes/town", {{scene, Template("TownRoot")}});
    Publish();
    std::vector<BF::ABManager::Asset*> ends;
    // Scene loads hand their callback the bundle asset and not a request, which is why the counts
    // below are read from the bundle's record.
    AssetManager::LoadScene(scene, 1, [&](BF::ABManager::Asset* a) { ends.push_back(a); });
    ASSERT_TRUE(StepUntil([&] { return !ends.empty(); }));
    EXPECT_NE(engine::SceneObject::Find("TownRoot"), nullptr);
    BF::ABManager::Asset* bundle = BF::ABManager::Get("scenes/town");
    ASSERT_NE(bundle, nullptr);
    // The loaded scene itself holds this one reference, and it keeps it until UnloadScene.
    EXPECT_EQ(bundle->RefCount, 1);

    AssetManager::LoadScene(scene, 1, [&](BF::ABManager::Asset* a) { ends.push_back(a); });
    // A fixed number of frames, as the point is that nothing happens: there is no condition to
    // wait for when the second callback must not come.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(log.Errors("LoadScene:" + scene), 1u);
    EXPECT_EQ(bundle->RefCount, 1);  // the second count was given back

    // The bundle's reference is given back within the call, while the scene's objects leave on a
    // later frame. The count is therefore checked at once and the object only after stepping.
    AssetManager::UnloadScene(scene);
    EXPECT_EQ(bundle->RefCount, 0);
    // The result is not used here, because the next line checks the same condition and reports it.
    StepUntil([] { return engine::SceneObject::Find("TownRoot") == nullptr; });
    EXPECT_EQ(engine::SceneObject::Find("TownRoot"), nullptr);
}

// Every bundle asset released on its own (the hot-update code may): a request
// loaded before gives nothing back to the records, which now serve others.
TEST_F(AssetTest, ReleasedBundleAssetsAreLeftAloneByOlderRequests) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Bundle("other", {{"Assets/Res/Bale/Other.prefab", Template("Other")}});
    Publish();
    IAsset* login = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return login->isDone(); }));
    // Clears only the bundle side. The login request stays registered with its asset manager and
    // still has its caller's reference, so its later release runs against records that were
    // dropped.
    BF::ABManager::DestroyAll();
    IAsset* other = AssetManager::Load<engine::Template>("Assets/Res/Bale/Other.prefab");
    ASSERT_TRUE(StepUntil([&] { return other->isDone(); }));
    // With one caller for the other prefab, its record must stand at 1. This is the count that a
    // stale release from the login request would wrongly lower.
    BF::ABManager::Asset* record = BF::ABManager::Get("other");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->RefCount, 1);
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(login)->abName(), nullptr);
    // Takes the old request from 1 to 0, and the pass after it unloads it. Had it kept its link to
    // a record, that unload would take a count from it, so the record is read again afterwards.
    login->SubRef();
    AssetManager::UnloadUnusedAssets();
    EXPECT_EQ(record->RefCount, 1);
    EXPECT_NE(other->asset(), nullptr);
}

// A teardown while the engine loads the scene: the end callback, which would
// get a released bundle asset, is dropped.
TEST_F(AssetTest, TeardownDuringASceneLoadDropsItsEnd) {
    const std::string scene = "Assets/Res/Scenes/Town.orrin";
    Bundle("scenes/town", {{scene, Template("TownRoot")}});
    Publish();
    int ends = 0;
    AssetManager::LoadScene(scene, 1, [&](BF::ABManager::Asset*) { ++ends; });
    // The path appears in Scenes while the engine is still loading, before the end callback.
    // Stopping at this point, and checking that no end has come, puts the teardown inside that
    // window.
    ASSERT_TRUE(StepUntil([&] { return AssetManager::Scenes.Contains(scene); }));
    EXPECT_EQ(ends, 0);
    AssetManager::DestroyAll();
    // Leaves the engine time to finish the load it had started, so that a callback which was kept
    // by mistake would show up.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(ends, 0);
}

TEST_F(AssetTest, DebugAndSummaryTexts) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    IAsset* a = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    std::string summary;
    AssetManager::GetSummaryInfo(summary);
    EXPECT_EQ(summary, "资源总数:0/1\nAB总数:1\n");
    // One Load takes one reference on each of three levels: the asset request, the bundle's record
    // and the open bundle. The text lists them in that order, each section with a count of 1.
    EXPECT_EQ(AssetManager::GetDebugInfo(),
              "AssetRequest Count:1\nasset:" + kLogin + " refCount:1\n"
              "AssetBundles.Asset Count:1\nasset:ui refCount:1\n"
              "AssetBundle Count:1\nasset:ui refCount:1\n");
}

// The engine's {"asset": path} resolver: a live request's asset, else the
// asset from its open bundle, else nothing.
TEST_F(AssetTest, ResolverAnswersFromRequestsAndOpenBundles) {
    // Login will have a live request, while Other is never requested but shares Login's bundle and
    // so can be read once that is open. The prefab in "closed" is listed in the table, yet its
    // bundle is never opened.
    Bundle("ui", {{kLogin, Template("Login")}, {"Assets/Res/Bale/ui/Other.prefab", Template("Other")}});
    Bundle("closed", {{"Assets/Res/Closed.prefab", Template("Closed")}});
    Publish();
    // Puts the resolver in place for the engine. The fixture's teardown does not undo it, so the
    // test pairs it with Uninstall at its end.
    BF::ResourcesInit::Install();
    IAsset* a = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return a->isDone(); }));
    EXPECT_EQ(engine::ResolveAsset(kLogin, nullptr), a->asset());
    engine::Object* other = engine::ResolveAsset("Assets/Res/Bale/ui/Other.prefab", rt::TypeOf<engine::Template>());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->name(), BF::ABManager::Get("ui")->assetBundle()->LoadAsset("Assets/Res/Bale/ui/Other.prefab")->name());
    // Being listed is not enough. The resolver answers within the call and must not open a bundle
    // to do so, so a closed one gives null just like an unknown path.
    EXPECT_EQ(engine::ResolveAsset("Assets/Res/Closed.prefab", nullptr), nullptr);
    EXPECT_EQ(engine::ResolveAsset("Assets/none.prefab", nullptr), nullptr);
    EXPECT_EQ(AssetManager::Count(), 1);  // nothing was requested
    BF::ResourcesInit::Uninstall();
}

}  // namespace

namespace {

// A teardown drops every request, bundle and pending callback; loads work again after it.
TEST_F(AssetTest, DestroyAllDropsPendingCallbacksAndStartsAfresh) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    int calls = 0;
    IAsset* first = AssetManager::Load<engine::Template>(kLogin, [&](IAsset*) { ++calls; });
    // One frame gets the load under way without finishing it, so the teardown meets a request that
    // still has a callback waiting.
    Step();
    AssetManager::DestroyAll();
    EXPECT_EQ(AssetManager::Count(), 0);
    EXPECT_EQ(AssetManager::LoadingCount, 0);
    EXPECT_EQ(AssetManager::ZeroCount, 0);
    EXPECT_EQ(BF::AssetBundleLoad::TotalCount(), 0);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(calls, 0);

    BF::ABManager::Initialize();  // a restart reads the table again
    IAsset* again = AssetManager::Load<engine::Template>(kLogin, [&](IAsset*) { ++calls; });
    ASSERT_TRUE(StepUntil([&] { return again->isDone(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(again->asset(), nullptr);
    // A handle held across the teardown is retired: never handed out again,
    // and its holder's late release touches nobody's count.
    EXPECT_NE(again, first);
    // Down, up and down again tries both ways a late holder may touch its handle. On a live
    // request the count would pass through zero and raise ZeroCount; here it must stay 0. The
    // handle must also remain valid memory after the teardown, since it is still called.
    first->SubRef();
    first->AddRef();
    first->SubRef();
    EXPECT_EQ(static_cast<AssetManager::AssetRequest*>(again)->RefCount(), 1);
    EXPECT_EQ(AssetManager::ZeroCount, 0);
    EXPECT_EQ(first->asset(), nullptr);
}

TEST_F(AssetTest, LoadByGroupOfAMissingNameCallsBackWithNull) {
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    std::vector<IAsset*> got;
    // The return value is null, yet the callback is still made, with null. A caller that only
    // waits for its callback is therefore not left hanging by a wrong name.
    EXPECT_EQ(AssetManager::LoadByGroup<engine::Template>("Bale", "ui/None.prefab", [&](IAsset* h) { got.push_back(h); }),
              nullptr);
    EXPECT_EQ(log.Errors("group:Bale asset:ui/None.prefab not find!"), 1u);
    IAsset* h = AssetManager::LoadByGroup<engine::Template>("Bale", "ui/Login.prefab", [&](IAsset* r) { got.push_back(r); });
    ASSERT_NE(h, nullptr);
    // Waits for both callbacks together. The positions in the list then show that the failed load
    // reported first and the good one second.
    ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(got[1], h);
}

TEST_F(AssetTest, ReleaseLangReportsLanguageAssetsStillHeld) {
    Bundle("lang_res/texts", {{"Assets/Res/Lang/hello.prefab", Template("Hello")}});
    Bundle("ui", {{kLogin, Template("Login")}});
    Publish();
    IAsset* lang = AssetManager::Load<engine::Template>("Assets/Res/Lang/hello.prefab");
    IAsset* ui = AssetManager::Load<engine::Template>(kLogin);
    ASSERT_TRUE(StepUntil([&] { return lang->isDone() && ui->isDone(); }));
    EXPECT_TRUE(static_cast<AssetManager::AssetRequest*>(lang)->isLangRes());
    EXPECT_FALSE(static_cast<AssetManager::AssetRequest*>(ui)->isLangRes());
    ui->SubRef();
    // Unlike the check made each frame, this unloads idle requests without waiting for 30 of them:
    // the single released one goes at once. The language asset still has its caller's reference,
    // so it stays and is reported.
    AssetManager::ReleaseLang();
    EXPECT_EQ(AssetManager::GetRequest(kLogin), nullptr);  // idle: unloaded
    EXPECT_EQ(log.Errors("Assets/Res/Lang/hello.prefab相关资源未卸载!"), 1u);
    lang->SubRef();
    log.Clear();
    AssetManager::ReleaseLang();
    EXPECT_EQ(log.count(), 0u);
    // With the last reference gone the second call has nothing to report and unloads the language
    // asset too, which leaves the table empty.
    EXPECT_EQ(AssetManager::Count(), 0);
}

}  // namespace

namespace {

// Each bundle source opens a bundle that starts inside a larger file, and
// its Unload takes the bundle and what was loaded from it.
TEST_F(AssetTest, SourcesOpenABundleAtAnOffset) {
    engine::bundle::Builder builder;
    builder.AddText(kLogin, Template("Login"));
    const std::vector<uint8_t> bundle = builder.Build("ui");
    const std::string file = dir / "pack.bin";
    // The bundle lies between 100 filler bytes and a tail. A source that ignored the offset would
    // start reading in the filler, and one that ignored the length would run on into the tail.
    packtest::WriteFile(file, std::string(100, 'x') + std::string(bundle.begin(), bundle.end()) + "tail");
    struct Case {
        const char* name;
        // The four factories share one signature of path, offset and length, so one loop can drive
        // them all through the same steps.
        BF::IABPtr (*create)(const std::string&, int64_t, int64_t);
        bool atOnce;
    } cases[] = {
        {"FileOffset", &BF::FileOffset::Create, false},
        {"FileStreamOffset", &BF::FileStreamOffset::Create, false},
        {"ABFileSync", &BF::ABFileSync::Create, true},
        {"ABStreamSync", &BF::ABStreamSync::Create, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BF::IABPtr source = c.create(file, 100, int64_t(bundle.size()));
        // The two synchronous sources must be finished when Create returns, and the other two must
        // not be. Checking for equality catches an error in either direction.
        EXPECT_EQ(source->isDone(), c.atOnce);
        ASSERT_TRUE(StepUntil([&] { return source->isDone(); }));
        engine::AssetBundle* b = source->assetBundle();
        ASSERT_NE(b, nullptr);
        // Called before anything is loaded from the bundle, so the load on the next line shows
        // that the bundle stays usable afterwards, whichever source opened it.
        source->TryCloseStream();
        engine::Handle<engine::Object> loaded(b->LoadAsset(kLogin));
        ASSERT_TRUE(loaded);
        source->Unload();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(source->assetBundle(), nullptr);
    }
    // A load still running when unloaded: logged, and its bundle goes when it arrives.
    BF::IABPtr early = BF::FileOffset::Create(file, 100, 0);
    // No frame has run since Create, so there is no bundle to unload yet. The source has to
    // remember the request and act on it when the load completes.
    early->Unload();
    EXPECT_EQ(log.Errors("abcr.assetBundle == null"), 1u);
    for (int i = 0; i < 4; ++i) Step();
    // The engine's own list is checked because the source no longer gives access to the late
    // bundle. Being empty, it also shows that the four bundles from the loop are gone.
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

}  // namespace

namespace {

TEST_F(AssetTest, VersionInfoNamesProgramAndResources) {
    // Written before Publish, which opens the resource set on this folder. The line break at the
    // end must not reach the text, as the expected string ends in "res:1.2.3".
    packtest::WriteFile(dir / "resoruce_config", "1.2.3\n");
    Publish();
    const std::string expected = "app:" + BF::ProgramConfig::Default().version.ToString() + "\nres:1.2.3";
    EXPECT_EQ(AssetManager::VersionInfo(), expected);
    // With the set released the version can no longer come from it, so the same answer as before
    // has to come from the text kept by the first call.
    BF::ResourcesPack::Release();
    EXPECT_EQ(AssetManager::VersionInfo(), expected);  // kept for the process
}

}  // namespace
