// Height cuts and cut planes: recording materials onto their cut shaders,
// switches that keep queue and keywords, height and plane modes, reused
// records, missing cut shaders, and the global plane of CutPlane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/CutY.h"

namespace {

using BF::CutPlane;
using BF::CutY;
using engine::Material;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

// The shader table filled here has Toon and Glass with both a base and a cut variant, Stone with a
// base alone, and Leaf CutY with a cut variant alone, so the tests can reach both kinds of missing
// partner. Each test builds its objects under an inactive root, activates it and reads the
// materials back.
class Cuts : public enginetest::EngineTest {
protected:
    Cuts() {
        // Step() and the destructor call Instance(), so the manager has to be created before
        // either runs.
        BF::TimerMgrObj::CreateInstance();
        for (const char* n : {"Toon", "Toon CutY", "Glass", "Glass CutY", "Leaf CutY", "Stone"})
            AddShaderAsset(n);
        // Global keywords and vectors belong to the Shader class and not to an object, so a
        // _CUT_PLANE left on by an earlier test would still be seen here. They are reset both
        // before and after each test.
        Shader::ResetGlobals();
    }
    ~Cuts() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::ShaderLoad::Shaders.clear();
        Shader::ResetGlobals();
    }
    // Registers a minimal one-program shader under the exact name. S() reads the same table, so
    // tests can compare shader pointers instead of names.
    static void AddShaderAsset(const std::string& name) {
        BF::ShaderLoad::Shaders[name] =
            Shader::FromSource("Shader \"" + name + "\" { Program \"Opaque\" }", "test.shader");
    }
    static Shader* S(const std::string& name) { return BF::ShaderLoad::Find(name); }
    // Runs an engine frame and then the timer manager's two phases, Update before LateUpdate. A
    // test that changes a value calls this once to see it applied.
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // A renderer on a child of `parent` with one shared material per shader name.
    engine::MeshRenderer* Child(engine::SceneObject* parent, std::vector<const char*> shaders,
                                int32_t queue = -1) {
        auto* go = engine::SceneObject::Create("part");
        go->transform()->SetParent(parent->transform());
        auto* r = go->AddComponent<engine::MeshRenderer>();
        std::vector<Material*> mats;
        for (const char* s : shaders) {
            Material* m = Material::Create(S(s), s);
            // With -1 the material has no queue of its own and reports its shader's, which is 2000
            // for the shaders made here.
            m->renderQueue(queue);
            mats.push_back(m);
        }
        // These are the shared originals. CutY works on the renderer's own copies, so tests fetch
        // the materials again after activation and do not keep the pointers made here.
        r->sharedMaterials(mats);
        return r;
    }
    // The root, inactive while the children are made so CutY records them all on enable.
    engine::SceneObject* Root() {
        auto* go = engine::SceneObject::Create("root");
        go->SetActive(false);
        return go;
    }
    // Collects what is logged during the test, so count() == 0 at the end shows that nothing was
    // reported along the way.
    testsupport::LogCapture log;
};

// Two renderers with three materials cover both queue cases: one set to 2500 by hand and one
// inherited from the shader. Both have to read the same before, during and after the cut.
TEST_F(Cuts, EnablingSwitchesToCutShadersAndDisablingRestoresQueueAndKeywords) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* a = Child(root, {"Toon", "Glass"}, 2500);
    engine::MeshRenderer* b = Child(root, {"Toon"});  // the shader's own queue
    // Set on the shared original before activation, so the keyword has to survive the copy into an
    // instance as well as the two shader changes.
    a->sharedMaterials()[0]->EnableKeyword("_RIM");
    auto* cut = root->AddComponent<CutY>();
    // Set before activation because enabling writes the height at once: the checks below read
    // _CutY without a Step().
    cut->cutY = 1.5f;
    root->SetActive(true);
    // The renderers' own copies are recorded and switched.
    Material* a0 = a->sharedMaterials()[0];
    Material* a1 = a->sharedMaterials()[1];
    Material* b0 = b->sharedMaterials()[0];
    EXPECT_EQ(a0->name(), "Toon (Instance)");
    EXPECT_EQ(a0->shader(), S("Toon CutY"));
    EXPECT_EQ(a1->shader(), S("Glass CutY"));
    EXPECT_EQ(b0->shader(), S("Toon CutY"));
    EXPECT_EQ(a0->renderQueue(), 2500);
    EXPECT_EQ(b0->renderQueue(), 2000);
    EXPECT_TRUE(a0->IsKeywordEnabled("_RIM"));
    EXPECT_EQ(a0->GetFloat("_CutY"), 1.5f);
    EXPECT_EQ(b0->GetFloat("_CutY"), 1.5f);
    // One record per renderer, not per material: a has two materials and b has one, which gives 2
    // records and not 3.
    ASSERT_EQ(cut->mDatas.size(), 2u);
    cut->enabled(false);
    EXPECT_EQ(a0->shader(), S("Toon"));
    EXPECT_EQ(a1->shader(), S("Glass"));
    EXPECT_EQ(a0->renderQueue(), 2500);
    EXPECT_EQ(b0->renderQueue(), 2000);
    EXPECT_TRUE(a0->IsKeywordEnabled("_RIM"));
    EXPECT_EQ(cut->mDatas.size(), 2u);  // the records survive
    EXPECT_EQ(log.count(), 0u);
}

// The materials start on cut shaders, so the base has to be worked out from the cut name: "Glass
// CutY" gives the source "Glass", while the destination stays the shader already in use.
TEST_F(Cuts, AMaterialOnACutShaderRestoresToTheBaseAndIsNotSwitchedWhenRecorded) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* r = Child(root, {"Glass CutY", "Leaf CutY"}, 3100);
    auto* cut = root->AddComponent<CutY>();
    root->SetActive(true);
    Material* glass = r->sharedMaterials()[0];
    Material* leaf = r->sharedMaterials()[1];
    // Taken by reference from the first record. Its entries keep the order of the renderer's
    // material slots, so index 0 is the Glass material and index 1 the Leaf one.
    const auto& recs = cut->mDatas.at(0)->mats;
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->srcShader.get(), S("Glass"));
    EXPECT_EQ(recs[0]->dstShader.get(), S("Glass CutY"));
    EXPECT_EQ(glass->shader(), S("Glass CutY"));
    // "Leaf" does not exist: restoring leaves it on its cut shader.
    EXPECT_EQ(recs[1]->srcShader.get(), S("Leaf CutY"));
    cut->enabled(false);
    EXPECT_EQ(glass->shader(), S("Glass"));
    EXPECT_EQ(glass->renderQueue(), 3100);
    EXPECT_EQ(leaf->shader(), S("Leaf CutY"));
    // The closing quote in the pattern matters: it matches the missing name "Leaf" but not a
    // message about "Leaf CutY".
    EXPECT_EQ(log.Errors("\"Leaf\""), 1u);
}

// Stone is used by two renderers but may be reported a single time, and its failure must not keep
// the Toon material beside it from being switched.
TEST_F(Cuts, ABaseWithoutACutVariantKeepsItsShaderAndIsLoggedOnce) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* r1 = Child(root, {"Stone"});
    engine::MeshRenderer* r2 = Child(root, {"Stone", "Toon"});
    auto* cut = root->AddComponent<CutY>();
    cut->cutY = 4;
    root->SetActive(true);
    EXPECT_EQ(r1->sharedMaterials()[0]->shader(), S("Stone"));
    EXPECT_EQ(r2->sharedMaterials()[0]->shader(), S("Stone"));
    EXPECT_EQ(r2->sharedMaterials()[1]->shader(), S("Toon CutY"));
    EXPECT_EQ(r1->sharedMaterials()[0]->GetFloat("_CutY"), 4.0f);  // set, though the shader ignores it
    EXPECT_EQ(log.Errors("\"Stone CutY\""), 1u);
    // The count without a filter shows that the second Stone material logged nothing under another
    // wording either.
    EXPECT_EQ(log.Errors(), 1u);
}

// Uses three renderers on the same shader: one drawn, one with its component disabled and one on
// an inactive object. All three are recorded, but heights go to those that are enabled and active
// when the height is written.
TEST_F(Cuts, HeightModeTouchesMaterialsOnlyWhenTheHeightChanges) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* shown = Child(root, {"Toon"});
    engine::MeshRenderer* off = Child(root, {"Toon"});
    engine::MeshRenderer* hidden = Child(root, {"Toon"});
    // Both are switched off before the root is activated, so they are already in this state when
    // CutY collects its records.
    off->enabled(false);
    hidden->sceneObject()->SetActive(false);
    auto* cut = root->AddComponent<CutY>();
    cut->cutY = 1;
    root->SetActive(true);
    Material* m = shown->sharedMaterials()[0];
    EXPECT_EQ(m->GetFloat("_CutY"), 1.0f);
    // Disabled and inactive renderers are recorded (and switched) but get no height.
    EXPECT_EQ(cut->mDatas.size(), 3u);
    EXPECT_EQ(off->sharedMaterials()[0]->shader(), S("Toon CutY"));
    EXPECT_FALSE(off->sharedMaterials()[0]->HasFloat("_CutY"));
    EXPECT_FALSE(hidden->sharedMaterials()[0]->HasFloat("_CutY"));
    m->SetFloat("_CutY", 99);  // marks whether the next frames write
    Step();
    Step();
    EXPECT_EQ(m->GetFloat("_CutY"), 99.0f);
    cut->SetCutYValue(2.5f);
    EXPECT_EQ(m->GetFloat("_CutY"), 99.0f);  // on the next frame
    Step();
    EXPECT_EQ(m->GetFloat("_CutY"), 2.5f);
    // last_cutY holds the height last written to the materials. Frames in which cutY still equals
    // it write nothing, which is why the 99 above survived two steps.
    EXPECT_EQ(cut->last_cutY, 2.5f);
    off->enabled(true);
    // A new height is needed here: with an unchanged one the frame would write nothing, and the
    // renderer just enabled would stay without _CutY.
    cut->SetCutYValue(3);
    Step();
    EXPECT_EQ(off->sharedMaterials()[0]->GetFloat("_CutY"), 3.0f);
    // A destroyed renderer stays recorded and is skipped, also by the restore.
    engine::Object::DestroyImmediate(shown->sceneObject());
    cut->SetCutYValue(4);
    Step();
    cut->enabled(false);
    // Still three, because the record of the destroyed renderer is kept and passed over, not
    // removed.
    EXPECT_EQ(cut->mDatas.size(), 3u);
    EXPECT_EQ(off->sharedMaterials()[0]->shader(), S("Toon"));
    EXPECT_EQ(log.count(), 0u);
}

// In plane mode the materials get a keyword, a position and a normal instead of a height. The
// first values are checked before any Step(), so enabling has to apply them itself.
TEST_F(Cuts, PlaneModeFollowsThePlaneAndItsKeywordSurvivesTheRestore) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* r = Child(root, {"Toon"}, 2200);
    auto* planeGo = engine::SceneObject::Create("plane");
    planeGo->transform()->position(Vector3(1, 2, 3));
    auto* cut = root->AddComponent<CutY>();
    cut->isPlane = true;
    cut->plane = planeGo->transform();
    root->SetActive(true);
    Material* m = r->sharedMaterials()[0];
    EXPECT_TRUE(m->IsKeywordEnabled("_CUT_PLANE_SELF"));
    EXPECT_EQ(m->GetVector("_DissolveMaskPosition"), Vector4(1, 2, 3, 0));
    // The normal is the plane transform's up direction, (0, 1, 0) without rotation, with w left at
    // 0.
    EXPECT_EQ(m->GetVector("_DissolveMaskNormal"), Vector4(0, 1, 0, 0));
    // The plane may move: applied each frame.
    planeGo->transform()->position(Vector3(0, 5, 0));
    planeGo->transform()->eulerAngles(Vector3(0, 0, 90));  // up turns to -x
    Step();
    EXPECT_EQ(m->GetVector("_DissolveMaskPosition"), Vector4(0, 5, 0, 0));
    const Vector4 n = m->GetVector("_DissolveMaskNormal");
    // Compared with a tolerance because the rotated direction is computed in floating point and
    // need not be exactly -1 and 0.
    EXPECT_NEAR(n.x, -1, 1e-6f);
    EXPECT_NEAR(n.y, 0, 1e-6f);
    // Height mode must not run beside plane mode, so _CutY was never set on this material.
    EXPECT_FALSE(m->HasFloat("_CutY"));
    cut->enabled(false);
    EXPECT_EQ(m->shader(), S("Toon"));
    EXPECT_EQ(m->renderQueue(), 2200);
    // The restore brings back shader and queue but leaves this keyword on.
    EXPECT_TRUE(m->IsKeywordEnabled("_CUT_PLANE_SELF"));
    // Without a plane nothing is applied.
    cut->plane.reset();
    // A marker value: it would be overwritten if enabling or the next frame still applied a plane.
    m->SetVector("_DissolveMaskPosition", Vector4(7, 7, 7, 7));
    cut->enabled(true);
    Step();
    EXPECT_EQ(m->GetVector("_DissolveMaskPosition"), Vector4(7, 7, 7, 7));
}

// The records made by the first enable outlive a disable, and the second enable switches from them
// alone. The shader is taken out of the table in between to prove that no lookup takes place.
TEST_F(Cuts, ASecondEnableReusesTheRecordsWithoutLookingShadersUp) {
    engine::SceneObject* root = Root();
    engine::MeshRenderer* r = Child(root, {"Toon"});
    auto* cut = root->AddComponent<CutY>();
    root->SetActive(true);
    Material* m = r->sharedMaterials()[0];
    cut->enabled(false);
    // The cut shader leaves the table: a lookup would now fail.
    BF::ShaderLoad::Shaders.erase("Toon CutY");
    // A renderer added later is not picked up.
    engine::MeshRenderer* late = Child(root, {"Glass"});
    cut->enabled(true);
    // Compared by name because S("Toon CutY") can no longer find the shader in the table.
    EXPECT_STREQ(m->shader()->name().c_str(), "Toon CutY");
    EXPECT_EQ(cut->mDatas.size(), 1u);
    EXPECT_EQ(late->sharedMaterials()[0]->shader(), S("Glass"));
    EXPECT_EQ(log.count(), 0u);
    // Collect records anew.
    cut->Collect();
    // Collect() walks the children again, so it finds the late renderer too, and it switches that
    // renderer's material at once without another enable.
    EXPECT_EQ(cut->mDatas.size(), 2u);
    EXPECT_EQ(late->sharedMaterials()[0]->shader(), S("Glass CutY"));
}

// Records come from the Buff pools and go back when the component is destroyed. One returned with
// its old contents would hand a stale renderer or shader to its next user.
TEST_F(Cuts, DestroyingReturnsTheRecordsToTheirPools) {
    engine::SceneObject* root = Root();
    Child(root, {"Toon", "Glass"});
    root->AddComponent<CutY>();
    root->SetActive(true);
    // Destroyed immediately and not at the end of a frame, so the records are back in the pools
    // before the Get() calls below.
    engine::Object::DestroyImmediate(root);
    // The pooled records come back emptied.
    auto d = BF::Buff<CutY::Data>::Get();
    EXPECT_FALSE(d->renderer);
    EXPECT_TRUE(d->mats.empty());
    auto mat = BF::Buff<CutY::Data::Mat>::Get();
    EXPECT_FALSE(mat->mat);
    EXPECT_FALSE(mat->srcShader);
}

// The two planes share one global keyword and one pair of global vectors, and nothing counts how
// many planes are enabled. The last plane to write sets the position, and disabling either one
// clears the keyword.
TEST_F(Cuts, EitherOfTwoCutPlanesTurnsTheGlobalKeywordOff) {
    auto* a = engine::SceneObject::Create("a");
    a->transform()->position(Vector3(1, 0, 0));
    // The object is active, so adding the component enables it at once and the globals can be
    // checked without a Step().
    auto* pa = a->AddComponent<CutPlane>();
    EXPECT_TRUE(Shader::IsKeywordEnabled("_CUT_PLANE"));
    EXPECT_EQ(Shader::GetGlobalVector("_DissolveMaskPosition_Global"), Vector4(1, 0, 0, 0));
    EXPECT_EQ(Shader::GetGlobalVector("_DissolveMaskNormal_Global"), Vector4(0, 1, 0, 0));
    auto* b = engine::SceneObject::Create("b");
    b->transform()->position(Vector3(0, 3, 0));
    auto* pb = b->AddComponent<CutPlane>();
    pb->isRealTime = true;
    EXPECT_EQ(Shader::GetGlobalVector("_DissolveMaskPosition_Global"), Vector4(0, 3, 0, 0));
    // Only the real-time one follows its transform.
    a->transform()->position(Vector3(9, 9, 9));
    b->transform()->position(Vector3(0, 4, 0));
    // Both transforms have moved, so a non-real-time plane that still wrote would show up as (9,
    // 9, 9).
    Step();
    EXPECT_EQ(Shader::GetGlobalVector("_DissolveMaskPosition_Global"), Vector4(0, 4, 0, 0));
    pb->isRealTime = false;
    pa->enabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled("_CUT_PLANE"));  // although b is still enabled
    pa->enabled(true);
    EXPECT_TRUE(Shader::IsKeywordEnabled("_CUT_PLANE"));
    // The mirrored case: now b is disabled while a stays enabled, and the keyword goes off again.
    pb->enabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled("_CUT_PLANE"));
}

}  // namespace
