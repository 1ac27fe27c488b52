/*
 * Shows a building's main sprite on its own object and its shadow on a separate object under one
 * shared root. Set places the building first and then derives the shadow's place from the
 * building's transform. Because the shadow is no child of the building, nothing carries over by
 * itself: movement has to be passed on through OnSetPosition, and enabling, disabling and
 * destruction through the matching callbacks.
 */
#include "tilerender/SSTexture.h"

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

engine::Transform* SSTexture::GetRoot() {
    // The handle is static, so all buildings share one root; testing it on each call lets a
    // destroyed root be made anew.
    if (!shadow_root.get()) {
        engine::SceneObject* go = engine::SceneObject::Create(RootName);
        engine::Transform* t = go->transform();
        t->localPosition(engine::Vector3(0, 0, 0));
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3(1, 1, 1));
        shadow_root = t;
    }
    return shadow_root.get();
}

// The result is a world position that callers assign as a local one, which holds only while the
// root keeps its identity transform. An unrotated building at (10, 5) with world scale 2 and a
// shadow offset of (1, -0.5) puts its shadow at (12, 4).
engine::Vector3 SSTexture::ShadowPosition() const {
    // The root sits at the origin with identity scale and rotation.
    return transform()->TransformPoint(shadow_offset);
}

void SSTexture::Set(SSAssets* ssa, engine::Vector2 offset, float scale) {
    if (!ssa) {
        Log::Error("SSTexture.Set: no asset for {0}; nothing is shown", sceneObject()->name());
        return;
    }
    // Position and scale must be set before the shadow is placed below, since ShadowPosition reads
    // them back through the transform.
    engine::Transform* t = transform();
    t->localPosition(engine::Vector3(offset.x, offset.y, 0));
    t->localScale(engine::Vector3(scale, scale, scale));
    shadow_offset = engine::Vector3(ssa->shadowOffset.x, ssa->shadowOffset.y, 0);
    if (!sprite.get()) sprite = sceneObject()->GetComponent<engine::SpriteRenderer>();
    if (engine::SpriteRenderer* s = sprite.get())
        s->sprite(ssa->normal.get());
    else
        Log::Error("SSTexture.Set: {0} has no sprite renderer for its main sprite", sceneObject()->name());
    if (engine::Sprite* ss = ssa->shadow.get()) {
        // The shadow object is made once; later calls only give it another sprite.
        if (!shadow.get()) {
            engine::SceneObject* go = engine::SceneObject::Create(ss->name());
            go->layer(sceneObject()->layer());
            engine::Transform* st = go->transform();
            st->localScale(engine::Vector3(1, 1, 1));
            st->localRotation(engine::Quaternion::identity());
            shadow = go->AddComponent<engine::SpriteRenderer>();
            shadow_tr = st;
            // An OnDisable that ran before this object existed had nothing to switch off, so the
            // current state is applied here.
            go->SetActive(isActiveAndEnabled());
        }
        shadow->sprite(ss);
    }
    if (engine::Transform* st = shadow_tr.get()) {
        st->SetParent(GetRoot(), false);
        st->localScale(t->localScale());
        st->localPosition(ShadowPosition());
    }
}

void SSTexture::OnSetPosition() {
    if (engine::Transform* st = shadow_tr.get()) st->localPosition(ShadowPosition());
}

// The shadow hangs under the shared root, so the building's active state does not reach it through
// the hierarchy.
void SSTexture::OnEnable() {
    if (engine::Transform* st = shadow_tr.get()) st->sceneObject()->SetActive(true);
}

void SSTexture::OnDisable() {
    if (engine::Transform* st = shadow_tr.get()) st->sceneObject()->SetActive(false);
}

void SSTexture::OnDestroy() {
    // The shadow lives under the shared root, not under the building: it goes with the building.
    if (engine::Transform* st = shadow_tr.get()) UITools::Destroy(st->sceneObject());
    shadow_tr.reset();
    shadow.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSSTexture) {
    engine::DataAssetClass<BF::SSAssets>(m, "BF.SSAssets")
        .Base<engine::ScriptableObject>()
        .Field("normal", &BF::SSAssets::normal)
        .Field("shadow", &BF::SSAssets::shadow)
        .Field("click", &BF::SSAssets::click)
        .Field("shadowOffset", &BF::SSAssets::shadowOffset);
    engine::ComponentClass<BF::SSTexture>(m, "BF.SSTexture")
        .Base<engine::Behaviour>()
        .Field("sprite", &BF::SSTexture::sprite)
        .Field("shadow", &BF::SSTexture::shadow)
        .Method(
            "Set", +[](BF::SSTexture& s, engine::Handle<BF::SSAssets> ssa, engine::Vector2 offset,
                       float scale) { s.Set(ssa.get(), offset, scale); })
        .Method("OnSetPosition", &BF::SSTexture::OnSetPosition)
        .StaticMethod(
            "GetRoot", +[] { return engine::Handle<engine::Transform>(BF::SSTexture::GetRoot()); });
}
