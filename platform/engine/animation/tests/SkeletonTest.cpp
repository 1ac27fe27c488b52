// The skeletal runtime: data assets and their refusals, plays with a
// completion callback, meshes built from the pose (one sub-mesh per blend
// material run, or one), update modes, hand steps and immediate builds, the
// rebuild events, and the mesh drawn by a camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/animation/Skeleton.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "runtime/Registry.h"

namespace {

using namespace engine;

class Skeleton : public enginetest::EngineTest {
protected:
    Skeleton() {
        Skeletons::ResetSpacing();
        Skeletons::SetManual(true);
        normal = Material::Create(Shader::Find("Unlit/Transparent"), "normal");
        additive = Material::Create(Shader::Find("Unlit/Transparent"), "additive");
        data = SkeletonDataAsset::Create("hero");
        data->material(normal);
        // Region 0: 200 x 100 px from (-100, -50), normal; region 1: additive.
        EXPECT_TRUE(data->AddRegion({"body", -100, -50, 200, 100, 0, 0, 1, 1, 0}));
        EXPECT_TRUE(data->AddRegion({"glow", 0, 0, 100, 100, 0, 0, 1, 1, 1}));
        // "1": the body slides 1 unit right in 1 s, the glow shows throughout.
        EXPECT_TRUE(data->AddAnimation({"1", 1.0f, {{0, 0, 0, 0, 1}, {1, 0, 1, 0, 1}, {0, 1, 0, 0, 1}}}));
        // "hit": the body alone, fading out over 0.5 s.
        EXPECT_TRUE(data->AddAnimation({"hit", 0.5f, {{0, 0, 0, 0, 1}, {0.5f, 0, 0, 0, 0}}}));
    }
    ~Skeleton() override {
        Skeletons::SetManual(false);
        Skeletons::ResetSpacing();
        RenderTexture::active(nullptr);
        player.reset();
        RenderPass::Reset();
        Raster::Reset();
    }
    SkeletonAnimation* Make(const char* name = "hero") {
        auto* s = SceneObject::Create(name)->AddComponent<SkeletonAnimation>();
        s->skeletonDataAsset = data;
        return s;
    }
    Material* normal = nullptr;
    Material* additive = nullptr;
    SkeletonDataAsset* data = nullptr;
};

TEST_F(Skeleton, DataAssetsRefuseBadAnimationsAndFindByName) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        SkeletonAnimationData animation;
        const char* error;
    };
    const Case cases[] = {
        {{"", 1.0f, {}}, "its name is empty"},
        {{"1", 2.0f, {}}, "the name is taken"},
        {{"neg", -0.1f, {}}, "its duration"},
        {{"nan", nan, {}}, "its duration"},
        {{"inf", inf, {}}, "its duration"},
        {{"late", 1.0f, {{1.5f, 0, 0, 0, 1}}}, "outside the animation"},
        {{"ghost", 1.0f, {{0.5f, 7, 0, 0, 1}}}, "names no region"},
        {{"wild", 1.0f, {{0.5f, 0, nan, 0, 1}}}, "not a finite number"},
    };
    for (const Case& c : cases) {
        reports.clear();
        EXPECT_FALSE(data->AddAnimation(c.animation)) << c.error;
        EXPECT_EQ(Errors(c.error), 1u) << c.error;
    }
    EXPECT_EQ(data->animations().size(), 2u);
    ASSERT_NE(data->FindAnimation("hit"), nullptr);
    EXPECT_FLOAT_EQ(data->FindAnimation("hit")->duration, 0.5f);
    EXPECT_EQ(data->FindAnimation("yingzi"), nullptr);
    // A zero-length animation is a pose.
    EXPECT_TRUE(data->AddAnimation({"pose", 0.0f, {}}));
    reports.clear();
    EXPECT_FALSE(data->AddRegion({"bad", 0, 0, -1, 1, 0, 0, 1, 1, 0}));
    EXPECT_FALSE(data->AddRegion({"bad", 0, 0, 1, 1, 0, 0, 1, 1, 9}));
    EXPECT_EQ(Errors("region \"bad\" is refused"), 2u);
    // Blend materials: the first of the mode's list, else the normal one.
    EXPECT_EQ(data->MaterialFor(SkeletonBlendMode::Additive), normal);
    data->SetBlendMaterials(SkeletonBlendMode::Additive, {nullptr, additive});
    EXPECT_EQ(data->MaterialFor(SkeletonBlendMode::Additive), additive);
    EXPECT_EQ(data->additiveMaterials().size(), 1u);
    EXPECT_TRUE(data->multiplyMaterials().empty());
    EXPECT_TRUE(data->screenMaterials().empty());
}

TEST_F(Skeleton, StoredDataAssetsAreCheckedWhenLoaded) {
    const char* json = R"({"type": "OrrinEngine.SkeletonDataAsset", "fields": {
        "regions": [{"name": "body", "width": 100, "height": 100}],
        "animations": [{"name": "1", "duration": 1.0, "keys": [{"time": 0, "region": 0}]},
                       {"name": "1", "duration": 2.0},
                       {"name": "", "duration": 1.0},
                       {"name": "walk", "duration": -1.0},
                       {"name": "yinying", "duration": 0.5}]}})";
    auto* loaded = dynamic_cast<SkeletonDataAsset*>(ScriptableObject::FromJson(json, "hero.asset", "hero"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->regions().size(), 1u);
    ASSERT_EQ(loaded->animations().size(), 2u);
    EXPECT_FLOAT_EQ(loaded->FindAnimation("1")->duration, 1.0f);  // the first of the name stays
    EXPECT_NE(loaded->FindAnimation("yinying"), nullptr);
    EXPECT_EQ(Errors("is refused"), 3u);
    // A refused region does not move the keys of the regions after it.
    reports.clear();
    const char* shifted = R"({"type": "OrrinEngine.SkeletonDataAsset", "fields": {
        "regions": [{"name": "bad", "width": -1, "height": 1}, {"name": "arm", "width": 50, "height": 20}],
        "animations": [{"name": "1", "duration": 1.0,
                        "keys": [{"time": 0, "region": 0}, {"time": 0, "region": 1, "x": 2}]},
                       {"name": "far", "duration": 1.0, "keys": [{"time": 0, "region": 2}]}]}})";
    loaded = dynamic_cast<SkeletonDataAsset*>(ScriptableObject::FromJson(shifted, "arm.asset", "arm"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->regions().size(), 1u);
    const SkeletonAnimationData* one = loaded->FindAnimation("1");
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->keys.size(), 1u);
    EXPECT_EQ(one->keys[0].region, 0);
    EXPECT_FLOAT_EQ(one->keys[0].x, 2.0f);
    EXPECT_EQ(Errors("loses 1 keys of refused regions"), 1u);
    EXPECT_EQ(loaded->FindAnimation("far"), nullptr);  // no such region at all
    EXPECT_EQ(Errors("a key names no region"), 1u);
}

TEST_F(Skeleton, ACompletionCallbackRunsOncePerPlay) {
    SkeletonAnimation* s = Make();
    s->Initialize(false);
    int done = 0;
    s->loop = true;
    s->Play("hit", [&done] { ++done; });
    const float steps[] = {0.2f, 0.2f, 0.2f, 0.5f, 0.5f};
    const int expected[] = {0, 0, 1, 1, 1};  // looping on: still once
    for (size_t i = 0; i < 5; ++i) {
        Skeletons::Update(steps[i]);
        EXPECT_EQ(done, expected[i]) << i;
    }
    s->Play("hit", [&done] { ++done; });
    Skeletons::Update(0.5f);
    EXPECT_EQ(done, 2);
    // A callback may start the next animation (back to a base one).
    s->Play("hit", [s] { s->AnimationName("1"); });
    Skeletons::Update(0.6f);
    EXPECT_EQ(s->animationName, "1");
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    // Clearing forgets the callback; a missing animation never calls it.
    s->Play("hit", [&done] { ++done; });
    s->ClearState();
    EXPECT_EQ(s->animationName, "");
    Skeletons::Update(1.0f);
    reports.clear();
    s->Play("absent", [&done] { ++done; });
    Skeletons::Update(1.0f);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(Errors("has no animation \"absent\""), 1u);
    // Setting the name that plays keeps its time; another restarts.
    s->AnimationName("1");
    Skeletons::Update(0.25f);
    s->AnimationName("1");
    EXPECT_FLOAT_EQ(s->time(), 0.25f);
    s->AnimationName("hit");
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
}

TEST_F(Skeleton, AnImmediateLateUpdateBuildsTheMeshOfThePoseAtOnce) {
    data->SetBlendMaterials(SkeletonBlendMode::Additive, {additive});
    SkeletonAnimation* s = Make();
    s->animationName = "1";
    s->Initialize(false);
    ASSERT_TRUE(s->valid());
    ASSERT_NE(s->meshRenderer(), nullptr);
    int rebuilt = 0;
    auto listener = s->AddRebuildListener([&rebuilt](SkeletonAnimation&) { ++rebuilt; });
    s->Advance(0.5f);  // the hand step
    s->LateUpdateMesh();
    Mesh* mesh = s->currentMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(mesh->vertexCount(), 8);
    // The body half way: from x -1 + 0.5 to 1 + 0.5.
    EXPECT_FLOAT_EQ(mesh->vertices()[0].x, -0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices()[1].x, 1.5f);
    EXPECT_FLOAT_EQ(mesh->vertices()[2].y, 0.5f);
    // Normal then additive: two sub-meshes, one material each.
    EXPECT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(s->meshRenderer()->sharedMaterials(), (std::vector<Material*>{normal, additive}));
    // One sub-mesh with the normal material when asked.
    s->singleSubmesh = true;
    s->LateUpdateMesh();
    EXPECT_EQ(mesh->subMeshCount(), 1);
    EXPECT_EQ(mesh->GetIndices(0).size(), 12u);
    EXPECT_EQ(s->meshRenderer()->sharedMaterials(), std::vector<Material*>{normal});
    // The materials-updated callback comes after the materials, and may replace them.
    s->materialsUpdated = [this](SkeletonAnimation& k) { k.meshRenderer()->sharedMaterial(additive); };
    s->LateUpdateMesh();
    EXPECT_EQ(s->meshRenderer()->sharedMaterial(), additive);
    EXPECT_EQ(rebuilt, 3);
    s->RemoveRebuildListener(listener);
    // A fading region: alpha in the vertex colours; gone at alpha 0.
    s->SetAnimation("hit", false);
    s->Advance(0.25f);
    s->LateUpdateMesh();
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->colors32()[0].a, 128);
    s->Advance(1.0f);
    s->LateUpdateMesh();
    EXPECT_EQ(mesh->vertexCount(), 0);
    EXPECT_EQ(rebuilt, 3);
}

TEST_F(Skeleton, UpdateModesAndStepsDecideWhatIsBuilt) {
    SkeletonAnimation* s = Make();
    s->animationName = "1";
    s->Initialize(false);
    // Invisible (nothing drew it): the invisible mode is in force.
    struct Row {
        SkeletonUpdateMode invisible;
        float time;
        int rebuilds;
    };
    const Row rows[] = {
        {SkeletonUpdateMode::Nothing, 0.0f, 0},
        {SkeletonUpdateMode::OnlyAnimationStatus, 0.1f, 0},
        {SkeletonUpdateMode::EverythingExceptMesh, 0.2f, 0},
        {SkeletonUpdateMode::FullUpdate, 0.3f, 1},
    };
    for (const Row& r : rows) {
        s->updateWhenInvisible = r.invisible;
        Skeletons::Update(0.1f);
        Skeletons::LateUpdate(0.1f);
        EXPECT_NEAR(s->time(), r.time, 1e-6f);
        EXPECT_EQ(s->rebuilds(), r.rebuilds);
    }
    // An unchanged pose is not built again; spaced-out steps change nothing.
    Skeletons::LateUpdate(0.1f);
    EXPECT_EQ(s->rebuilds(), 1);
    Skeletons::SetUpdateSpacing("panels", 1);
    Skeletons::Update(0.1f);  // advances (the count starts even)
    Skeletons::LateUpdate(0.1f);
    Skeletons::Update(0.1f);  // spaced out
    Skeletons::LateUpdate(0.1f);
    EXPECT_EQ(s->rebuilds(), 2);
    // Initialising again without overwrite keeps the play; with it, restarts.
    s->Initialize(false);
    EXPECT_GT(s->time(), 0.0f);
    s->Initialize(true);
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    EXPECT_EQ(s->animationName, "1");
    // Without a data asset: reported, not set up, nothing built.
    SkeletonAnimation* bare = SceneObject::Create("bare")->AddComponent<SkeletonAnimation>();
    reports.clear();
    bare->Initialize(false);
    EXPECT_FALSE(bare->valid());
    EXPECT_EQ(Errors("has no skeleton data asset"), 1u);
    bare->LateUpdateMesh();
    EXPECT_EQ(bare->rebuilds(), 0);
    // The data asset destroyed under a skeleton: reported once, then unset.
    Object::DestroyImmediate(data);
    reports.clear();
    s->Advance(0.1f);
    s->LateUpdateMesh();
    s->LateUpdateMesh();
    EXPECT_FALSE(s->valid());
    EXPECT_EQ(Errors("was destroyed"), 1u);
}

TEST_F(Skeleton, AListenerThatDestroysTheSkeletonEndsTheBuild) {
    SkeletonAnimation* s = Make();
    s->animationName = "1";
    s->Initialize(false);
    int later = 0;
    s->AddRebuildListener([](SkeletonAnimation& k) { Object::DestroyImmediate(k.sceneObject()); });
    s->AddRebuildListener([&later](SkeletonAnimation&) { ++later; });
    Handle<SkeletonAnimation> h(s);
    s->LateUpdateMesh();
    EXPECT_FALSE(h);
    EXPECT_EQ(later, 0);
    Skeletons::Update(0.1f);
    Skeletons::LateUpdate(0.1f);
}

TEST_F(Skeleton, HotCodeSetsUpAndPlaysByName) {
    SkeletonAnimation* s = Make();
    const rt::Type* type = rt::Registry::Instance().FindType("OrrinEngine.SkeletonAnimation");
    ASSERT_NE(type, nullptr);
    const rt::Object self = Box(s);
    type->GetMethod("Initialize")->Call(self, rt::Object(false));
    EXPECT_TRUE(s->valid());
    type->GetMethod("set_AnimationName")->Call(self, rt::Object(std::string("hit")));
    EXPECT_EQ(s->animationName, "hit");
    type->GetMethod("LateUpdateMesh")->Call(self);
    EXPECT_EQ(s->rebuilds(), 1);
    type->GetMethod("ClearState")->Call(self);
    EXPECT_EQ(s->animationName, "");
    EXPECT_NE(rt::Registry::Instance().FindType("OrrinEngine.SkeletonDataAsset"), nullptr);
    EXPECT_NE(rt::Registry::Instance().FindType("OrrinEngine.SkeletonGraphic"), nullptr);
}

TEST_F(Skeleton, TheBuiltMeshIsDrawnByACamera) {
    Raster::Reset();
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position(Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic(true);
    cam->orthographicSize(4);
    cam->clearFlags(CameraClearFlags::SolidColor);
    cam->backgroundColor(Color(0, 0, 0, 1));
    cam->targetTexture(RenderTexture::Create(32, 32, 24));
    auto* tex = Texture2D::Create(2, 2);
    tex->SetPixels32(std::vector<Color32>(4, Color32(0, 255, 0, 255)));
    tex->Apply();
    normal->mainTexture(tex);
    SkeletonAnimation* s = Make();
    s->SetAnimation("hit", false);
    s->Initialize(false);
    s->Advance(0.0f);
    s->LateUpdateMesh();
    cam->Render();
    // The body spans x -1..1, y -0.5..0.5: pixels 12..19 and 14..17.
    RenderTexture* rt = cam->targetTexture();
    auto at = [rt](int x, int y) { return rt->surface().color[(size_t(y) * 32 + size_t(x)) * 4 + 1]; };
    EXPECT_EQ(at(16, 16), 255);
    EXPECT_EQ(at(16, 20), 0);
    EXPECT_EQ(at(22, 16), 0);
    ASSERT_EQ(RenderPass::drawList().size(), 1u);
    EXPECT_EQ(RenderPass::drawList()[0].owner, "hero");
}

TEST_F(Skeleton, PosesKeepTheirPaceOverALongRun) {
    // A day of play, then half a second in frames: a float time that kept
    // growing would no longer take in 1/60 s steps whole.
    struct Row {
        bool loop;
        float x;  // the body's left edge: -1 + its offset
    };
    const Row rows[] = {{true, -0.5f}, {false, 0.0f}};
    for (const Row& r : rows) {
        SkeletonAnimation* s = Make();
        s->SetAnimation("1", r.loop);
        s->Initialize(false);
        s->Advance(100000.0f);
        for (int i = 0; i < 30; ++i) Skeletons::Update(1.0f / 60.0f);
        s->LateUpdateMesh();
        EXPECT_NEAR(s->currentMesh()->vertices()[0].x, r.x, 1e-4f) << r.loop;
        Object::DestroyImmediate(s->sceneObject());
    }
}

TEST_F(Skeleton, ACallbackThatDisablesItsSkeletonSkipsNoOther) {
    SkeletonAnimation* first = Make("first");
    first->Initialize(false);
    SkeletonAnimation* second = Make("second");
    second->animationName = "1";
    second->Initialize(false);
    first->Play("hit", [first] { first->sceneObject()->SetActive(false); });
    Skeletons::Update(0.6f);
    EXPECT_FALSE(first->sceneObject()->activeSelf());
    EXPECT_FLOAT_EQ(second->time(), 0.6f);
    Skeletons::Update(0.2f);
    EXPECT_FLOAT_EQ(first->time(), 0.6f);  // disabled: no longer stepped
    EXPECT_FLOAT_EQ(second->time(), 0.8f);
}

}  // namespace

namespace {

// The UI graphic's own track: set up from its data, play by name, cleared.
TEST_F(Skeleton, TheUIGraphicInitialisesPlaysByNameAndClears) {
    auto* g = SceneObject::CreateUI("ui")->AddComponent<SkeletonGraphic>();
    reports.clear();
    g->Initialize(false);  // no data: reported, unset
    EXPECT_FALSE(g->valid());
    EXPECT_EQ(Errors("has no skeleton data asset"), 1u);
    g->PlayAnimation("1", true);
    EXPECT_EQ(g->currentAnimation(), "");
    EXPECT_EQ(Errors("is not initialised"), 1u);

    g->skeletonDataAsset = data;
    g->Initialize(false);
    ASSERT_TRUE(g->valid());
    g->PlayAnimation("1", true);
    EXPECT_EQ(g->currentAnimation(), "1");
    EXPECT_TRUE(g->currentLoop());
    g->Initialize(false);  // same data, no overwrite: the track runs on
    EXPECT_EQ(g->currentAnimation(), "1");
    g->Initialize(true);  // overwrite: back to the setup pose, track empty
    EXPECT_EQ(g->currentAnimation(), "");

    reports.clear();
    g->PlayAnimation("yingzi", false);  // the data lacks it
    EXPECT_EQ(g->currentAnimation(), "");
    EXPECT_EQ(Errors("has no animation \"yingzi\""), 1u);
    g->PlayAnimation("hit", false);
    g->PlayAnimation("", true);  // an empty name only clears
    EXPECT_EQ(g->currentAnimation(), "");
    EXPECT_EQ(Errors(""), 1u);

    g->PlayAnimation("hit", false);
    g->Clear();
    EXPECT_FALSE(g->valid());
    EXPECT_EQ(g->currentAnimation(), "");
    EXPECT_EQ(g->skeletonDataAsset.get(), data);  // stored fields stay

    // Data destroyed after set-up: a play reports instead of reading it.
    g->Initialize(true);
    Object::DestroyImmediate(data);
    data = nullptr;
    reports.clear();
    g->PlayAnimation("1", true);
    EXPECT_EQ(g->currentAnimation(), "");
    EXPECT_EQ(Errors("is not initialised"), 1u);
}

}  // namespace
