/*
 * Shows a building's main sprite with an engine renderer, while its shadow is a pooled record in a
 * batching root shared with other buildings. Set stores the asset and places the sprite; the
 * shadow is added at once if the object is already placed in a hierarchy, otherwise when its
 * parent changes. GetRoot takes one reference on the root and ShadowRelease gives it back. Changes
 * to the record reach the screen through its group, so they are followed by marking that group
 * dirty.
 */
#include "tilerender/SSTexture2.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// The nearest IDecorationShadow on the object or above it.
IDecorationShadow* NearestShadow(engine::Transform* t) {
    // The walk starts at the object itself and goes upwards, so the closest level wins; within one
    // object the first matching component does.
    for (; t; t = t->parent())
        for (engine::Component* c : t->sceneObject()->components())
            if (auto* s = dynamic_cast<IDecorationShadow*>(c)) return s;
    return nullptr;
}

}  // namespace

engine::Material* SSTexture2::DefaultMaterial() {
    // The material is made once and shared. A missing shader leaves the handle empty, so the next
    // call tries again.
    if (!sDefaultMaterial.get()) {
        engine::Shader* shader = ShaderLoad::Find("Sprites/Default");
        if (!shader) {
            Log::Error("SSTexture2.DefaultMaterial: the shader Sprites/Default is missing");
            return nullptr;
        }
        engine::Material* m = engine::Material::Create(shader, "Sprites/Default");
        m->renderQueue(2000);
        sDefaultMaterial = m;
    }
    return sDefaultMaterial.get();
}

SpriteSRRoot* SSTexture2::CreateRoot(engine::Transform* parent, const std::string& name) {
    engine::SceneObject* go = engine::SceneObject::Create(name);
    engine::Transform* t = go->transform();
    // Without a parent the root stays at the top of the scene. The local values are set after
    // parenting, so the root coincides with its parent's space.
    if (parent) t->SetParent(parent, false);
    t->localRotation(engine::Quaternion::identity());
    t->localPosition(engine::Vector3(0, 0, 0));
    t->localScale(engine::Vector3(1, 1, 1));
    SpriteSRRoot* root = go->AddComponent<SpriteSRRoot>();
    root->defaultMaterial = DefaultMaterial();
    return root;
}

SpriteSRRoot* SSTexture2::GetRoot(engine::Component* component, engine::Handle<SpriteSRRoot>& shadow_root) {
    // The reference is counted only when the handle is filled, so repeated calls by one component
    // add a single one. On failure the handle stays empty and nothing is counted.
    if (!shadow_root.get()) {
        SpriteSRRoot* root = nullptr;
        if (IDecorationShadow* shadow = NearestShadow(component->transform())) {
            root = dynamic_cast<SpriteSRRoot*>(shadow->root());
            if (!root) {
                const auto* c = dynamic_cast<engine::Component*>(shadow);
                Log::Error(
                    "SSTexture2.GetRoot: the shadow parent {0} of {1} supplies no batching root; no shadow "
                    "is drawn",
                    c ? c->sceneObject()->name() : std::string("?"), component->sceneObject()->name());
                return nullptr;
            }
        } else {
            root = CreateRoot(nullptr, DefaultRootName);
        }
        shadow_root = root;
        root->AddRef();
    }
    return shadow_root.get();
}

// Needs a parent and a grandparent: an object directly under a top-level one does not yet count as
// placed.
bool SSTexture2::Placed() const {
    const engine::Transform* p = transform()->parent();
    return p && p->parent();
}

// Goes through world space, so unlike a fixed origin the root may be moved or scaled. A world
// point of (12, 4) under an unscaled, unrotated root at (2, 0) becomes (10, 4).
engine::Vector3 SSTexture2::ShadowPosition(SpriteSRRoot* root) const {
    return root->transform()->InverseTransformPoint(transform()->TransformPoint(shadow_offset));
}

void SSTexture2::Set(SSAssets* ssa, engine::Vector2 offset, float scale) {
    // The old shadow goes first, so it does not outlive its asset, even when the new asset is
    // null.
    ReleaseShadowTR();
    asset = ssa;
    if (!ssa) {
        Log::Error("SSTexture2.Set: no asset for {0}; nothing is shown", sceneObject()->name());
        return;
    }
    engine::Transform* t = transform();
    t->localPosition(engine::Vector3(offset.x, offset.y, 0));
    t->localScale(engine::Vector3(scale, scale, scale));
    shadow_offset = engine::Vector3(ssa->shadowOffset.x, ssa->shadowOffset.y, 0);
    if (!sprite.get()) sprite = sceneObject()->GetComponent<engine::SpriteRenderer>();
    if (engine::SpriteRenderer* s = sprite.get())
        s->sprite(ssa->normal.get());
    else
        Log::Error("SSTexture2.Set: {0} has no sprite renderer for its main sprite", sceneObject()->name());
    // While the object is not placed, the stored asset waits for OnTransformParentChanged, which
    // draws the shadow then.
    if (Placed()) RefreshShadow(scale);
}

void SSTexture2::RefreshShadow(float scale) {
    SSAssets* a = asset.get();
    engine::Sprite* shadow = a ? a->shadow.get() : nullptr;
    if (!shadow) {
        ReleaseShadowTR();
        return;
    }
    SpriteSRRoot* root = GetRoot(this, shadow_root);
    if (!root) return;
    // Add hands out a new record, so one still held must go back first or it would be lost. This
    // does nothing when the caller has already released it.
    ReleaseShadowTR();
    shadow_tr = root->Add(shadow, scale, ShadowPosition(root), 0, nullptr);
    // A record added while the building is inactive is switched off straight away.
    if (shadow_tr && !isActiveAndEnabled()) ShadowEnable(false);
}

void SSTexture2::ReleaseShadowTR() {
    if (!shadow_tr) return;
    // A record that belongs to a group must be freed through it; one without a group goes back
    // directly. Clearing the pointer afterwards prevents a second release.
    if (ISpriteSRBatch* group = shadow_tr->custom())
        group->Free(shadow_tr);
    else
        shadow_tr->Release();
    shadow_tr = nullptr;
}

void SSTexture2::ShadowRelease() {
    // The record goes back before the reference on the root is dropped, so the root is still
    // counted as in use while its group frees the record.
    ReleaseShadowTR();
    if (SpriteSRRoot* r = shadow_root.get()) r->SubRef();
    shadow_root.reset();
}

// Callers must have checked shadow_tr, which is read here without a test. A record without a group
// is left alone.
void SSTexture2::MarkDirty() {
    if (ISpriteSRBatch* group = shadow_tr->custom()) group->SetDirty();
}

void SSTexture2::OnSetPosition() {
    if (!shadow_tr) return;
    if (SpriteSRRoot* root = shadow_root.get()) shadow_tr->localPosition = ShadowPosition(root);
    MarkDirty();
}

void SSTexture2::ShadowEnable(bool value) {
    if (!shadow_tr) return;
    if (ISpriteSRBatch* group = shadow_tr->custom()) {
        shadow_tr->enabled(value);
        group->SetDirty();
    } else {
        // The root was destroyed: the record is ours to pool.
        shadow_tr->Release();
        shadow_tr = nullptr;
    }
}

// The colour is written to the current record and not kept in this component: without a shadow the
// call does nothing, and RefreshShadow does not apply the colour to a later record.
void SSTexture2::SetShadowColor(engine::Color color) {
    if (!shadow_tr) return;
    shadow_tr->color = engine::Color32(color);
    MarkDirty();
}

void SSTexture2::OnDestroy() {
    asset.reset();
    ShadowRelease();
}

void SSTexture2::OnTransformParentChanged() {
    // Another parent can mean another nearest IDecorationShadow, so the root is given up as well
    // and looked up afresh.
    ShadowRelease();
    // Set scales all three axes alike, so x alone gives back the scale it was called with.
    if (isActiveAndEnabled() && Placed()) RefreshShadow(transform()->localScale().x);
}

const engine::MessageTable* SSTexture2::messageTable() const {
    // The table is built once, on first use, and starts from the Behaviour table, so the base
    // class's messages stay in it.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<SSTexture2>(Behaviour::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(), &SSTexture2::OnTransformParentChanged)
            .Build();
    return &table;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSSTexture2) {
    engine::ComponentClass<BF::SSTexture2>(m, "BF.SSTexture2")
        .Base<engine::Behaviour>()
        .Field("sprite", &BF::SSTexture2::sprite)
        .Method(
            "Set", +[](BF::SSTexture2& s, engine::Handle<BF::SSAssets> ssa, engine::Vector2 offset,
                       float scale) { s.Set(ssa.get(), offset, scale); })
        .Method("OnSetPosition", &BF::SSTexture2::OnSetPosition)
        .Method("ShadowEnable", &BF::SSTexture2::ShadowEnable)
        .Method("SetShadowColor", &BF::SSTexture2::SetShadowColor)
        .StaticMethod(
            "CreateRoot",
            +[](engine::Handle<engine::Transform> parent, std::string name) {
                // The raw pointer is wrapped in a handle, and the parent is unwrapped from one; an
                // empty parent handle gives a top-level root.
                return engine::Handle<BF::SpriteSRRoot>(BF::SSTexture2::CreateRoot(parent.get(), name));
            })
        .StaticProperty(
            "DefaultMaterial",
            +[] { return engine::Handle<engine::Material>(BF::SSTexture2::DefaultMaterial()); });
}
