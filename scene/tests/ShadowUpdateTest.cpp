// Planar shadows: the plane of an owner, the shader pairs and their queues,
// the late pass with its veto bits, shadow copies of materials, the model
// component, and the release that switches every material back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/ModelShadow.h"
#include "scene/SceneUpdates.h"
#include "scene/ShadowUpdate.h"

namespace {

using BF::ShadowMaterial;
using BF::ShadowUpdate;
using engine::Material;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

// Shader names and the queues their sources declare.
struct Named {
    const char* name;
    int queue;
};
const Named kShaders[] = {
    {"CharacterToon", 2000},
    {"CharacterToonShadow", 2450},
    {"CharacterToon_Low", 2000},
    {"CharacterToonShadow_Low", 2450},
    {"CharacterToon_Alpha", 3000},
    {"CharacterToonShadow_Alpha", 3050},
    {"CharacterToonShadow CutY", 2460},
    {"CharacterToonShadow_Alpha CutY", 3060},
};

// An owner on a transform of its own; it can be told to throw.
class Owner : public ShadowUpdate::ITarget {
public:
    explicit Owner(engine::Transform* t) : t_(t) {}
    engine::Transform* GetLocalToWorldMatrix() override {
        if (fail) throw std::runtime_error("owner failed");
        return t_.get();
    }
    bool fail = false;

private:
    engine::Handle<engine::Transform> t_;
};

class Shadows : public enginetest::EngineTest {
protected:
    Shadows() {
        BF::TimerMgrObj::CreateInstance();
        for (const Named& n : kShaders) AddShaderAsset(n.name, n.queue);
    }
    ~Shadows() override {
        ShadowUpdate::Release();
        ShadowMaterial::Datas.clear();
        ShadowMaterial::Index = 0;
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
    }
    static void AddShaderAsset(const std::string& name, int queue) {
        BF::ShaderLoad::Shaders[name] =
            Shader::FromSource("Shader \"" + name + "\" { Program \"Opaque\" Tags { \"Queue\"=\"" +
                                   std::to_string(queue) + "\" } }",
                               "test.shader");
    }
    static Shader* S(const std::string& name) { return BF::ShaderLoad::Find(name); }
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    static int32_t LateCount() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[2].Count(); }
    engine::Transform* At(Vector3 p, Vector3 euler = {}) {
        auto* go = engine::SceneObject::Create("frame");
        go->transform()->position(p);
        go->transform()->eulerAngles(euler);
        return go->transform();
    }
    static Vector4 PlaneOf(const Material* m) { return m->GetVector("_Plane"); }
    static void ExpectPlane(Vector4 got, Vector4 want) {
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
        EXPECT_NEAR(got.w, want.w, 1e-4f);
    }
    testsupport::LogCapture log;
};

// ---- the plane ----------------------------------------------------------------

TEST_F(Shadows, AModelAtHeightHCastsOnTheGroundPlaneBelowIt) {
    ShadowUpdate::Init();
    for (float h : {0.0f, 1.5f, -2.25f, 40.0f}) {
        auto* model = engine::SceneObject::Create("model");
        model->transform()->position(Vector3(3, h, -7));
        auto* body = engine::SceneObject::Create("body");
        body->transform()->SetParent(model->transform());
        auto* skin = body->AddComponent<engine::SkinnedMeshRenderer>();
        Material* shared = Material::Create(S("CharacterToon"), "toon");
        skin->sharedMaterials({shared});
        auto* ms = model->AddComponent<BF::ModelShadow>();
        // The child "shadow" lies in the ground plane; the materials are the figure's own copies.
        ASSERT_TRUE(ms->shadow);
        EXPECT_EQ(ms->shadow->sceneObject()->name(), "shadow");
        ASSERT_EQ(ms->materials.Count(), 1u);
        Material* own = ms->materials[0].get();
        EXPECT_NE(own, shared);
        EXPECT_EQ(own->shader(), S("CharacterToonShadow"));
        EXPECT_EQ(shared->shader(), S("CharacterToon"));
        Step();
        ExpectPlane(PlaneOf(own), Vector4(0, -1, 0, -h));
        // The plane follows the model.
        model->transform()->position(Vector3(0, h + 1, 0));
        Step();
        ExpectPlane(PlaneOf(own), Vector4(0, -1, 0, -(h + 1)));
        engine::Object::DestroyImmediate(model);
        EXPECT_EQ(own->shader(), S("CharacterToon"));  // disabled on destroy: switched back
    }
    EXPECT_EQ(ShadowUpdate::Count(), 0u);
}

TEST_F(Shadows, ARotatedOwnerGetsTheNormalOfItsLocalPlane) {
    ShadowUpdate::Init();
    struct Case {
        Vector3 position, euler;
        Vector3 normal;  // (1, 0, 0) x (0, 1, 0) turned by the rotation
    };
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 0, 1}},
        {{2, 1, 3}, {0, 90, 0}, {1, 0, 0}},  // vertical plane: horizontal normal
        {{-4, 2, 0}, {0, -90, 0}, {-1, 0, 0}},
        {{1, 7, 1}, {90, 0, 0}, {0, -1, 0}},
        {{3, -1, 2}, {0, 45, 0}, {std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
    };
    for (const Case& c : cases) {
        Owner owner(At(c.position, c.euler));
        Material* m = Material::Create(S("CharacterToon_Low"), "low");
        ShadowUpdate::Add(&owner, std::vector<Material*>{m});
        ShadowUpdate::Update(&owner);
        const Vector4 p = PlaneOf(m);
        ExpectPlane(p, Vector4(c.normal.x, c.normal.y, c.normal.z, Vector3::Dot(c.normal, c.position)));
        // The fourth component is n . a exactly as the pass computes it in float32.
        EXPECT_EQ(p.w, Vector3::Dot(Vector3(p.x, p.y, p.z), ShadowUpdate::a));
        EXPECT_TRUE(ShadowUpdate::Remove(&owner));
    }
}

// ---- shader pairs ------------------------------------------------------------

TEST_F(Shadows, SwitchesKeepTheRenderQueueBothWays) {
    ShadowUpdate::Init();
    struct Case {
        const char* shader;
        int32_t queue;  // -1: the shader's
        const char* shadow;
        int32_t kept;
    };
    const Case cases[] = {
        {"CharacterToon", 2100, "CharacterToonShadow", 2100},
        {"CharacterToon", -1, "CharacterToonShadow", 2000},  // the shader's queue is pinned
        {"CharacterToon_Alpha", 3001, "CharacterToonShadow_Alpha", 3001},
    };
    for (const Case& c : cases) {
        Material* m = Material::Create(S(c.shader), "m");
        m->renderQueue(c.queue);
        ASSERT_TRUE(ShadowUpdate::EnableShadow(m));
        EXPECT_EQ(m->shader(), S(c.shadow));
        EXPECT_EQ(m->renderQueue(), c.kept) << c.shader;
        ShadowUpdate::DisableShadow(m);
        EXPECT_EQ(m->shader(), S(c.shader));
        EXPECT_EQ(m->renderQueue(), c.kept) << c.shader;
    }
    // A shadow shader without a pair is accepted as it is and never switched back.
    Material* cut = Material::Create(S("CharacterToonShadow CutY"), "cut");
    cut->renderQueue(2470);
    EXPECT_TRUE(ShadowUpdate::EnableShadow(cut));
    ShadowUpdate::DisableShadow(cut);
    EXPECT_EQ(cut->shader(), S("CharacterToonShadow CutY"));
    EXPECT_EQ(cut->renderQueue(), 2470);
    // A shader without a pair, and no material at all.
    Material* plain = Material::Create(Shader::Find("Unlit/Texture"), "plain");
    EXPECT_FALSE(ShadowUpdate::EnableShadow(plain));
    EXPECT_FALSE(ShadowUpdate::EnableShadow(nullptr));
}

TEST_F(Shadows, BeforeInitNothingSwitchesAndAddStoresNothing) {
    Owner owner(At({}));
    Material* m = Material::Create(S("CharacterToon"), "m");
    EXPECT_FALSE(ShadowUpdate::EnableShadow(m));
    ShadowUpdate::Add(&owner, std::vector<Material*>{m});
    EXPECT_FALSE(ShadowUpdate::Has(&owner));
    EXPECT_EQ(LateCount(), 0);
    EXPECT_FALSE(ShadowUpdate::Remove(&owner));
    EXPECT_FALSE(ShadowUpdate::Remove(nullptr));
}

TEST_F(Shadows, ARepeatedInitKeepsOneEntryPerShader) {
    ShadowUpdate::Init();
    ShadowUpdate::Init();
    EXPECT_EQ(ShadowUpdate::ShaderToShadow.size(), 3u);
    EXPECT_EQ(ShadowUpdate::ShadowToShader.size(), 3u);
    EXPECT_EQ(ShadowUpdate::Shadows.size(), 5u);
    EXPECT_EQ(log.count(), 0u);
    Material* m = Material::Create(S("CharacterToon"), "m");
    ASSERT_TRUE(ShadowUpdate::EnableShadow(m));
    ShadowUpdate::DisableShadow(m);
    EXPECT_EQ(m->shader(), S("CharacterToon"));
}

TEST_F(Shadows, AMissingShaderRegistersNothingForItsPairAndIsLoggedOnce) {
    BF::ShaderLoad::Shaders.erase("CharacterToonShadow_Low");
    BF::ShaderLoad::Shaders.erase("CharacterToonShadow_Alpha CutY");
    ShadowUpdate::Init();
    ShadowUpdate::Init();  // a model made later calls it again
    EXPECT_EQ(ShadowUpdate::ShaderToShadow.size(), 2u);
    EXPECT_EQ(ShadowUpdate::Shadows.size(), 3u);
    EXPECT_EQ(log.Errors("\"CharacterToonShadow_Low\""), 1u);
    EXPECT_EQ(log.Errors("\"CharacterToonShadow_Alpha CutY\""), 1u);
    EXPECT_EQ(log.Errors(), 2u);
    Material* low = Material::Create(S("CharacterToon_Low"), "low");
    EXPECT_FALSE(ShadowUpdate::EnableShadow(low));
    EXPECT_EQ(low->shader(), S("CharacterToon_Low"));
}

// ---- owners and the late pass ---------------------------------------------------

TEST_F(Shadows, AddingAnOwnerTwiceLeavesOneEntrySwitchedOnce) {
    ShadowUpdate::Init();
    Owner owner(At({0, 2, 0}, {90, 0, 0}));
    Material* m = Material::Create(S("CharacterToon"), "m");
    m->renderQueue(2010);
    const std::vector<Material*> list{m, Material::Create(S("CharacterToon_Alpha"), "a")};
    ShadowUpdate::Add(&owner, list);
    const size_t spare = ShadowUpdate::Pool<ShadowUpdate::MatUpdate>::sUpates.size();
    ShadowUpdate::Add(&owner, list);
    EXPECT_EQ(ShadowUpdate::Count(), 1u);
    EXPECT_EQ(m->shader(), S("CharacterToonShadow"));
    EXPECT_EQ(list[1]->shader(), S("CharacterToonShadow_Alpha"));
    EXPECT_EQ(m->renderQueue(), 2010);
    // The first updater went back to the pool and served the second.
    EXPECT_EQ(ShadowUpdate::Pool<ShadowUpdate::MatUpdate>::sUpates.size(), spare);
    Step();
    EXPECT_EQ(LateCount(), 1);  // one late pass (the first was cancelled with the removal)
    ExpectPlane(PlaneOf(m), Vector4(0, -1, 0, -2));
    ExpectPlane(PlaneOf(list[1]), Vector4(0, -1, 0, -2));
    // Removing the last owner switches back and ends the pass at once.
    EXPECT_TRUE(ShadowUpdate::Remove(&owner));
    EXPECT_EQ(m->shader(), S("CharacterToon"));
    EXPECT_EQ(m->renderQueue(), 2010);
    EXPECT_FALSE(ShadowUpdate::update_frame);
    Step();
    EXPECT_EQ(LateCount(), 0);
}

TEST_F(Shadows, VetoBitsSkipThePassUnlessAForceBitIsSet) {
    ShadowUpdate::Init();
    engine::Transform* t = At({0, 1, 0}, {90, 0, 0});
    Owner owner(t);
    Material* m = Material::Create(S("CharacterToon"), "m");
    ShadowUpdate::Add(&owner, std::vector<Material*>{m});
    Step();
    ExpectPlane(PlaneOf(m), Vector4(0, -1, 0, -1));
    struct Case {
        int disableBit;  // -1: none
        int forceBit;
        float height;
        float expectedW;  // what "_Plane" holds after the frame
    };
    const Case cases[] = {
        {0, -1, 2, -1},  // full-screen panel: skipped
        {1, -1, 3, -1},  // blurred background: skipped
        {0, 3, 4, -4},   // a force bit: updated anyway
        {-1, 3, 5, -5}, {-1, -1, 6, -6},
    };
    for (const Case& c : cases) {
        ShadowUpdate::IsDisable.SetZero();
        ShadowUpdate::IsForceUpdate.SetZero();
        if (c.disableBit >= 0) ShadowUpdate::IsDisable.Set(c.disableBit, true);
        if (c.forceBit >= 0) ShadowUpdate::IsForceUpdate.Set(c.forceBit, true);
        t->position(Vector3(0, c.height, 0));
        Step();
        EXPECT_NEAR(PlaneOf(m).w, c.expectedW, 1e-5f) << c.disableBit << "/" << c.forceBit;
        EXPECT_EQ(LateCount(), 1);  // a skipped pass stays registered
    }
    // The blurred background runs the pass itself while it is open.
    ShadowUpdate::IsForceUpdate.SetZero();
    ShadowUpdate::IsDisable.Set(1, true);
    t->position(Vector3(0, 9, 0));
    ShadowUpdate::ManualUpdate();
    EXPECT_NEAR(PlaneOf(m).w, -9, 1e-5f);
}

TEST_F(Shadows, OwnersWithoutAFrameAreSkippedSilently) {
    ShadowUpdate::Init();
    engine::Transform* gone = At({0, 5, 0});
    Owner lost(gone);
    Owner kept(At({0, 0, 2}));
    Material* a = Material::Create(S("CharacterToon"), "a");
    Material* b = Material::Create(S("CharacterToon"), "b");
    ShadowUpdate::Add(&lost, std::vector<Material*>{a});
    ShadowUpdate::Add(&kept, std::vector<Material*>{b});
    engine::Object::DestroyImmediate(gone->sceneObject());
    Step();
    Step();
    EXPECT_FALSE(a->HasVector("_Plane"));
    ExpectPlane(PlaneOf(b), Vector4(0, 0, 1, 2));
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(ShadowUpdate::Count(), 2u);
    // A material destroyed while its owner is registered is passed over.
    engine::Object::DestroyImmediate(b);
    Step();
    EXPECT_TRUE(ShadowUpdate::Remove(&kept));
    EXPECT_TRUE(ShadowUpdate::Remove(&lost));
    EXPECT_EQ(a->shader(), S("CharacterToon"));
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(Shadows, AFailingOwnerEndsThePassAndTheNextAddRegistersAnew) {
    ShadowUpdate::Init();
    Owner owner(At({0, 1, 0}));
    Material* m = Material::Create(S("CharacterToon"), "m");
    ShadowUpdate::Add(&owner, std::vector<Material*>{m});
    owner.fail = true;
    Step();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "owner failed"), 1u);
    EXPECT_FALSE(ShadowUpdate::update_frame);
    EXPECT_EQ(LateCount(), 0);
    // Another callback takes the pooled frame; nothing here may cancel it.
    int other = 0;
    BF::TimerMgrObj::Instance()->AddLateUpdate(2, [&]() -> bool {
        ++other;
        return true;
    });
    owner.fail = false;
    Owner second(At({0, 3, 0}));
    ShadowUpdate::Add(&second, std::vector<Material*>{Material::Create(S("CharacterToon"), "n")});
    EXPECT_TRUE(ShadowUpdate::update_frame);
    Step();
    EXPECT_EQ(LateCount(), 2);
    ShadowUpdate::Release();
    Step();
    Step();
    EXPECT_EQ(other, 3);
    EXPECT_EQ(LateCount(), 1);
}

// An owner whose code runs a step of the test's when the pass reads it.
class HookOwner : public ShadowUpdate::ITarget {
public:
    explicit HookOwner(engine::Transform* t) : t_(t) {}
    engine::Transform* GetLocalToWorldMatrix() override {
        if (hook) hook();
        return t_.get();
    }
    std::function<void()> hook;

private:
    engine::Handle<engine::Transform> t_;
};

// The last owner leaves in the pass (its predicate is cancelled), another
// joins (a new predicate), then the pass fails: the failing predicate must
// not forget the new one, or the next Add registers a second pass a frame
// and Release leaves one running.
TEST_F(Shadows, APassFailingAfterItsOwnersChangedKeepsTheNewPredicate) {
    ShadowUpdate::Init();
    HookOwner first(At({0, 1, 0}));
    Owner second(At({0, 2, 0}));
    ShadowUpdate::Add(&first, std::vector<Material*>{Material::Create(S("CharacterToon"), "a")});
    first.hook = [&] {
        first.hook = nullptr;
        ShadowUpdate::Remove(&first);
        ShadowUpdate::Add(&second, std::vector<Material*>{Material::Create(S("CharacterToon"), "b")});
        throw std::runtime_error("owner failed");
    };
    Step();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "owner failed"), 1u);
    EXPECT_TRUE(ShadowUpdate::update_frame);
    Owner third(At({0, 3, 0}));
    ShadowUpdate::Add(&third, std::vector<Material*>{Material::Create(S("CharacterToon"), "c")});
    Step();
    EXPECT_EQ(LateCount(), 1);
    ShadowUpdate::Release();
    Step();
    EXPECT_EQ(LateCount(), 0);
}

TEST_F(Shadows, ReleaseSwitchesEverySharedMaterialBack) {
    ShadowUpdate::Init();
    Material* shared = Material::Create(S("CharacterToon_Alpha"), "shared");
    shared->renderQueue(3005);
    Owner first(At({}));
    Owner second(At({0, 1, 0}));
    ShadowUpdate::Add(&first, std::vector<Material*>{shared});
    ShadowUpdate::Add(&second, std::vector<Material*>{shared});
    ASSERT_EQ(shared->shader(), S("CharacterToonShadow_Alpha"));
    ShadowUpdate::IsDisable.Set(0, true);
    ShadowUpdate::IsForceUpdate.Set(3, true);
    ShadowUpdate::Release();
    // A restart: the material is back on its own shader with its queue.
    EXPECT_EQ(shared->shader(), S("CharacterToon_Alpha"));
    EXPECT_EQ(shared->renderQueue(), 3005);
    EXPECT_EQ(ShadowUpdate::Count(), 0u);
    EXPECT_TRUE(ShadowUpdate::IsDisable.isZero());
    EXPECT_TRUE(ShadowUpdate::IsForceUpdate.isZero());
    EXPECT_TRUE(ShadowUpdate::Shadows.empty());
    EXPECT_FALSE(ShadowUpdate::update_frame);
    Step();
    EXPECT_EQ(LateCount(), 0);
    // Init must run again before shadows work.
    EXPECT_FALSE(ShadowUpdate::EnableShadow(shared));
    ShadowUpdate::Init();
    EXPECT_TRUE(ShadowUpdate::EnableShadow(shared));
}

// ---- shadow copies ----------------------------------------------------------------

TEST_F(Shadows, ShadowCopiesAreCountedPerSource) {
    ShadowUpdate::Init();
    Material* source = Material::Create(S("CharacterToon"), "source");
    source->renderQueue(2020);
    Material* copy = ShadowMaterial::ToShadow(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->shader(), S("CharacterToonShadow"));
    EXPECT_EQ(copy->renderQueue(), 2020);
    EXPECT_EQ(source->shader(), S("CharacterToon"));
    EXPECT_EQ(ShadowMaterial::ToShadow(source), copy);
    ASSERT_EQ(ShadowMaterial::Datas.size(), 1u);
    EXPECT_EQ(ShadowMaterial::Datas[0].index, 1);
    EXPECT_EQ(ShadowMaterial::Datas[0].refCount, 2);
    Material* other = Material::Create(S("CharacterToon_Low"), "other");
    Material* otherCopy = ShadowMaterial::ToShadow(other);
    int32_t index = -1;
    ASSERT_NE(ShadowMaterial::FindByShadowMat(otherCopy, index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ShadowMaterial::Datas[1].index, 2);
    // Not a copy: given back as it is.
    EXPECT_EQ(ShadowMaterial::Recover(source), source);
    EXPECT_EQ(ShadowMaterial::FindByShadowMat(source, index), nullptr);
    EXPECT_EQ(index, -1);
    // The first Recover keeps the record, the second drops it.
    EXPECT_EQ(ShadowMaterial::Recover(copy), source);
    EXPECT_EQ(ShadowMaterial::Datas.size(), 2u);
    EXPECT_EQ(ShadowMaterial::Recover(copy), source);
    EXPECT_EQ(ShadowMaterial::Datas.size(), 1u);
    EXPECT_EQ(ShadowMaterial::FindBySourceMat(source), nullptr);
    EXPECT_TRUE(engine::IsAlive(copy));  // not destroyed here
    EXPECT_EQ(ShadowMaterial::Recover(copy), copy);
    // A new copy after the record went: the next id.
    Material* again = ShadowMaterial::ToShadow(source);
    EXPECT_NE(again, copy);
    EXPECT_EQ(ShadowMaterial::FindBySourceMat(source)->index, 3);
}

// A copy destroyed while its record lives (by a holder, after its Recover)
// can be found by no Recover; the record must not hand out the dead copy
// (null) to the next ToShadow, nor stay for ever.
TEST_F(Shadows, ADestroyedCopyIsMadeAgainAndItsRecordGoes) {
    ShadowUpdate::Init();
    Material* source = Material::Create(S("CharacterToon"), "source");
    Material* copy = ShadowMaterial::ToShadow(source);
    ASSERT_EQ(ShadowMaterial::ToShadow(source), copy);  // two holders
    EXPECT_EQ(ShadowMaterial::Recover(copy), source);
    engine::Object::DestroyImmediate(copy);
    Material* again = ShadowMaterial::ToShadow(source);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(engine::IsAlive(again));
    EXPECT_EQ(again->shader(), S("CharacterToonShadow"));
    ASSERT_EQ(ShadowMaterial::Datas.size(), 1u);
    EXPECT_EQ(ShadowMaterial::Datas[0].refCount, 1);
    // Records of copies that are gone go at the next ToShadow.
    Material* other = Material::Create(S("CharacterToon_Low"), "other");
    engine::Object::DestroyImmediate(ShadowMaterial::ToShadow(other));
    ShadowMaterial::ToShadow(source);
    EXPECT_EQ(ShadowMaterial::Datas.size(), 1u);
}

// ---- pooled targets and the model -----------------------------------------------------

TEST_F(Shadows, APooledTargetUsesItsSecondFrameWhenSet) {
    ShadowUpdate::Init();
    auto target = ShadowUpdate::Target::Get();
    target->shadow1 = At({0, 1, 0}, {90, 0, 0});
    Material* m = Material::Create(S("CharacterToon"), "m");
    target->Open(std::vector<Material*>{m});
    ShadowUpdate::ManualUpdate();
    EXPECT_NEAR(PlaneOf(m).w, -1, 1e-5f);
    target->shadow2 = At({0, 4, 0}, {90, 0, 0});
    ShadowUpdate::ManualUpdate();
    EXPECT_NEAR(PlaneOf(m).w, -4, 1e-5f);
    engine::Handle<engine::SceneObject> first(target->shadow1->sceneObject());
    EXPECT_TRUE(target->Remove());
    EXPECT_EQ(m->shader(), S("CharacterToon"));
    ShadowUpdate::Target::Destroy(target);
    EXPECT_EQ(target, nullptr);
    Frame();
    EXPECT_FALSE(first);
    auto reused = ShadowUpdate::Target::Get();
    EXPECT_FALSE(reused->shadow1);
    EXPECT_FALSE(reused->shadow2);
}

// A target that goes back to its pool still registered (its caller forgot
// Remove) would stay behind as an owner: its materials kept on the shadow
// shader, the pass kept alive, and the pool's next user handed a registered
// owner.
TEST_F(Shadows, ATargetDestroyedWhileRegisteredLeavesTheUpdater) {
    ShadowUpdate::Init();
    auto target = ShadowUpdate::Target::Get();
    const ShadowUpdate::ITarget* raw = target.get();
    target->shadow1 = At({0, 1, 0}, {90, 0, 0});
    Material* m = Material::Create(S("CharacterToon"), "m");
    target->Open(std::vector<Material*>{m});
    ASSERT_EQ(m->shader(), S("CharacterToonShadow"));
    ShadowUpdate::Target::Destroy(target);
    EXPECT_FALSE(ShadowUpdate::Has(raw));
    EXPECT_EQ(ShadowUpdate::Count(), 0u);
    EXPECT_EQ(m->shader(), S("CharacterToon"));
    Step();
    EXPECT_EQ(LateCount(), 0);
}
TEST_F(Shadows, AModelKeepsTheMaterialsItWasGivenAndPlaysItsAnimation) {
    ShadowUpdate::Init();
    auto* model = engine::SceneObject::Create("model");
    model->SetActive(false);
    auto* ms = model->AddComponent<BF::ModelShadow>();
    Material* given = Material::Create(S("CharacterToon_Low"), "given");
    ms->materials = rt::ListOf<engine::Handle<Material>>::New();
    ms->materials.Add(given);
    model->AddComponent<engine::SkinnedMeshRenderer>()->sharedMaterials(
        {Material::Create(S("CharacterToon"), "x")});
    EXPECT_EQ(ms->exportAnimNames.Count(), 2u);
    EXPECT_EQ(ms->exportAnimNames[1], "Idle01");
    EXPECT_EQ(ms->angles[2], 180.0f);
    model->SetActive(true);
    ASSERT_EQ(ms->materials.Count(), 1u);
    EXPECT_EQ(ms->materials[0].get(), given);
    EXPECT_EQ(given->shader(), S("CharacterToonShadow_Low"));
    EXPECT_TRUE(ShadowUpdate::Has(ms));
    EXPECT_EQ(ms->GetAnimTime("Run"), 0.0f);  // no animator
    ms->enabled(false);
    EXPECT_FALSE(ShadowUpdate::Has(ms));
    EXPECT_EQ(given->shader(), S("CharacterToon_Low"));
}

}  // namespace
