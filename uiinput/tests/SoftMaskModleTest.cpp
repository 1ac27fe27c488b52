// Renderers under a soft mask: what is collected and in which order, the
// shaders switched and put back, and the pooled records returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoftMaskFixture.h"
#include "engine/render/Renderer.h"
#include "uiinput/NoSoftMask.h"
#include "uiinput/SoftMaskModle.h"

namespace {

using namespace softmasktest;
using BF::Buff;
using BF::RectSoftAlphaMask;
using BF::SoftMaskModle;

// Adds mesh renderers and record counting to the soft-mask canvas. The mask is 32 x 32 at the
// centre of the 64 x 64 canvas, so it spans 16..48 on both axes; the _Min and _Max values expected
// below come from that.
class SoftMaskRenderers : public SoftMaskTest {
protected:
    SoftMaskRenderers() {
        // The base fixture has variants of "UI/Default" alone; the mesh renderers here use
        // "Unlit/Transparent" and need one of their own.
        AddShader("Unlit/Transparent Soft Mask", "UI Soft Mask");
        mask = Mask(canvas, {32, 32});
        // Empty pools, so every record taken is counted as made or reused.
        Buff<SoftMaskModle::Data>::Release();
        Buff<SoftMaskModle::Data::Mat>::Release();
        // The pools call these hooks when they make a record, not when they reuse one, so the
        // counters tell the two apart.
        Buff<SoftMaskModle::Data>::OnNow() = [this](SoftMaskModle::Data&) { ++madeData; };
        Buff<SoftMaskModle::Data::Mat>::OnNow() = [this](SoftMaskModle::Data::Mat&) { ++madeMats; };
    }
    // The hooks are static and hold this, so they must be gone before the fixture is.
    ~SoftMaskRenderers() override {
        Buff<SoftMaskModle::Data>::OnNow() = nullptr;
        Buff<SoftMaskModle::Data::Mat>::OnNow() = nullptr;
    }
    // A mesh renderer named `name` under `parent` with `count` materials of `shader`.
    MeshRenderer* Renderer(Transform* parent, const std::string& name, const std::string& shader,
                           int count = 1) {
        SceneObject* go = SceneObject::Create(name);
        // false keeps the local transform as it is instead of holding the world position.
        go->transform()->SetParent(parent, false);
        auto* r = go->AddComponent<MeshRenderer>();
        std::vector<Material*> mats;
        for (int i = 0; i < count; ++i) {
            // Plain shaders come from the engine, while the variants added by AddShader sit in
            // ShaderLoad's table, so that is asked second.
            Shader* s = Shader::Find(shader);
            if (!s) s = BF::ShaderLoad::Find(shader);
            // A separate material per slot, so that switching one shader cannot change another
            // slot.
            mats.push_back(Material::Create(s, name));
        }
        r->sharedMaterials(mats);
        return r;
    }
    // Gives the object names in record order. It reads through each renderer, so call it while
    // they all still exist.
    std::vector<std::string> Collected(const SoftMaskModle* m) const {
        std::vector<std::string> names;
        for (const auto& d : m->mDatas) names.push_back(d->renderer->sceneObject()->name());
        return names;
    }
    RectSoftAlphaMask* mask = nullptr;
    int madeData = 0, madeMats = 0;
};

TEST_F(SoftMaskRenderers, CollectsDepthFirstInChildOrderSkippingNoSoftMask) {
    SceneObject* root = SceneObject::Create("root");
    root->transform()->SetParent(mask->transform(), false);
    MeshRenderer* a = Renderer(root->transform(), "a", "Unlit/Transparent", 2);
    Renderer(a->transform(), "a1", "Unlit/Transparent");
    MeshRenderer* skip = Renderer(root->transform(), "skip", "Unlit/Transparent");
    skip->sceneObject()->AddComponent<BF::NoSoftMask>();
    // Carries no NoSoftMask of its own: it is left out because its parent has one, so the whole
    // branch is skipped.
    Renderer(skip->transform(), "under-skip", "Unlit/Transparent");
    MeshRenderer* b = Renderer(root->transform(), "b", "Unlit/Transparent");
    b->sceneObject()->SetActive(false);  // collected, not fed
    // Added after the tree is built, so the renderers are there whenever it collects.
    auto* modle = root->AddComponent<SoftMaskModle>();
    Frame();
    // "a1" comes before "b", so a child is visited before its parent's next sibling.
    EXPECT_EQ(Collected(modle), (std::vector<std::string>{"a", "a1", "b"}));
    EXPECT_EQ(modle->mask.get(), mask);
    ASSERT_EQ(modle->mDatas[0]->mats.size(), 2u);
    Material* m = modle->mDatas[0]->mats[1]->mat.get();
    EXPECT_EQ(m->shader()->name(), "Unlit/Transparent Soft Mask");
    // The mask's upper corner, 32 + 16 = 48 on both axes.
    EXPECT_EQ(m->GetVector("_Max"), Vector4(48, 48, 0, 0)) << "fed each frame";
    Material* inactive = modle->mDatas[2]->mats[0]->mat.get();
    // The inactive renderer has its record, but no mask values have been sent to its material.
    EXPECT_FALSE(inactive->HasVector("_Max"));
    EXPECT_EQ(skip->sharedMaterial()->shader()->name(), "Unlit/Transparent");
}

TEST_F(SoftMaskRenderers, AMaterialAlreadyOnAVariantAndOneWithoutAVariant) {
    MeshRenderer* on = Renderer(mask->transform(), "on", "Unlit/Transparent Soft Mask");
    MeshRenderer* none = Renderer(mask->transform(), "none", "Sprites/Default");
    auto* modle = mask->sceneObject()->AddComponent<SoftMaskModle>();
    Frame();
    ASSERT_EQ(modle->mDatas.size(), 2u);
    const auto& first = *modle->mDatas[0]->mats[0];
    EXPECT_EQ(first.dstShader->name(), "Unlit/Transparent Soft Mask");
    // Found backwards from the variant's name, since the material never had the plain shader.
    // Restore therefore leaves it on "Unlit/Transparent", not on the shader it started with.
    EXPECT_EQ(first.srcShader->name(), "Unlit/Transparent");
    const auto& second = *modle->mDatas[1]->mats[0];
    // With no variant to switch to, source and target are the same shader, so switching and
    // restoring both change nothing.
    EXPECT_EQ(second.srcShader.get(), second.dstShader.get());
    EXPECT_EQ(none->material()->shader()->name(), "Sprites/Default");
    modle->Restore();
    EXPECT_EQ(on->material()->shader()->name(), "Unlit/Transparent");
}

TEST_F(SoftMaskRenderers, SetMaskNullRestoresAndReturnsEveryRecord) {
    MeshRenderer* r = Renderer(mask->transform(), "r", "Unlit/Transparent", 3);
    Image* img = Box(mask, "img", {8, 8}, Color::white());
    auto* modle = mask->sceneObject()->AddComponent<SoftMaskModle>();
    Frame();
    ASSERT_EQ(modle->mDatas.size(), 1u);
    // Taken before the unbinding, as the baseline for the reuse check: one record for the renderer
    // and one for each of its three materials.
    const int data = madeData, mats = madeMats;
    EXPECT_EQ(data, 1);
    EXPECT_EQ(mats, 3);
    Material* own = Drawn(img);
    // Spoils the value on purpose. If (16, 16) is back after SetMask(nullptr), the mask must have
    // sent it again.
    own->SetVector("_Min", {-1, -1, 0, 0});

    modle->SetMask(nullptr);
    EXPECT_TRUE(modle->mDatas.empty());
    EXPECT_FALSE(modle->mask);
    // Restoring covers all three materials, not just the first.
    for (Material* m : r->materials()) EXPECT_EQ(m->shader()->name(), "Unlit/Transparent");
    EXPECT_EQ(own->GetVector("_Min"), Vector4(16, 16, 0, 0)) << "the old mask re-sent its own";

    // Bound again: the records come back from the pools, none is made.
    modle->SetMask(mask);
    EXPECT_EQ(modle->mDatas.size(), 1u);
    // Unchanged counters mean that the unbinding gave back the renderer's record and all three
    // material records.
    EXPECT_EQ(madeData, data);
    EXPECT_EQ(madeMats, mats);
    for (Material* m : r->materials()) EXPECT_EQ(m->shader()->name(), "Unlit/Transparent Soft Mask");
    // A renderer destroyed meanwhile is skipped, and destroying the component
    // returns the records without restoring the shaders.
    Object::DestroyImmediate(r->sceneObject());
    // Runs a frame while a record still refers to the destroyed renderer; the log check at the end
    // covers this too.
    Frame();
    Object::DestroyImmediate(modle);
    // Engine and framework log separately, so both counts are added.
    EXPECT_EQ(Errors() + log.Errors(), 0u);
}

TEST_F(SoftMaskRenderers, WithoutAMaskAboveNothingIsCollected) {
    SceneObject* free = SceneObject::Create("free");
    Renderer(free->transform(), "r", "Unlit/Transparent");
    auto* modle = free->AddComponent<SoftMaskModle>();
    Frame();
    // A second frame, to show that a component without a mask stays idle and silent later on as
    // well.
    Frame();
    EXPECT_TRUE(modle->mDatas.empty());
    EXPECT_EQ(Errors() + log.Errors(), 0u);
}

}  // namespace
