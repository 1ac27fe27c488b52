// Skeleton mesh helpers: baked frames shared by count, renderers showing
// them, the translucent copy, the base-animation agent, the UI cover scale,
// 3D bakes and the bone lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/lang/KVString.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Animator.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/Scene.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "scene/Bones.h"
#include "scene/GetSkeletonAnimMesh.h"
#include "scene/SpineAnimAgent.h"
#include "scene/SpineCopy.h"
#include "scene/SpineFrameCombine.h"
#include "scene/SpineMeshRenderer.h"
#include "scene/SpineScreenFull.h"

namespace {

using namespace engine;
using BF::SpineFrameCombine;

// Fixture for tests that share two static tables, the baked records in SpineFrameCombine::datas
// and the shaders in ShaderLoad::Shaders. The constructor makes one material and one skeleton
// asset; Shown and Live put that asset on new objects. Skeletons are set to manual, so the tests
// move animation time themselves with Skeletons::Update or Advance and then check the result.
class SkeletonMeshes : public enginetest::EngineTest {
protected:
    SkeletonMeshes() {
        Skeletons::SetManual(true);
        material = Material::Create(Shader::Find("Unlit/Transparent"), "hero_mat");
        material->color(Color(1, 0.5f, 0.25f, 1));
        // MakeData reads the material field, so the material has to be created before this call.
        data = MakeData("hero");
    }
    // The static tables outlive the fixture. Without this clearing, a count such as datas.size()
    // == 1 would depend on which tests ran before.
    ~SkeletonMeshes() override {
        SpineFrameCombine::Release();
        BF::ShaderLoad::Shaders.clear();
        Skeletons::SetManual(false);
    }
    // Builds an asset with one region and three animations of different lengths. The tests rely on
    // these numbers: changing a length or a key changes what they expect further down.
    SkeletonDataAsset* MakeData(const std::string& name) {
        SkeletonDataAsset* d = SkeletonDataAsset::Create(name);
        d->material(material);
        d->AddRegion({"body", 0, 0, 100, 100, 0, 0, 1, 1, 0});
        d->AddAnimation({"1", 1.0f, {{0, 0, 0, 0, 1}, {1, 0, 1, 0, 1}}});
        // Half a second long, so one step of 0.6 seconds in the tests below carries it past its
        // end.
        d->AddAnimation({"hit", 0.5f, {{0, 0, 0, 0, 1}}});
        // The 0.5 in this key is what the first test reads back as the x of the first baked
        // vertex. Animation "1" starts with 0 there, so the two poses can be told apart.
        d->AddAnimation({"yinying", 0.0f, {{0, 0, 0.5f, 0, 1}}});
        return d;
    }
    // The asset is assigned before the name because SetSpineName is the call that looks up the
    // record, and it uses the asset the renderer holds at that moment.
    BF::SpineMeshRenderer* Shown(const std::string& spine) {
        auto* go = SceneObject::Create("shadow");
        auto* r = go->AddComponent<BF::SpineMeshRenderer>();
        r->skeletonDataAsset = data;
        r->SetSpineName(spine);
        return r;
    }
    SkeletonAnimation* Live(const char* animation = "1") {
        auto* s = SceneObject::Create("live")->AddComponent<SkeletonAnimation>();
        s->skeletonDataAsset = data;
        s->animationName = animation;
        s->Initialize(false);
        return s;
    }
    testsupport::LogCapture log;
    Material* material = nullptr;
    SkeletonDataAsset* data = nullptr;
};

// Two renderers asking for the same asset and animation get one record with a count of 2. Each
// destroyed renderer takes one off; at 0 the record leaves the table and its mesh is destroyed.
TEST_F(SkeletonMeshes, TwoRenderersShareARecordUntilBothGo) {
    BF::SpineMeshRenderer* a = Shown("yinying");
    BF::SpineMeshRenderer* b = Shown("yinying");
    ASSERT_TRUE(a->currentData);
    EXPECT_EQ(a->currentData.get(), b->currentData.get());
    EXPECT_EQ(a->currentData->refCount, 2);
    EXPECT_EQ(SpineFrameCombine::datas.size(), 1u);
    // A Handle turns false once its object is destroyed, so the mesh can still be tested after the
    // record that owned it is gone. A raw pointer would dangle.
    Handle<Mesh> mesh = a->currentData->mesh;
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name(), "hero_yinying");
    EXPECT_FLOAT_EQ(mesh->vertices()[0].x, 0.5f);  // the pose at the animation's start
    EXPECT_EQ(a->meshFilter->sharedMesh(), mesh.get());
    // The material is a copy under the source's name.
    Material* shown = a->meshRenderer->sharedMaterial();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, material);
    EXPECT_EQ(shown->name(), "hero_mat");
    EXPECT_EQ(shown->color(), material->color());
    // DestroyImmediate releases the renderer's share within the call, so the count can be checked
    // on the next lines without running a frame.
    Object::DestroyImmediate(a->sceneObject());
    EXPECT_TRUE(mesh);
    EXPECT_EQ(b->currentData->refCount, 1);
    Object::DestroyImmediate(b->sceneObject());
    EXPECT_FALSE(mesh);
    EXPECT_TRUE(SpineFrameCombine::datas.empty());
}

TEST_F(SkeletonMeshes, EmptyOrMissingNamesDeactivateAndRelease) {
    BF::SpineMeshRenderer* r = Shown("yinying");
    Handle<Mesh> mesh = r->currentData->mesh;
    struct Case {
        const char* name;
        SkeletonDataAsset* asset;
    };
    // Each case takes away one half of what a record needs: first the name, then the asset.
    const Case cases[] = {{"", data}, {"yinying", nullptr}};
    for (const Case& c : cases) {
        // The case before left the object inactive and its record released, so each pass first
        // restores a shown state and proves it with the ASSERT.
        r->sceneObject()->SetActive(true);
        r->skeletonDataAsset = data;
        r->SetSpineName("yinying");
        ASSERT_TRUE(r->currentData) << c.name;
        r->skeletonDataAsset = c.asset;
        r->SetSpineName(c.name);
        EXPECT_FALSE(r->currentData);
        EXPECT_FALSE(r->sceneObject()->activeSelf());
        // This renderer holds the sole reference, so letting go of it empties the whole table.
        EXPECT_TRUE(SpineFrameCombine::datas.empty());
    }
    EXPECT_FALSE(mesh);
    // A name the data lacks gives no record (reported by the skeleton).
    r->skeletonDataAsset = data;
    r->SetSpineName("absent");
    EXPECT_FALSE(r->currentData);
    EXPECT_FALSE(r->sceneObject()->activeSelf());
}

TEST_F(SkeletonMeshes, RecordsAreKeyedByAssetAndNameAndMadeAgainWhenTheirMeshGoes) {
    // The key packs two 32-bit values into 64 bits: the asset's instance id in the upper half, the
    // hash of the animation name in the lower.
    const int64_t key = SpineFrameCombine::Key(data, "yinying");
    // The key is made unsigned before the shift and both sides are compared as uint32_t, so
    // negative ids and hashes compare by their bits. The check also guards the packing: a hash of
    // -1 widened with its sign would fill the upper half with ones and wipe out the id.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32),
              static_cast<uint32_t>(data->GetInstanceID()));
    EXPECT_EQ(static_cast<uint32_t>(key), static_cast<uint32_t>(BF::KVString::GetHashCode("yinying")));
    SkeletonDataAsset* other = MakeData("villain");
    // Two assets with the same name string, then one asset with two names: three different keys,
    // so three records.
    rt::Ref<SpineFrameCombine::Data> d1 = SpineFrameCombine::GetOrCreate(data, "yinying");
    rt::Ref<SpineFrameCombine::Data> d2 = SpineFrameCombine::GetOrCreate(other, "yinying");
    rt::Ref<SpineFrameCombine::Data> d3 = SpineFrameCombine::GetOrCreate(data, "1");
    EXPECT_EQ(SpineFrameCombine::datas.size(), 3u);
    EXPECT_EQ(d1->key, key);
    EXPECT_NE(d1.get(), d2.get());
    EXPECT_NE(d1.get(), d3.get());
    // A mesh destroyed elsewhere: the next request makes the record again.
    Object::DestroyImmediate(d1->mesh.get());
    rt::Ref<SpineFrameCombine::Data> again = SpineFrameCombine::GetOrCreate(data, "yinying");
    // The test still holds d1, so its memory can't be reused and different addresses really mean
    // different records.
    EXPECT_NE(again.get(), d1.get());
    EXPECT_TRUE(again->mesh);
    // The new record starts its own count; nothing is carried over from the one it replaces.
    EXPECT_EQ(again->refCount, 1);
    EXPECT_FALSE(SpineFrameCombine::GetOrCreate(nullptr, "yinying"));
    // The hidden skeleton sits on an inactive object of its own.
    SkeletonAnimation* hidden = SpineFrameCombine::skeletonAnimation();
    EXPECT_EQ(hidden->sceneObject()->name(), "SpineFrameCombine");
    EXPECT_FALSE(hidden->sceneObject()->activeSelf());
    EXPECT_EQ(hidden->updateWhenInvisible, SkeletonUpdateMode::FullUpdate);
    // Every skeleton destroyed (the App's tear-down): the next record's
    // skeleton is made again on the same object, not on a second one.
    Skeletons::DestroyAll();
    rt::Ref<SpineFrameCombine::Data> later = SpineFrameCombine::GetOrCreate(other, "1");
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->mesh);
    size_t holders = 0;
    // The argument true includes inactive objects. The holder is inactive, so a search without it
    // could miss a second one.
    for (Transform* t : FindObjectsOfType<Transform>(true))
        if (t->sceneObject()->name() == "SpineFrameCombine") ++holders;
    EXPECT_EQ(holders, 1u);
    hidden = SpineFrameCombine::skeletonAnimation();
    // Find: the active object of that name, else a scene root of that name.
    ASSERT_TRUE(SceneManager::LoadSceneFromText(
        R"({"objects": [{"id": 1, "name": "Shadows", "active": false}, {"id": 2, "name": "Lights"}]})",
        "roots"));
    SceneObject* root = nullptr;
    for (SceneObject* r : SceneManager::GetActiveScene().GetRootObjects())
        if (r->name() == "Shadows") root = r;
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->activeSelf());
    EXPECT_EQ(SpineFrameCombine::Find("Shadows"), root);                        // an inactive scene root
    EXPECT_EQ(SpineFrameCombine::Find("Lights"), SceneObject::Find("Lights"));  // the active lookup's
    EXPECT_EQ(SpineFrameCombine::Find("Nowhere"), nullptr);
}

// Follows one agent through its ways of playing: back to the base after a one-shot, looping with
// and without a base name, and PlayEnd with a callback. The steps build on each other, as the base
// name cleared midway stays empty for the rest.
TEST_F(SkeletonMeshes, TheAgentReturnsToItsBaseAfterAOneShot) {
    SkeletonAnimation* s = Live("1");
    auto agent = rt::New<BF::SpineAnimAgent>(s, "1");
    agent->Start();
    EXPECT_TRUE(s->loop);
    EXPECT_EQ(s->animationName, "1");
    agent->Play("hit", false);
    EXPECT_EQ(s->animationName, "hit");
    EXPECT_FALSE(s->loop);
    // 0.6 seconds is past the 0.5 of "hit", so the end is reached within this one step and the
    // agent has already put the base back when Update returns.
    Skeletons::Update(0.6f);
    EXPECT_EQ(s->animationName, "1");
    EXPECT_TRUE(s->loop);
    // Looping with a base name still returns after one pass.
    agent->Play("hit", true);
    Skeletons::Update(0.6f);
    EXPECT_EQ(s->animationName, "1");
    // Without a base name a looping play stays.
    agent->baseAnimName.clear();
    agent->Play("hit", true);
    // Five steps of 0.6 make 3 seconds, six passes of "hit", so a return to some base after any of
    // them would show.
    for (int i = 0; i < 5; ++i) Skeletons::Update(0.6f);
    EXPECT_EQ(s->animationName, "hit");
    // PlayEnd: loop off, the callback once.
    int ended = 0;
    agent->PlayEnd("hit", [&ended] { ++ended; });
    EXPECT_FALSE(s->loop);
    // The first step ends "hit"; the second is there to show that the callback isn't called again.
    Skeletons::Update(1.0f);
    Skeletons::Update(1.0f);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(agent->hasAnim("yinying"));
    EXPECT_FALSE(agent->hasAnim("walk"));
    // A destroyed skeleton: reported, nothing plays.
    Object::DestroyImmediate(s->sceneObject());
    agent->Play("hit", false);
    EXPECT_EQ(log.Errors("the skeleton is missing or destroyed"), 1u);
    EXPECT_FALSE(agent->hasAnim("hit"));
}

TEST_F(SkeletonMeshes, TheAgentComponentSetsItselfUpOnce) {
    SceneObject* go = SceneObject::Create("npc");
    // The object stays inactive while it is put together, because Awake looks for the skeleton. On
    // an active object Awake would run inside AddComponent, as it does for "lone" below.
    go->SetActive(false);
    auto* s = go->AddComponent<SkeletonAnimation>();
    s->skeletonDataAsset = data;
    s->Initialize(false);
    auto* mono = go->AddComponent<BF::SpineAnimAgentMono>();
    go->SetActive(true);  // Awake: its own skeleton, base "1" looping
    ASSERT_TRUE(mono->spineAnimAgent);
    EXPECT_EQ(mono->skeletonAnimation.get(), s);
    EXPECT_EQ(s->animationName, "1");
    // Kept to show that SetAnimName and SetBaseName work on the agent made in Awake and don't
    // replace it.
    BF::SpineAnimAgent* first = mono->spineAnimAgent.get();
    mono->SetAnimName("hit");  // loop false by default: a one-shot back to "1"
    EXPECT_EQ(mono->spineAnimAgent.get(), first);
    Skeletons::Update(0.6f);
    EXPECT_EQ(s->animationName, "1");
    // A new base is played at once, not just stored for the next return.
    mono->SetBaseName("yinying");
    EXPECT_EQ(first->baseAnimName, "yinying");
    EXPECT_EQ(s->animationName, "yinying");
    // Without a skeleton of its own: reported, no agent.
    auto* lone = SceneObject::Create("lone")->AddComponent<BF::SpineAnimAgentMono>();
    EXPECT_FALSE(lone->spineAnimAgent);
    EXPECT_EQ(log.Errors("has no skeleton"), 1u);
    // There is no agent to pass the name to; the test asks no more than that the call returns.
    lone->SetAnimName("hit");
}

TEST_F(SkeletonMeshes, ACopyFollowsItsSourceMeshWithATranslucentMaterial) {
    Shader* ex = Shader::FromSource("Shader \"Spine/SkeletonEx\" { Program \"Transparent\" }", "test.shader");
    // The copy takes its shader from this table, so the entry must be there before the source's
    // mesh update makes the material.
    BF::ShaderLoad::Shaders["Spine/SkeletonEx"] = ex;
    SkeletonAnimation* source = Live("1");
    SceneObject* go = SceneObject::Create("copy");
    // Inactive until the filter, renderer and source are assigned, so the copy doesn't wake with
    // empty references.
    go->SetActive(false);
    auto* copy = go->AddComponent<BF::SpineCopy>();
    copy->meshFilter = go->AddComponent<MeshFilter>();
    copy->meshRenderer = go->AddComponent<MeshRenderer>();
    copy->skeletonAnimation = source;
    go->SetActive(true);
    // Rebuilding the source's mesh is what drives the copy: during this call it takes over the
    // mesh and gets its material.
    source->LateUpdateMesh();
    Material* m = copy->meshRenderer->sharedMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shader(), ex);
    EXPECT_EQ(m->renderQueue(), 3500);
    // Red, green and blue come from the source's material; the alpha of 1 becomes 0.65.
    EXPECT_EQ(m->color(), Color(1, 0.5f, 0.25f, 0.65f));
    EXPECT_EQ(copy->meshFilter->sharedMesh(), source->currentMesh());
    // Later rebuilds keep the material; disabled, the copy stops listening.
    source->Advance(0.5f);
    source->LateUpdateMesh();
    EXPECT_EQ(copy->meshRenderer->sharedMaterial(), m);
    copy->enabled(false);
    // The filter is emptied so that a copy still listening would give itself away by filling it
    // again on the next rebuild.
    copy->meshFilter->sharedMesh(nullptr);
    source->LateUpdateMesh();
    EXPECT_EQ(copy->meshFilter->sharedMesh(), nullptr);
    // The material it made goes with it.
    Handle<Material> made(m);
    Object::DestroyImmediate(go);
    EXPECT_FALSE(made);
}

TEST_F(SkeletonMeshes, AUiSkeletonScaledToCoverItsParent) {
    SceneObject* canvas = SceneObject::CreateUI("parent");
    auto* parent = canvas->GetComponent<RectTransform>();
    auto* childRect = SceneObject::CreateUI("child")->GetComponent<RectTransform>();
    auto* spine = SceneObject::CreateUI("spine")->AddComponent<SkeletonGraphic>();
    auto* full = SceneObject::Create("full")->AddComponent<BF::SpineScreenFull>();
    struct Case {
        Vector2 child, parent;
        float scale;
    };
    // The first child needs 200 / 50 = 4 to reach the parent's height, which makes it 400 wide and
    // covers the width too. The second is tall enough at 300, so the width decides: 200 / 100 = 2.
    // The last has a height of 0, which is skipped, and again the width gives 2.
    const Case cases[] = {
        {{100, 50}, {200, 200}, 4.0f},   // the height rule first
        {{100, 300}, {200, 200}, 2.0f},  // taller: the width rule
        {{300, 300}, {200, 200}, 1.0f},  // covers already
        {{100, 0}, {200, 200}, 2.0f},    // no height: no division by it
    };
    full->spine = spine;
    full->parent = parent;
    full->child = childRect;
    for (const Case& c : cases) {
        childRect->sizeDelta = c.child;
        parent->sizeDelta = c.parent;
        // The same spine goes through all cases, so Refresh has to set the scale outright. If it
        // multiplied the old one, the third case would end at 8 instead of 1.
        full->Refresh();
        EXPECT_EQ(spine->transform()->localScale(), Vector3(c.scale, c.scale, c.scale));
    }
    // Any reference missing: nothing changes.
    full->child = nullptr;
    // No case yields 7, so any write by Refresh would be seen.
    spine->transform()->localScale(Vector3(7, 7, 7));
    full->Refresh();
    EXPECT_EQ(spine->transform()->localScale(), Vector3(7, 7, 7));
}

// Bakes a posed figure twice into the same baker. The second Refresh must drop the meshes and
// child objects of the first: the meshes at once, the objects by the end of the frame.
TEST_F(SkeletonMeshes, ASecondBakeReplacesTheFirst) {
    // A figure with one skinned quad on one bone, and an animator.
    SceneObject* figure = SceneObject::Create("figure");
    auto* animator = figure->AddComponent<Animator>();
    // With two states in the controller, the check further down can tell whether the bake really
    // entered the one it was asked for.
    animator->runtimeAnimatorController(
        AnimatorController::Create("c", {{"Idle", 1.0f, true}, {"Walk", 1.0f, true}}));
    SceneObject* part = SceneObject::Create("body");
    part->transform()->SetParent(figure->transform(), false);
    part->transform()->localPosition(Vector3(0, 1, 0));
    auto* smr = part->AddComponent<SkinnedMeshRenderer>();
    SceneObject* bone = SceneObject::Create("bone");
    bone->transform()->SetParent(part->transform(), false);
    ASSERT_TRUE(smr->bones({bone->transform()}));
    // Despite its name the mesh is a single triangle of three vertices.
    Mesh* quad = Mesh::Create("quad");
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<int32_t> tri = {0, 1, 2};
    quad->SetVertices(v);
    quad->SetIndices(tri, MeshTopology::Triangles);
    std::vector<BoneWeight> w(3);
    // Full weight on a single bone makes each vertex follow that bone exactly, which keeps the
    // expected positions easy to work out.
    for (auto& x : w) x.weight0 = 1;
    quad->SetBoneWeights(w);
    ASSERT_TRUE(smr->sharedMesh(quad));
    SceneObject* hidden = SceneObject::Create("model");

    auto* baker = SceneObject::Create("baker")->AddComponent<BF::GetSkeletonAnimMesh>();
    baker->disableRoot = hidden;
    baker->material = material;
    baker->Refresh(figure->transform(), "Walk", 0.25f);
    ASSERT_EQ(baker->meshs.size(), 1u);
    ASSERT_EQ(baker->childs.size(), 1u);
    Handle<Mesh> first = baker->meshs[0];
    SceneObject* shown = baker->childs[0].get();
    EXPECT_EQ(shown->name(), "body");
    EXPECT_EQ(shown->transform()->parent(), baker->transform());
    EXPECT_EQ(shown->transform()->localPosition(), Vector3(0, 1, 0));
    EXPECT_EQ(shown->GetComponent<MeshRenderer>()->sharedMaterial(), material);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_TRUE(animator->enabled());  // switched on again after the bake
    EXPECT_EQ(animator->rebindCount(), 1);
    // Baked in the state asked for, that far in.
    const AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(state.IsName("Walk"));
    EXPECT_NEAR(state.normalizedTime, 0.25f, 1e-5f);

    bone->transform()->localPosition(Vector3(2, 0, 0));
    baker->Refresh(figure->transform(), "Walk", 0.5f);
    EXPECT_FALSE(first);  // the first bake's mesh is gone at once
    ASSERT_EQ(baker->meshs.size(), 1u);
    ASSERT_EQ(baker->childs.size(), 1u);
    // Vertex 1 lies at (1, 0, 0) and the bone was moved by (2, 0, 0), giving (3, 0, 0). The part's
    // own offset of (0, 1, 0) is not in the vertices; the child object's transform carries it.
    EXPECT_EQ(baker->meshs[0]->vertices()[1], Vector3(3, 0, 0));
    Frame();  // the first bake's object goes at the end of the frame
    std::vector<MeshRenderer*> left;
    // Inactive children are included, so an old object that was merely switched off would still be
    // counted.
    baker->sceneObject()->GetComponentsInChildren(left, true);
    EXPECT_EQ(left.size(), 1u);
    Handle<Mesh> second = baker->meshs[0];
    // No frame runs after this, so the baker has to destroy its mesh during its own destruction.
    Object::DestroyImmediate(baker->sceneObject());
    EXPECT_FALSE(second);
}

// GetBone searches once per name and remembers the answer, a null one included. The static
// FindByName searches afresh each time.
TEST_F(SkeletonMeshes, BonesAreFoundDepthFirstAndAnswersKept) {
    SceneObject* root = SceneObject::Create("root");
    auto add = [](SceneObject* parent, const char* name) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    };
    // The order of creation matters: "spine" must come before the near "hand". A search level by
    // level would meet the near one first, while depth first goes down through "arm" and finds the
    // deep one.
    SceneObject* spine = add(root, "spine");
    SceneObject* deepHand = add(add(spine, "arm"), "hand");
    SceneObject* nearHand = add(root, "hand");
    auto bones = rt::New<BF::Bones>(root->transform());
    // The subtree of "spine" is searched before its later sibling.
    EXPECT_EQ(bones->GetBone("hand"), deepHand->transform());
    EXPECT_NE(bones->GetBone("hand"), nearHand->transform());
    EXPECT_EQ(bones->GetBone("root"), nullptr);  // the root itself is not a bone
    EXPECT_EQ(bones->GetBone("tail"), nullptr);
    // Added after the failed lookup: the object now exists, but GetBone goes on giving the null it
    // stored.
    add(root, "tail");
    EXPECT_EQ(bones->GetBone("tail"), nullptr);  // the absent answer is kept
    EXPECT_EQ(BF::Bones::FindByName(root->transform(), "tail")->sceneObject()->name(), "tail");
    // The cast gives the null a definite pointer type for the constructor. Without a root, lookups
    // answer null.
    BF::Bones none(static_cast<Transform*>(nullptr));
    EXPECT_EQ(none.GetBone("hand"), nullptr);
}

// Uses the same classes through the runtime registry, by type and method name with boxed
// arguments, as hot code does. A renamed or unregistered member would break here while the direct
// C++ tests still pass.
TEST_F(SkeletonMeshes, HotCodeMakesAgentsAndFindsBones) {
    const rt::Type* agentType = rt::Registry::Instance().FindType("BF.SpineAnimAgent");
    ASSERT_NE(agentType, nullptr);
    // The constructor is looked up by its parameter types. The skeleton counts as a Handle, not a
    // raw pointer, and the boxed args below must have the same types in the same order.
    const rt::Type* params[] = {rt::TypeOf<Handle<SkeletonAnimation>>(), rt::TypeOf<std::string>()};
    const rt::ConstructorInfo* ctor = agentType->GetConstructor(params);
    ASSERT_NE(ctor, nullptr);
    SkeletonAnimation* s = Live("1");
    const rt::Object args[] = {rt::Object(Handle<SkeletonAnimation>(s)), rt::Object(std::string("1"))};
    rt::Object agent = ctor->Invoke(args);
    ASSERT_EQ(agent.As<rt::Ref<BF::SpineAnimAgent>>()->animation.get(), s);
    int ended = 0;
    // PlayEnd takes a delegate here, where direct callers pass a lambda. The wrapped function
    // ignores its arguments and returns an empty Object; it captures ended by reference, so that
    // variable must live until the last Update.
    rt::Ref<rt::Delegate> onEnd = rt::Delegate::FromFunction(
        [&ended](std::span<const rt::Object>) {
            ++ended;
            return rt::Object();
        },
        "Tests", "OnEnd");
    agentType->GetMethod("PlayEnd")->Call(agent, std::string("hit"), onEnd);
    EXPECT_FALSE(s->loop);
    Skeletons::Update(0.6f);
    EXPECT_EQ(ended, 1);

    SceneObject* root = SceneObject::Create("root");
    SceneObject* hand = SceneObject::Create("hand");
    hand->transform()->SetParent(root->transform(), false);
    const rt::Type* bonesType = rt::Registry::Instance().FindType("BF.Bones");
    ASSERT_NE(bonesType, nullptr);
    // FindByName is static, so an empty Object stands where the instance would go.
    const rt::Object found =
        bonesType->GetMethod("FindByName")
            ->Call(rt::Object(), Handle<Transform>(root->transform()), std::string("hand"));
    EXPECT_EQ(found.As<Handle<Transform>>().get(), hand->transform());
}

}  // namespace
