// Soft masks and grey switches: which material a graphic draws with, the
// mask values sent to the variants and when, and the binding lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SoftMaskFixture.h"
#include "core/uitools/UITools.h"
#include "engine/loop/Time.h"

namespace {

using namespace softmasktest;
using BF::GraphicMaterial;
using BF::GreyObject;
using BF::RectSoftAlphaMask;

using SoftMasks = SoftMaskTest;

Vector4 MinOf(Material* m) {
    return m->GetVector("_Min");
}

TEST_F(SoftMasks, MaterialChoiceFollowsTheSwitchesAndTheVariantsFound) {
    struct Case {
        const char* name;
        bool mask, grey, materialOff;
        std::vector<std::string> missing;  // variants taken out of the table
        const char* shader;                // what the graphic draws with
    } cases[] = {
        {"nothing", false, false, false, {}, "UI/Default"},
        {"component disabled", true, true, true, {}, "UI/Default"},
        {"mask only", true, false, false, {}, "UI/Default Soft Mask"},
        {"grey only", false, true, false, {}, "UI/Default Grey"},
        {"both", true, true, false, {}, "UI/Default Grey Soft Mask"},
        {"mask, variant missing", true, false, false, {"UI/Default Soft Mask"}, "UI/Default"},
        {"grey, variant missing", false, true, false, {"UI/Default Grey"}, "UI/Default"},
        // Under a mask the grey choice goes through the mask: no grey soft
        // mask variant leaves the graphic as it is.
        {"both, grey soft mask missing", true, true, false, {"UI/Default Grey Soft Mask"}, "UI/Default"},
    };
    for (const Case& c : cases) {
        for (const std::string& s : c.missing) BF::ShaderLoad::Shaders.erase(s);
        RectTransform* root = Child(canvas, c.name, {64, 64});
        Component* parent = root;
        if (c.grey) parent = Child(parent, "grey", {64, 64})->sceneObject()->AddComponent<GreyObject>();
        if (c.mask) parent = Mask(parent, {32, 32});
        Image* img = Box(parent, "img", {16, 16}, Color::white());
        if (c.materialOff) {
            Frame();
            img->GetComponent<GraphicMaterial>()->enabled(false);
        }
        Frame();
        EXPECT_EQ(DrawnShader(img), c.shader) << c.name;
        Object::DestroyImmediate(root->sceneObject());
        AddShader("UI/Default Soft Mask", "UI Soft Mask");
        AddShader("UI/Default Grey", "Grey");
        AddShader("UI/Default Grey Soft Mask", "Grey Soft Mask");
    }
}

TEST_F(SoftMasks, VariantsAreSharedPerBaseAndKeptApartAcrossBases) {
    auto* grey = Child(canvas, "grey", {64, 64})->sceneObject()->AddComponent<GreyObject>();
    RectSoftAlphaMask* mask = Mask(grey, {32, 32});
    Image* a = Box(mask, "a", {8, 8}, Color::white());
    Image* b = Box(mask, "b", {8, 8}, Color::white());
    // Two more bases of the same shader, told apart by colour.
    Material* red = Material::Create(Shader::Find("UI/Default"), "red");
    red->color(Color::red());
    Material* blue = Material::Create(Shader::Find("UI/Default"), "blue");
    blue->color(Color::blue());
    Image* c = Box(mask, "c", {8, 8}, Color::white());
    Image* d = Box(mask, "d", {8, 8}, Color::white());
    c->material(red);
    d->material(blue);
    Frame();
    // Graphics sharing a base share its variant.
    EXPECT_EQ(Drawn(a), Drawn(b));
    EXPECT_EQ(DrawnShader(a), "UI/Default Grey Soft Mask");
    // The grey key's hash has its top bit set: the bases still keep their own.
    ASSERT_GE(int64_t(RectSoftAlphaMask::KeyHash(" Grey")), int64_t(0x80000000u));
    EXPECT_NE(Drawn(c), Drawn(d));
    EXPECT_EQ(Drawn(c)->color(), Color::red());
    EXPECT_EQ(Drawn(d)->color(), Color::blue());
    EXPECT_EQ(mask->currents.size(), 3u);

    struct Key {
        int32_t id;
        uint32_t hash;
        uint64_t expected;
    } keys[] = {
        {1, 0, 0x0000000100000000ull},
        {1, 0x990bb638u, 0x00000001990bb638ull},
        {2, 0x990bb638u, 0x00000002990bb638ull},
        {-1, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
    };
    for (const Key& k : keys) EXPECT_EQ(RectSoftAlphaMask::MaterialKey(k.id, k.hash), k.expected) << k.id;
}

TEST_F(SoftMasks, ValuesScaleWithTheObjectAndIntersectUpTheChain) {
    struct Case {
        const char* name;
        Vector3 scale;
        bool nested;
        Vector2 innerPos;
        Vector4 min, max, edge;  // sent to the innermost mask's variant
    } cases[] = {
        // The 32 x 32 mask at the screen centre: world 16..48.
        {"plain", {1, 1, 1}, false, {}, {16, 16, 0, 0}, {48, 48, 0, 0}, {8, 8, 8, 8}},
        {"scaled by 2", {2, 2, 1}, false, {}, {0, 0, 0, 0}, {64, 64, 0, 0}, {16, 16, 16, 16}},
        // An inner 32 x 32 mask 16 to the right: x 32..48, scale x 16 / 32.
        {"nested", {1, 1, 1}, true, {16, 0}, {32, 16, 0, 0}, {48, 48, 0, 0}, {4, 8, 4, 8}},
        // 44 to the right: x 60..92 against 16..48, no overlap: empty, scale 0.
        {"nested, no overlap", {1, 1, 1}, true, {44, 0}, {60, 16, 0, 0}, {48, 48, 0, 0}, {0, 8, 0, 8}},
    };
    for (const Case& c : cases) {
        RectSoftAlphaMask* outer = Mask(canvas, {32, 32});
        outer->transform()->localScale(c.scale);
        RectSoftAlphaMask* inner = c.nested ? Mask(outer, {32, 32}, c.innerPos) : outer;
        Image* img = Box(inner, "img", {8, 8}, Color::white());
        Frame();
        EXPECT_EQ(inner->ParentMask(), c.nested ? outer : nullptr) << c.name;
        Material* v = Drawn(img);
        ASSERT_EQ(v->shader()->name(), "UI/Default Soft Mask") << c.name;
        EXPECT_EQ(v->GetVector("_Min"), c.min) << c.name;
        EXPECT_EQ(v->GetVector("_Max"), c.max) << c.name;
        EXPECT_EQ(v->GetVector("_SoftEdge"), c.edge) << c.name;
        EXPECT_TRUE(v->IsKeywordEnabled("_OpenSoft")) << c.name;
        Rect r;
        inner->GetMaskRect(r);
        EXPECT_EQ(r.width > 0, c.min.x < c.max.x) << c.name;
        Object::DestroyImmediate(outer->sceneObject());
    }
}

TEST_F(SoftMasks, ValuesAreComputedOnceAFrameAndSentWhenForcedOrMoved) {
    RectTransform* holder = Child(canvas, "holder", {64, 64});
    RectSoftAlphaMask* mask = Mask(holder, {32, 32});
    Image* img = Box(mask, "img", {8, 8}, Color::white());
    Frame();
    Frame();
    Material* v = Drawn(img);
    ASSERT_EQ(v->shader()->name(), "UI/Default Soft Mask");

    // Once a frame: a move after the values were computed shows next frame.
    Material* other = Material::Create(v);
    mask->transform()->localPosition({4, 0, 0});
    mask->UpdateMaterial(other);
    EXPECT_EQ(MinOf(other), Vector4(16, 16, 0, 0));
    mask->UpdateMaterial(nullptr);  // nothing for null

    // The mask and its parent still: nothing is sent; a sentinel stays.
    Frame();
    holder->hasChanged(false);
    canvas->transform()->hasChanged(false);
    Frame();
    const Vector4 sentinel(-7, -7, 0, 0);
    v->SetVector("_Min", sentinel);
    Frame();
    EXPECT_EQ(MinOf(v), sentinel) << "not moved";

    // SetDirty: the next two late updates send, the third does not.
    mask->SetDirty();
    for (int i = 0; i < 3; ++i) {
        v->SetVector("_Min", sentinel);
        Frame();
        if (i < 2)
            EXPECT_EQ(MinOf(v), Vector4(20, 16, 0, 0)) << "late update " << i;
        else
            EXPECT_EQ(MinOf(v), sentinel) << "late update " << i;
    }
    // The parent moved: sent again.
    holder->localPosition({0, 2, 0});
    Frame();
    EXPECT_EQ(MinOf(v), Vector4(20, 18, 0, 0));
    // The keyword follows isOpenSoft.
    mask->isOpenSoft = false;
    mask->SetDirty();
    Frame();
    EXPECT_FALSE(v->IsKeywordEnabled("_OpenSoft"));
}

TEST_F(SoftMasks, DisablingFallsBackAndDestroyingTakesTheVariants) {
    auto* grey = Child(canvas, "grey", {64, 64})->sceneObject()->AddComponent<GreyObject>();
    RectSoftAlphaMask* mask = Mask(grey, {32, 32});
    Image* img = Box(mask, "img", {8, 8}, Color::white());
    Image* plain = Box(mask, "plain", {8, 8}, Color::white());
    Frame();
    EXPECT_EQ(DrawnShader(img), "UI/Default Grey Soft Mask");
    mask->enabled(false);
    Frame();
    EXPECT_EQ(DrawnShader(img), "UI/Default Grey");
    grey->enabled(false);
    Frame();
    EXPECT_EQ(DrawnShader(img), "UI/Default");
    grey->enabled(true);
    mask->enabled(true);
    Frame();
    EXPECT_EQ(DrawnShader(plain), "UI/Default Grey Soft Mask");

    std::vector<Handle<Material>> made(mask->currents.begin(), mask->currents.end());
    ASSERT_FALSE(made.empty());
    Object::DestroyImmediate(mask);
    for (auto& h : made) EXPECT_FALSE(h) << "the mask's variants go with it";
    Frame();
    EXPECT_EQ(DrawnShader(img), "UI/Default Grey");

    // A grey switch's materials go with it too.
    std::vector<Handle<Material>> greys;
    for (auto& [id, h] : grey->BaseMaterialToGreyMaterial) greys.push_back(h);
    ASSERT_FALSE(greys.empty());
    Object::DestroyImmediate(grey);
    for (auto& h : greys) EXPECT_FALSE(h);
    Frame();
    EXPECT_EQ(DrawnShader(img), "UI/Default");
    EXPECT_EQ(Errors() + log.Errors(), 0u);
}

// A graphic whose material is replaced again and again (an effect making a
// fresh one each time, the old one destroyed) keeps one live variant: those
// of destroyed bases go, rather than piling up for the switch's lifetime.
TEST_F(SoftMasks, VariantsOfDestroyedBasesDoNotPileUp) {
    for (const bool underMask : {true, false}) {
        SCOPED_TRACE(underMask ? "mask" : "grey switch");
        RectTransform* root = Child(canvas, "root", {64, 64});
        GreyObject* grey = underMask ? nullptr : root->sceneObject()->AddComponent<GreyObject>();
        RectSoftAlphaMask* mask = underMask ? Mask(root, {32, 32}) : nullptr;
        Image* img = Box(mask ? static_cast<Component*>(mask) : root, "img", {8, 8}, Color::white());
        Frame();
        std::vector<Handle<Material>> variants;
        Material* base = nullptr;
        for (int i = 0; i < 6; ++i) {
            if (base) Object::DestroyImmediate(base);
            base = Material::Create(Shader::Find("UI/Default"), "fx");
            img->material(base);
            Frame();
            ASSERT_NE(Drawn(img), base);
            variants.emplace_back(Drawn(img));
        }
        Frame();
        for (size_t i = 0; i + 1 < variants.size(); ++i) EXPECT_FALSE(variants[i]) << i;
        EXPECT_TRUE(variants.back());
        if (mask) {
            EXPECT_EQ(mask->BaseMaterialToSoftMaterial.size(), 2u);  // the default material's and the last
            EXPECT_LE(mask->currents.size(), 2u);
        } else {
            EXPECT_EQ(grey->BaseMaterialToGreyMaterial.size(), 2u);
        }
        EXPECT_EQ(Errors() + log.Errors(), 0u);
        Object::DestroyImmediate(base);
        Object::DestroyImmediate(root->sceneObject());
    }
}

TEST_F(SoftMasks, SetBindsTheSubtreeAndRebindsOnAnotherMask) {
    RectSoftAlphaMask* a = Mask(canvas, {32, 32});
    RectSoftAlphaMask* b = Mask(canvas, {16, 16});
    // A graphic on the mask's own object is not bound; an inactive one below is.
    Image* own = a->sceneObject()->AddComponent<Image>();
    Image* hidden = Box(a, "hidden", {8, 8}, Color::white());
    hidden->sceneObject()->SetActive(false);
    Image* img = Box(a, "img", {8, 8}, Color::white());
    Frame();
    EXPECT_EQ(own->GetComponent<GraphicMaterial>(), nullptr);
    ASSERT_NE(hidden->GetComponent<GraphicMaterial>(), nullptr);
    EXPECT_EQ(hidden->GetComponent<GraphicMaterial>()->maskParent(), a);
    EXPECT_EQ(img->GetComponent<GraphicMaterial>()->maskParent(), a);

    // Moved under b (a graphic moved out of its mask) and bound there by b.Set().
    img->transform()->SetParent(b->transform(), false);
    Frame();
    b->Set();
    Frame();
    EXPECT_EQ(img->GetComponent<GraphicMaterial>()->maskParent(), b);
    EXPECT_EQ(Drawn(img)->GetVector("_Max"), Vector4(40, 40, 0, 0));

    // An outer mask's Set leaves the graphics of an enabled inner mask bound to it.
    RectSoftAlphaMask* inner = Mask(a, {16, 16});
    Image* deep = Box(inner, "deep", {4, 4}, Color::white());
    Frame();
    a->Set();
    EXPECT_EQ(deep->GetComponent<GraphicMaterial>()->maskParent(), inner);

    // Resizing a mask rebinds (Set runs on its size change).
    img->GetComponent<GraphicMaterial>()->mask = nullptr;
    static_cast<RectTransform*>(b->transform())->sizeDelta = {20, 20};
    Frame();
    EXPECT_EQ(img->GetComponent<GraphicMaterial>()->maskParent(), b);
}

TEST_F(SoftMasks, AGraphicMaterialWithoutAGraphicRemovesItself) {
    RectTransform* empty = Child(canvas, "empty", {8, 8});
    auto* gm = empty->sceneObject()->AddComponent<GraphicMaterial>();
    Handle<GraphicMaterial> h(gm);
    Frame();
    EXPECT_FALSE(h);
}

TEST_F(SoftMasks, TheMaskTestRefusesAPointOutsideTheParentMask) {
    RectSoftAlphaMask* outer = Mask(canvas, {32, 32});          // 16..48
    RectSoftAlphaMask* inner = Mask(outer, {32, 32}, {16, 0});  // 32..64 in x
    Image* img = Box(inner, "img", {32, 32}, Color::white());
    Frame();
    ASSERT_EQ(img->GetComponent<GraphicMaterial>()->maskParent(), inner);
    EXPECT_TRUE(BF::UITools::IsMask(nullptr, img, {40, 32}));
    EXPECT_FALSE(BF::UITools::IsMask(nullptr, img, {52, 32})) << "inside the inner mask, outside its parent";
    EXPECT_FALSE(BF::UITools::IsMask(nullptr, img, {20, 32})) << "outside the inner mask";
    outer->enabled(false);
    EXPECT_TRUE(BF::UITools::IsMask(nullptr, img, {52, 32}));
}

// Destroys its target the first time the graphic's material is worked out.
class DestroyOnRebuild : public Behaviour, public IMaterialModifier {
public:
    Handle<Object> target;
    Material* GetModifiedMaterial(Material* base) override {
        if (Object* t = target.get()) Object::DestroyImmediate(t);
        return base;
    }
};

TEST_F(SoftMasks, AMaskOrSwitchDestroyedWhileItsGraphicsRebuild) {
    for (bool mask : {true, false}) {
        SceneObject* holder = Child(canvas, "grey", {64, 64})->sceneObject();
        auto* grey = holder->AddComponent<GreyObject>();
        RectSoftAlphaMask* m = Mask(grey, {32, 32});
        Image* first = Box(m, "first", {8, 8}, Color::white());
        Image* second = Box(m, "second", {8, 8}, Color::white());
        Frame();
        ASSERT_EQ(DrawnShader(second), "UI/Default Grey Soft Mask");
        auto* killer = first->sceneObject()->AddComponent<DestroyOnRebuild>();
        killer->target = mask ? static_cast<Object*>(m) : static_cast<Object*>(grey);
        first->SetMaterialDirty();
        second->SetMaterialDirty();
        Frame();
        Frame();
        EXPECT_EQ(DrawnShader(second), mask ? "UI/Default Grey" : "UI/Default Soft Mask") << mask;
        Object::DestroyImmediate(holder);
    }
    EXPECT_EQ(Errors() + log.Errors(), 0u);
}

// Marks waiting for the next late frame when the frame-callback manager is
// made again (a restart) do not block the marks asked for after it.
TEST_F(SoftMasks, MarksAskedDuringARebuildSurviveANewCallbackManager) {
    SceneObject* holder = Child(canvas, "grey", {64, 64})->sceneObject();
    auto* grey = holder->AddComponent<GreyObject>();
    RectSoftAlphaMask* m = Mask(grey, {32, 32});
    Image* first = Box(m, "first", {8, 8}, Color::white());
    Image* second = Box(m, "second", {8, 8}, Color::white());
    Frame();
    first->sceneObject()->AddComponent<DestroyOnRebuild>()->target = static_cast<Object*>(m);
    first->SetMaterialDirty();
    second->SetMaterialDirty();
    Frame();  // the mask goes mid-rebuild: the marks wait for the next late frame
    BF::TimerMgrObj::Instance()->DestroySelf();
    BF::TimerMgrObj::CreateInstance();
    second->sceneObject()->AddComponent<DestroyOnRebuild>()->target = static_cast<Object*>(grey);
    second->SetMaterialDirty();
    Frame();
    Frame();
    EXPECT_EQ(DrawnShader(second), "UI/Default");
    EXPECT_EQ(DrawnShader(first), "UI/Default");
    EXPECT_EQ(Errors() + log.Errors(), 0u);
}

TEST_F(SoftMasks, BadSizesScalesAndEdgesNeverSendNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Vector2 size;
        Vector3 scale;
        float edge;
    } cases[] = {
        {"zero size", {0, 0}, {1, 1, 1}, 8},          {"negative size", {-10, 20}, {1, 1, 1}, 8},
        {"NaN size", {nan, 20}, {1, 1, 1}, 8},        {"zero scale", {32, 32}, {0, 0, 1}, 8},
        {"NaN scale", {32, 32}, {nan, 1, 1}, 8},      {"infinite scale", {32, 32}, {inf, 1, 1}, 8},
        {"negative edges", {32, 32}, {1, 1, 1}, -4},  {"NaN edges", {32, 32}, {1, 1, 1}, nan},
        {"infinite edges", {32, 32}, {1, 1, 1}, inf},
    };
    for (const Case& c : cases) {
        RectSoftAlphaMask* mask = Mask(canvas, c.size, {0, 0}, true, c.edge);
        mask->transform()->localScale(c.scale);
        Image* img = Box(mask, "img", {8, 8}, Color::white());
        Frame();
        Material* v = Drawn(img);
        ASSERT_NE(v, nullptr) << c.name;
        for (const char* p : {"_Min", "_Max", "_SoftEdge"}) {
            const Vector4 x = v->GetVector(p);
            EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) && std::isfinite(x.w))
                << c.name << " " << p;
        }
        const Vector4 e = v->GetVector("_SoftEdge");
        EXPECT_TRUE(e.x >= 0 && e.y >= 0 && e.z >= 0 && e.w >= 0) << c.name;
        Object::DestroyImmediate(mask->sceneObject());
    }
    // 64 masks deep: each clips to the one above, nothing hangs.
    Component* parent = canvas;
    RectSoftAlphaMask* last = nullptr;
    for (int i = 0; i < 64; ++i) parent = last = Mask(parent, {float(64 - i), float(64 - i)});
    Image* deep = Box(last, "deep", {4, 4}, Color::white());
    Frame();
    EXPECT_EQ(Drawn(deep)->GetVector("_Max"), Vector4(32.5f, 32.5f, 0, 0));
}

}  // namespace
