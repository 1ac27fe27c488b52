/*
 * Once per component the subtree is gathered into pooled records, and from then on each frame
 * sends the mask's values to the recorded materials. Collect notes a plain and a soft-mask shader
 * for each material, Set reads the records to feed the materials, and Restore reads them to switch
 * back. Since FreeAll drops those notes, Restore has to run first wherever the plain shaders are
 * wanted again, as SetMask does for a null mask.
 */
#include "uiinput/SoftMaskModle.h"

#include <string>
#include <string_view>

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"
#include "uiinput/NoSoftMask.h"
#include "uiinput/RectSoftAlphaMask.h"
#include "uiinput/SoftMaskWalk.h"

namespace BF {

namespace {
// The leading space belongs to the suffix, so cutting it off leaves a plain name without a
// trailing blank.
constexpr std::string_view kSuffix = " Soft Mask";
}  // namespace

void SoftMaskModle::Data::Mat::Free() {
    mat.reset();
    srcShader.reset();
    dstShader.reset();
}

void SoftMaskModle::Data::Free() {
    Buff<Mat>::Free(mats);
    renderer.reset();
}

void SoftMaskModle::FreeAll() {
    Buff<Data>::Free(mDatas);
}

void SoftMaskModle::Collect() {
    // Set before the mask is looked for, so a component without one does not search its parents
    // again every frame. A later SetMask still collects, because it checks mDatas and not this
    // flag.
    collected_ = true;
    if (!mask) mask = GetComponentInParent<RectSoftAlphaMask>();
    if (!mask) return;
    FreeAll();
    static std::vector<engine::Renderer*> renderers;
    softmask::Walk(transform(), [&](engine::SceneObject* go) {
        // Returning false here leaves out the object's own renderers as well as its children.
        if (go->GetComponent<NoSoftMask>()) return false;
        go->GetComponents<engine::Renderer>(renderers);
        for (engine::Renderer* r : renderers) {
            Buff<Data>::Ptr data = Buff<Data>::Get();
            data->renderer = r;
            // The renderer's own copies: a shared material never changes.
            for (engine::Material* m : r->materials()) {
                if (!m) continue;
                Buff<Data::Mat>::Ptr rec = Buff<Data::Mat>::Get();
                rec->mat = m;
                engine::Shader* current = m->shader();
                const std::string name = current ? current->name() : m->shaderName();
                // A material that already has the variant, for instance from an earlier
                // collection, is traced back by name: "Foo Soft Mask" has 13 characters, the
                // suffix 10, so the first 3 give "Foo". If no such shader is found, srcShader
                // stays empty and Restore passes the material over.
                if (name.size() >= kSuffix.size() &&
                    name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
                    rec->dstShader = current;
                    rec->srcShader = ShaderLoad::Find(name.substr(0, name.size() - kSuffix.size()));
                } else {
                    rec->srcShader = current;
                    engine::Shader* variant = ShaderLoad::Find(name + std::string(kSuffix));
                    rec->dstShader = variant ? variant : current;
                    if (variant) m->shader(variant);
                }
                data->mats.push_back(std::move(rec));
            }
            mDatas.push_back(std::move(data));
        }
        renderers.clear();
        return true;
    });
}

void SoftMaskModle::CustomUpdate() {
    if (!collected_) Collect();
    Set();
}

void SoftMaskModle::Set() {
    RectSoftAlphaMask* m = mask.get();
    if (!m) return;
    for (const auto& data : mDatas) {
        engine::Renderer* r = data->renderer.get();
        // A renderer skipped here gets current values in the first frame after it is active again,
        // since CustomUpdate calls Set each time.
        if (!r || !r->enabled() || !r->sceneObject()->activeInHierarchy()) continue;
        for (const auto& rec : data->mats) m->UpdateMaterial(rec->mat.get());
    }
}

void SoftMaskModle::Restore() {
    for (const auto& data : mDatas)
        for (const auto& rec : data->mats) {
            engine::Material* mat = rec->mat.get();
            engine::Shader* src = rec->srcShader.get();
            if (mat && src && mat->shader() != src) mat->shader(src);
        }
}

void SoftMaskModle::SetMask(RectSoftAlphaMask* m) {
    if (m) {
        mask = m;
        // Existing records serve the new mask too, as they depend on this component's subtree and
        // not on the mask. Collect sends no values itself; they follow with the next CustomUpdate.
        if (!mDatas.empty())
            Set();
        else
            Collect();
        return;
    }
    Restore();
    FreeAll();
    // The old mask has to be reached before the handle is reset.
    if (RectSoftAlphaMask* old = mask.get()) old->UpdateMaterials();
    mask.reset();
}

void SoftMaskModle::OnDestroy() {
    FreeAll();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSoftMaskModle) {
    using namespace BF;
    engine::ComponentClass<SoftMaskModle>(m, "BF.SoftMaskModle")
        .Base<engine::Behaviour>()
        .Method(
            "SetMask",
            +[](SoftMaskModle& s, engine::Handle<RectSoftAlphaMask> mask) { s.SetMask(mask.get()); })
        .Method("Restore", &SoftMaskModle::Restore)
        .Method("Set", &SoftMaskModle::Set);
    engine::ComponentClass<NoSoftMask>(m, "BF.NoSoftMask").Base<engine::Behaviour>();
}
