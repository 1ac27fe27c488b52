// Step variables over target counts, and the choice of alpha and colour adapters.
#include <gtest/gtest.h>

#include <vector>

#include "AnimFixture.h"
#include "anim/Adapters.h"
#include "anim/Variable.h"
#include "engine/render/Renderer.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/Image.h"

namespace {

using zel::Animator::FloatVariable;
using zel::Animator::VariableType;

// A range is spread evenly with both ends included: over 5 targets, index 1 gets 0 + 1 * 1/4 =
// 0.25. A single target gets `from`, so the largest value depends on the count as well: 0 over one
// target, 1 over five.
TEST(StepVariables, ValuesPerTargetAndLargestValue) {
    auto range = rt::New<FloatVariable>();
    range->from = 0, range->to = 1, range->type = VariableType::Range;
    auto offset = rt::New<FloatVariable>();
    // The first argument is the value for target 0 and the second is added per index, so index 2
    // gets 0.1 + 2 * 0.05 = 0.2.
    offset->SetOffsetType(0.1f, 0.05f);
    auto single = rt::New<FloatVariable>(0.7f);
    // The cases hold raw pointers; the handles above own the variables and must outlive the loop.
    struct Case {
        const char* what;
        FloatVariable* v;
        int n;
        std::vector<float> values;
        float max;
    } cases[] = {
        {"range over 5", range.get(), 5, {0, 0.25f, 0.5f, 0.75f, 1}, 1},
        {"range over 1", range.get(), 1, {0}, 0},
        {"offset over 3", offset.get(), 3, {0.1f, 0.15f, 0.2f}, 0.2f},
        {"single over 3", single.get(), 3, {0.7f, 0.7f, 0.7f}, 0.7f},
    };
    for (auto& c : cases) {
        for (int i = 0; i < c.n; ++i) EXPECT_FLOAT_EQ(c.v->GetValue(i, c.n), c.values[static_cast<size_t>(i)]) << c.what << i;
        EXPECT_FLOAT_EQ(c.v->GetMaxValue(c.n), c.max) << c.what;
    }
}

// In this mode each target has its own value. The first two are `from` and `to`, and the rest lie
// in `appends`, so a fitted list holds the target count minus two.
TEST(StepVariables, OneselfRefitsToTheTargetCount) {
    auto v = rt::New<FloatVariable>();
    const float values[] = {1, 2, 3};
    v->SetOneself(values);
    const float want[] = {1, 2, 3, 0, 0};
    // Asking for a value over 5 targets is enough to refit the list: three values were given, and
    // the missing two are filled with 0.
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(v->GetValue(i, 5), want[i]) << i;
    EXPECT_EQ(v->appends.Count(), 3u);
    EXPECT_FLOAT_EQ(v->GetMaxValue(5), 3.0f);
    EXPECT_FALSE(v->OnTargetNumChange(5));  // already fitted
    // The return value tells whether the list changed. Going to 2 drops all three appended values,
    // while going on to 1 changes nothing, because `from` and `to` are not part of the list.
    EXPECT_TRUE(v->OnTargetNumChange(2));   // nothing left to append
    EXPECT_EQ(v->appends.Count(), 0u);
    EXPECT_FALSE(v->OnTargetNumChange(1));
    const float one[] = {1};
    // One value cannot fill both `from` and `to`, so it is refused.
    EXPECT_THROW(v->SetOneself(one), rt::ArgumentException);
    auto v3 = rt::New<zel::Animator::Float3Variable>();
    v3->type = VariableType::Oneself;
    v3->from = {1, 0, 0};
    v3->to = {2, 0, 0};
    // Unlike the float variable above, which pads with 0, this one repeats its last stored value,
    // here `to`.
    EXPECT_EQ(v3->GetValue(4, 5), engine::Vector3(2, 0, 0));  // past the stored values: the last one
}

// These tests create scene objects and so need the engine fixture; the variable tests above run
// without one.
class Adapters : public animtest::AnimTest {};

// Several objects carry two candidate parts on purpose. Each check looks at the part that should
// change and at one that should not, which pins down the order of choice.
TEST_F(Adapters, TheFirstFittingPartOfTheObjectIsChosen) {
    auto* all = engine::SceneObject::Create("All");
    all->AddComponent<engine::SpriteRenderer>();
    all->AddComponent<zel::Animator::AllAlpha>();
    auto* sprite = engine::SceneObject::Create("Sprite");
    auto* sr = sprite->AddComponent<engine::SpriteRenderer>();
    auto* mesh = engine::SceneObject::Create("Mesh");
    auto* mr = mesh->AddComponent<engine::MeshRenderer>();
    auto* original = engine::Material::Create(static_cast<engine::Shader*>(nullptr));
    original->color({1, 1, 1, 1});
    // The shared material must be in place before the alpha write. That its alpha is still 1
    // afterwards shows that the write went to the renderer's copy and not to a material other
    // renderers may use.
    mr->sharedMaterial(original);
    auto* none = engine::SceneObject::Create("None");
    auto* ui = engine::SceneObject::CreateUI("Panel");
    auto* group = ui->AddComponent<engine::CanvasGroup>();
    auto* image = ui->AddComponent<engine::Image>();
    auto* icon = engine::SceneObject::CreateUI("Icon");
    auto* iconImage = icon->AddComponent<engine::Image>();

    // A canvas group wins over the graphic for alpha; colour goes to the graphic.
    zel::Animator::Target tUi(ui), tIcon(icon);
    tUi.alpha(0.4f);
    EXPECT_FLOAT_EQ(group->alpha(), 0.4f);
    EXPECT_FLOAT_EQ(image->color().a, 1.0f);
    tUi.color({0, 1, 0, 1});
    EXPECT_EQ(image->color(), engine::Color(0, 1, 0, 1));
    tIcon.alpha(0.2f);
    EXPECT_FLOAT_EQ(iconImage->color().a, 0.2f);
    EXPECT_FLOAT_EQ(iconImage->color().r, 1.0f);  // only alpha replaced

    zel::Animator::Target tAll(all), tSprite(sprite), tMesh(mesh), tNone(none);
    tSprite.alpha(0.25f);
    EXPECT_FLOAT_EQ(sr->color.a, 0.25f);
    tSprite.color({1, 0, 0, 1});
    EXPECT_EQ(sr->color, engine::Color(1, 0, 0, 1));
    tMesh.alpha(0.5f);
    EXPECT_FLOAT_EQ(mr->material()->color().a, 0.5f);  // the renderer's own copy
    EXPECT_FLOAT_EQ(original->color().a, 1.0f);
    // With no part to write to, the value is dropped. Reading back gives alpha 1 and white, not
    // the 0.1 just set.
    tNone.alpha(0.1f);
    EXPECT_FLOAT_EQ(tNone.alpha(), 1.0f);
    EXPECT_EQ(tNone.color(), engine::Color(1, 1, 1, 1));
    // An AllAlpha wins over the sprite renderer and reaches it through the shared block.
    tAll.alpha(0.3f);
    EXPECT_FLOAT_EQ(all->GetComponent<engine::SpriteRenderer>()->color.a, 1.0f);
    // The sprite's own colour stays at alpha 1, so the 0.3 can only be seen in the property block,
    // under the float name that AllAlpha writes.
    engine::MaterialPropertyBlock block;
    all->GetComponent<engine::SpriteRenderer>()->GetPropertyBlock(block);
    EXPECT_FLOAT_EQ(block.GetFloat("_set_alpha_"), 0.3f);
    EXPECT_FLOAT_EQ(tAll.alpha(), 0.3f);
}

TEST_F(Adapters, AllAlphaWritesNothingForAnUnchangedValue) {
    auto* go = engine::SceneObject::CreateUI("Group");
    auto* group = go->AddComponent<engine::CanvasGroup>();
    auto* child = engine::SceneObject::Create("Child");
    child->transform()->SetParent(go->transform());
    auto* r = child->AddComponent<engine::SpriteRenderer>();
    // Added after the child's renderer and the canvas group exist, since parts that come later are
    // not picked up until Reset.
    auto* all = go->AddComponent<zel::Animator::AllAlpha>();
    all->alpha(1.0f);  // the starting value
    // The absence of a block is the evidence: a write of 1 would look the same in the alpha value
    // but would leave a block behind.
    EXPECT_FALSE(r->HasPropertyBlock());
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
    all->alpha(0.5f);
    EXPECT_TRUE(r->HasPropertyBlock());
    EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
    // A renderer added later is reached after Reset.
    auto* late = go->AddComponent<engine::SpriteRenderer>();
    EXPECT_FALSE(late->HasPropertyBlock());
    // Reset gathers the renderers again and applies the current 0.5 even though the value has not
    // changed. Setting 0.5 again would not do, as an equal value is skipped.
    all->Reset();
    EXPECT_TRUE(late->HasPropertyBlock());
}

}  // namespace
