/*
 * Keeps one sprite record in the batching root supplied by the nearest shadow component up the
 * hierarchy, and shows or hides it with the component. Enable reuses a record that still has a
 * batch and otherwise creates one, holding one counted reference on the root; DestroyCurrent gives
 * both back. A parent change queues a single late update that tears the record down and looks the
 * root up again.
 */
#include "grids/diamond/BuildingPlatform.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Starts at the object itself and climbs; the first match in component order wins, and null means
// no shadow was found.
IDecorationShadow* NearestShadow(engine::Transform* t) {
    for (; t; t = t->parent())
        for (engine::Component* c : t->sceneObject()->components())
            if (auto* s = dynamic_cast<IDecorationShadow*>(c)) return s;
    return nullptr;
}

}  // namespace

void BuildingPlatform::Enable(bool value) {
    if (sprite_sr) {
        if (ISpriteSRBatch* batch = sprite_sr->custom()) {
            sprite_sr->enabled(value);
            batch->SetDirty();
            return;
        }
        // A record without a batch cannot be toggled, so it is released; when showing, a new one
        // is made below.
        sprite_sr->Release();
        sprite_sr = nullptr;
    }
    if (!value) return;
    IDecorationShadow* shadow = NearestShadow(transform());
    ISpriteSRRoot* owner = shadow ? shadow->root() : nullptr;
    if (!owner) {
        if (shadow)
            Log::Error("BuildingPlatform: the shadow parent of {0} supplies no batching root; no platform is drawn",
                       sceneObject()->name());
        return;
    }
    // A reference taken before on another owner is given back first.
    if (ISpriteSRRoot* old = LiveRoot(); old && old != owner) old->SubRef();
    // Repeated calls with the same owner add no further reference, which matches the single SubRef
    // in DestroyCurrent.
    if (LiveRoot() != owner) {
        root = owner;
        rootObject_ = owner->component();
        owner->AddRef();
    }
    const engine::Vector3 w = transform()->position();
    engine::Component* oc = owner->component();
    // The depth is flattened to 0 in world space before the point is converted to the owner's
    // local space.
    const engine::Vector3 p = oc ? oc->transform()->InverseTransformPoint(engine::Vector3(w.x, w.y, 0))
                                 : engine::Vector3(w.x, w.y, 0);
    sprite_sr = owner->Add(sprite.get(), 1, p, 0, SharedSpriteMaterial::GetMaterial(1999));
}

void BuildingPlatform::DestroyCurrent() {
    if (sprite_sr) {
        // The record goes back before the reference is dropped, while the root is still held.
        if (ISpriteSRBatch* batch = sprite_sr->custom())
            batch->Free(sprite_sr);
        else
            sprite_sr->Release();
        sprite_sr = nullptr;
    }
    if (ISpriteSRRoot* r = LiveRoot()) r->SubRef();
    root = nullptr;
    rootObject_.reset();
}

void BuildingPlatform::Start() {
    // A second attempt for the case where OnEnable found no root.
    if (!LiveRoot()) Enable(true);
}

void BuildingPlatform::OnDestroy() {
    // Cancelled before the teardown, so a queued refresh cannot create a new record afterwards.
    refresh_update.Cannel();
    refresh_update = nullptr;
    DestroyCurrent();
}

void BuildingPlatform::OnTransformParentChanged() {
    // A held handle means a refresh is already queued, so several parent changes before it runs
    // lead to one rebuild.
    if (refresh_update) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("BuildingPlatform: no TimerMgrObj; the platform is not refreshed");
        return;
    }
    // The callback keeps a handle instead of a bare pointer because the object may be gone by the
    // time it runs.
    engine::Handle<BuildingPlatform> self(this);
    refresh_update = mgr->AddLateUpdate([self]() {
        BuildingPlatform* p = self.get();
        if (!p) return;
        // Cleared first, so that a later parent change can queue again.
        p->refresh_update = nullptr;
        p->DestroyCurrent();
        p->Enable(p->isActiveAndEnabled());
    });
}

const engine::MessageTable* BuildingPlatform::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<BuildingPlatform>(Behaviour::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(),
                 &BuildingPlatform::OnTransformParentChanged)
            .Build();
    return &table;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBuildingPlatform) {
    engine::ComponentClass<BF::BuildingPlatform>(m, "BF.BuildingPlatform")
        .Base<engine::Behaviour>()
        .Field("sprite", &BF::BuildingPlatform::sprite)
        .Method("DestroyCurrent", &BF::BuildingPlatform::DestroyCurrent);
}
