// The equipment effect's material, canvas and values, and the group alpha
// applied each late frame.
#include <gtest/gtest.h>

#include <limits>

#include "SoftMaskFixture.h"
#include "engine/render/Renderer.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "uiinput/SetAlphaComponent.h"
#include "uiinput/UIEquipFx.h"

namespace {

using namespace softmasktest;
using BF::SetAlphaComponent;
using BF::UIEquipFx;

class EquipFx : public SoftMaskTest {
protected:
    EquipFx() {
        AddShader("UI/Default EQFx", "UI");
        canvas->sortingOrder(7);
    }
};

TEST_F(EquipFx, EnablingAddsASortedCanvasAndOneMaterial) {
    Image* img = Box(canvas, "img", {16, 16}, Color::white());
    auto* fx = img->sceneObject()->AddComponent<UIEquipFx>();
    auto* own = img->GetComponent<Canvas>();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->overrideSorting());
    EXPECT_EQ(own->sortingOrder(), 7 + 5);
    Material* first = fx->currentMaterial.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(img->material(), first);
    EXPECT_EQ(first->shader()->name(), "UI/Default EQFx");
    EXPECT_EQ(first->GetColor("_OuterOutlineColor"), Color::black());
    EXPECT_FLOAT_EQ(first->GetFloat("_OuterOutlineWidth"), 0.04f);
    EXPECT_TRUE(first->IsKeywordEnabled("_OUTLINE"));
    EXPECT_FALSE(first->IsKeywordEnabled("SHADOW_OPEN"));
    EXPECT_TRUE(first->IsKeywordEnabled("BLUR_ON"));

    // Each application replaces the material: the old one is destroyed.
    Handle<Material> old(first);
    fx->Refresh();
    EXPECT_FALSE(old);
    EXPECT_NE(fx->currentMaterial.get(), nullptr);
    EXPECT_EQ(img->material(), fx->currentMaterial.get());

    // Disabled: removed (the graphic's default again); destroyed: the material goes.
    fx->enabled(false);
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial());
    fx->enabled(true);
    Handle<Material> last(fx->currentMaterial.get());
    Object::DestroyImmediate(fx);
    EXPECT_FALSE(last);

    // An object that has a canvas keeps it, with override sorting switched on.
    Image* other = Box(canvas, "other", {16, 16}, Color::white());
    auto* c = other->sceneObject()->AddComponent<Canvas>();
    c->sortingOrder(3);
    other->sceneObject()->AddComponent<UIEquipFx>();
    EXPECT_TRUE(c->overrideSorting());
    EXPECT_EQ(c->sortingOrder(), 3);
}

TEST_F(EquipFx, ShadowValuesOnlyWithShowShadowAndBlurOnlyWithBoth) {
    struct Case {
        bool shadow, blur;
        bool hasShadow, hasBlur;
    } cases[] = {{false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
    for (const Case& k : cases) {
        Image* img = Box(canvas, "img", {16, 16}, Color::white());
        auto* fx = img->sceneObject()->AddComponent<UIEquipFx>();
        fx->showShadow = k.shadow;
        fx->showShadowBlur = k.blur;
        fx->shadowOffsetX = 3;
        fx->Refresh();
        Material* m = fx->currentMaterial.get();
        EXPECT_EQ(m->HasColor("_ShadowColor"), k.hasShadow);
        EXPECT_EQ(m->HasFloat("_ShadowOffsetX"), k.hasShadow);
        EXPECT_EQ(m->HasFloat("_ShadowOffsetY"), k.hasShadow);
        EXPECT_EQ(m->HasFloat("_ShadowBlurIntensity"), k.hasBlur);
        EXPECT_EQ(m->IsKeywordEnabled("SHADOW_OPEN"), k.shadow);
        EXPECT_EQ(m->IsKeywordEnabled("BLUR_ON"), k.blur);
        if (k.hasShadow) {
            EXPECT_FLOAT_EQ(m->GetFloat("_ShadowOffsetX"), 3);
        }
        Object::DestroyImmediate(img->sceneObject());
    }
}

TEST_F(EquipFx, OnSetDataSwitchesTheComponent) {
    Image* img = Box(canvas, "img", {16, 16}, Color::white());
    auto* fx = img->sceneObject()->AddComponent<UIEquipFx>();
    // Outline and shadow off: disabled, the material removed.
    fx->OnSetData(Color::red(), false, 0.1f);
    EXPECT_FALSE(fx->enabled());
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial());
    // On again: enabled and applied with the new values, one material.
    fx->OnSetData(Color::green(), true, 0.2f);
    EXPECT_TRUE(fx->enabled());
    ASSERT_NE(fx->currentMaterial.get(), nullptr);
    EXPECT_EQ(fx->currentMaterial->GetColor("_OuterOutlineColor"), Color::green());
    EXPECT_FLOAT_EQ(fx->currentMaterial->GetFloat("_OuterOutlineWidth"), 0.2f);
    EXPECT_EQ(img->material(), fx->currentMaterial.get());
    // Outline off with the shadow on stays enabled.
    fx->showShadow = true;
    fx->OnSetData(Color::blue(), false, 0.3f);
    EXPECT_TRUE(fx->enabled());
    EXPECT_FALSE(fx->currentMaterial->IsKeywordEnabled("_OUTLINE"));
}

TEST_F(EquipFx, MissingImageCanvasOrShaderIsReportedNotFatal) {
    // No graphic: order 0 + 5, an error, no material.
    SceneObject* bare = SceneObject::CreateUI("bare");
    auto* fx = bare->AddComponent<UIEquipFx>();
    EXPECT_EQ(bare->GetComponent<Canvas>()->sortingOrder(), 5);
    EXPECT_EQ(fx->currentMaterial.get(), nullptr);
    EXPECT_EQ(log.Errors("has no graphic"), 1u);
    // No "UI/Default EQFx": reported, the graphic keeps its material.
    BF::ShaderLoad::Shaders.erase("UI/Default EQFx");
    Image* img = Box(canvas, "img", {16, 16}, Color::white());
    auto* fx2 = img->sceneObject()->AddComponent<UIEquipFx>();
    EXPECT_EQ(fx2->currentMaterial.get(), nullptr);
    EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial());
    EXPECT_GE(log.Errors("UI/Default EQFx"), 1u);
}

class GroupAlpha : public SoftMaskTest {};

TEST_F(GroupAlpha, AppliedInTheNextLateFrameAndOnlyWhenChanged) {
    RectTransform* root = Child(canvas, "root", {32, 32});
    auto* group = root->sceneObject()->AddComponent<CanvasGroup>();
    RectTransform* hidden = Child(root, "hidden", {8, 8});
    auto* hiddenGroup = hidden->sceneObject()->AddComponent<CanvasGroup>();
    hidden->sceneObject()->SetActive(false);
    auto* set = root->sceneObject()->AddComponent<SetAlphaComponent>();
    EXPECT_EQ(set->component(), nullptr);
    set->alpha = 0.5f;
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f) << "not before the late frame";
    Frame();
    ASSERT_NE(set->component(), nullptr);
    EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(hiddenGroup->alpha(), 1.0f) << "inactive ones are left out";
    // The same value again writes nothing.
    group->alpha(0.9f);
    Frame();
    EXPECT_FLOAT_EQ(group->alpha(), 0.9f);
    // A group added later is reached after a reset (as a panel's show does).
    RectTransform* late = Child(root, "late", {8, 8});
    auto* lateGroup = late->sceneObject()->AddComponent<CanvasGroup>();
    set->ResetAlpha();
    set->alpha = 0.25f;
    Frame();
    EXPECT_FLOAT_EQ(lateGroup->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(group->alpha(), 0.25f);
}

// An alpha that is no number (or infinite) is refused with one error, not
// written again each late frame; the next finite value applies as usual.
TEST_F(GroupAlpha, AnAlphaThatIsNoNumberIsRefusedOnce) {
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        RectTransform* root = Child(canvas, "root", {32, 32});
        auto* group = root->sceneObject()->AddComponent<CanvasGroup>();
        auto* set = root->sceneObject()->AddComponent<SetAlphaComponent>();
        set->alpha = 0.5f;
        Frame();
        const size_t before = log.Errors("alpha");
        set->alpha = bad;
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(log.Errors("alpha"), before + 1);
        EXPECT_EQ(Errors(), 0u) << "nothing refused further down";
        EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
        ASSERT_NE(set->component(), nullptr);
        EXPECT_FLOAT_EQ(set->component()->alpha(), 0.5f);
        set->alpha = 0.25f;
        Frame();
        EXPECT_FLOAT_EQ(group->alpha(), 0.25f);
        Object::DestroyImmediate(root->sceneObject());
    }
}

}  // namespace
