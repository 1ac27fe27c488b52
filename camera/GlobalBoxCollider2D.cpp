/*
 * Lends box colliders from a shared pool and takes them back. Get draws a record through Take,
 * which pops the pool first and builds a collider object under the shared root when the pool
 * yields no live one; Refresh then fits it to its target. Release and Free switch the collider off
 * and, if Alive still accepts the record, push it back through GiveBack. The pool and the root
 * handle are static, so every caller shares them.
 */
#include "camera/GlobalBoxCollider2D.h"

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Refitting also switches the collider on, even after Disable. If the box or its transform is
// gone, nothing changes. A null target leaves the layer as it was.
void Fit(GlobalBoxCollider2D::Data& d, engine::Transform* target, engine::Vector2 offset, engine::Vector2 size) {
    engine::BoxCollider2D* box = d.box.get();
    engine::Transform* self = d.self.get();
    if (!box || !self) return;
    box->enabled(true);
    d.target = engine::Handle<engine::Transform>(target);
    engine::Vector3 at = target ? target->position() : engine::Vector3{};
    // The target's world x, y serve as local ones, which holds while the root sits at x 0, y 0
    // without rotation or scale. A target at (7, 3, 5) puts the collider at world (7, 3, -2).
    self->localPosition({at.x, at.y, 0});
    box->offset(offset);
    box->size(size);
    if (target) self->sceneObject()->layer(target->sceneObject()->layer());
}

}  // namespace

// A record lives while its collider sits under the current root: one made
// under a root that has been released stays dead even once a new root exists
// (the old root's destroy may not have landed yet).
bool GlobalBoxCollider2D::Alive(const Data& d) {
    engine::Transform* root = sInstance.get();
    engine::Transform* self = d.self.get();
    return root && d.box && self && self->parent() == root;
}

GlobalBoxCollider2D::DataRef GlobalBoxCollider2D::Take() {
    while (sPools.Count() > 0) {
        DataRef d = sPools.Pop();
        d->inPool = false;
        if (Alive(*d)) return d;  // a record whose collider is gone is dropped
    }
    // The root is made on first need, and again after Release or OnDestroy has emptied the handle.
    if (!sInstance) {
        engine::SceneObject* root = engine::SceneObject::Create("GlobalBoxCollider2D");
        root->transform()->position({0, 0, -2});
        root->AddComponent<GlobalBoxCollider2D>();
        sInstance = engine::Handle<engine::Transform>(root->transform());
    }
    engine::SceneObject* go = engine::SceneObject::Create("");
    go->transform()->SetParent(sInstance.get(), false);
    auto d = rt::MakeRef<Data>();
    auto* marker = go->AddComponent<Behaviour>();
    // The marker holds a counted reference, while the record points back by handle only, so the
    // two form no ownership cycle.
    marker->data = d;
    d->behaviour = engine::Handle<Behaviour>(marker);
    d->box = engine::Handle<engine::BoxCollider2D>(go->AddComponent<engine::BoxCollider2D>());
    d->self = engine::Handle<engine::Transform>(go->transform());
    return d;
}

GlobalBoxCollider2D::DataRef GlobalBoxCollider2D::Get(engine::SpriteRenderer* sprite) {
    DataRef d = Take();
    d->Refresh(sprite);
    return d;
}

GlobalBoxCollider2D::DataRef GlobalBoxCollider2D::Get(engine::Transform* target, engine::Vector2 center,
                                                      engine::Vector2 size) {
    DataRef d = Take();
    d->Refresh(target, center, size);
    return d;
}

void GlobalBoxCollider2D::Data::Refresh(engine::SpriteRenderer* sprite) {
    Fit(*this, sprite ? sprite->transform() : nullptr, {}, sprite ? sprite->size() : engine::Vector2{});
}

void GlobalBoxCollider2D::Data::Refresh(engine::Transform* t, engine::Vector2 center, engine::Vector2 size) {
    Fit(*this, t, center, size);
}

void GlobalBoxCollider2D::GiveBack(const DataRef& d) {
    if (d->inPool) {
        Log::Error("GlobalBoxCollider2D: a record given back twice is kept once");
        return;
    }
    d->inPool = true;
    d->target.reset();
    sPools.Add(d);
}

void GlobalBoxCollider2D::Data::Release(DataRef& d) {
    if (!d) return;
    if (engine::BoxCollider2D* box = d->box.get()) box->enabled(false);
    // A record from a released root is not pooled; only the caller's reference goes.
    if (Alive(*d)) GiveBack(d);
    d.reset();
}

// Unlike Release, this leaves the caller's reference set. It must not be used afterwards, since
// the next Take may lend the same record to another owner.
void GlobalBoxCollider2D::Data::Free(const DataRef& d) {
    if (!d) return;
    if (engine::BoxCollider2D* box = d->box.get()) box->enabled(false);
    if (Alive(*d)) GiveBack(d);
}

void GlobalBoxCollider2D::Data::Disable(DataRef& d) {
    if (!d) return;
    if (!Alive(*d)) {
        d.reset();
        return;
    }
    // The record stays lent here; Alive has already proved that the box exists.
    d->box->enabled(false);
}

void GlobalBoxCollider2D::Data::Enable(DataRef& d) {
    if (!d) return;
    if (!Alive(*d)) {
        d.reset();
        return;
    }
    d->box->enabled(true);
}

void GlobalBoxCollider2D::Release() {
    if (engine::Transform* root = sInstance.get()) {
        // Switched off at once, so no query finds them before the destroy lands.
        root->sceneObject()->SetActive(false);
        UITools::Destroy(root->sceneObject());
    }
    sInstance.reset();
    // References left over from Free can outlive the pool, so their flags must stop claiming
    // membership.
    for (int32_t i = 0; i < sPools.Count(); ++i) sPools[i]->inPool = false;
    sPools.Clear();
}

void GlobalBoxCollider2D::OnDestroy() {
    // A late destroy of an old root must not clear the handle of a newer one.
    if (sInstance.get() == transform()) sInstance.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGlobalBoxCollider2D) {
    engine::ComponentClass<BF::GlobalBoxCollider2D>(m, "BF.GlobalBoxCollider2D").Base<engine::Behaviour>();
    engine::ComponentClass<BF::GlobalBoxCollider2D::Behaviour>(m, "BF.GlobalBoxCollider2D+Behaviour")
        .NestedIn<BF::GlobalBoxCollider2D>()
        .Base<engine::Behaviour>();
}
