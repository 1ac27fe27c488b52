/*
 * Draws a building from a skeleton and keeps its shadow and platform placed with it. Refresh is
 * the main entry: it resets the child, loads the skeleton, restores colour and grey, sets up the
 * shadow, hangs the platform under it and builds the mesh at once. Enabled instances list
 * themselves in Actives, and one late-update callback, held in UpdateST and cancelled when the
 * list empties, moves their shadows.
 */
#include "scene/SpineSARenderer.h"

#include <algorithm>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "scene/SceneBuilding.h"

namespace BF {

namespace {}

bool SpineSARenderer::isVaild(engine::Object* asset) {
    if (!engine::IsAlive(this)) return false;
    // Null is accepted because Refresh takes it as a request to show nothing.
    return !asset || dynamic_cast<engine::SkeletonDataAsset*>(asset) != nullptr;
}

// ---- colour and grey

void SpineSARenderer::color(engine::Color value) {
    // The block is made with the first colour set and kept, so Refresh can put it on the next
    // skeleton's renderer.
    if (!materialPropertyBlock) materialPropertyBlock.emplace();
    mainColor = value;
    materialPropertyBlock->SetColor("_Color", mainColor);
    if (engine::MeshRenderer* r = meshRenderer.get()) r->SetPropertyBlock(*materialPropertyBlock);
}

void SpineSARenderer::grey(bool value) {
    if (value == grey_) return;
    grey_ = value;
    InstallCallback();
    // Turning grey on without copies applies them right away; once they are made, only their
    // keyword flips. Turning it off thus keeps the copies until the next materials update, where
    // OnMaterialsUpdated destroys them.
    if (!greys_.made()) {
        OnMaterialsUpdated();
        return;
    }
    greys_.SetKeyword(value);
}

void SpineSARenderer::InstallCallback() {
    engine::SkeletonAnimation* s = Skeleton();
    if (!s) return;
    engine::Handle<SpineSARenderer> self(this);
    // Assigned rather than added, so installing again replaces the callback. The handle lets it do
    // nothing once this renderer is gone.
    s->materialsUpdated = [self](engine::SkeletonAnimation&) {
        if (SpineSARenderer* r = self.get()) r->OnMaterialsUpdated();
    };
}

void SpineSARenderer::DestroyCopies() {
    greys_.Destroy();
}

void SpineSARenderer::OnMaterialsUpdated() {
    if (!grey_) {
        DestroyCopies();
        return;
    }
    engine::MeshRenderer* r = meshRenderer.get();
    if (!r) return;
    greys_.ApplyTo(r);
}

engine::Material* SpineSARenderer::GetMaterial(engine::Material* source) {
    return greys_.Get(source);
}

void SpineSARenderer::ForceUpdate() {
    engine::SkeletonAnimation* s = Skeleton();
    if (!s) return;
    const engine::SkeletonUpdateMode invisible = s->updateWhenInvisible;
    s->updateMode = engine::SkeletonUpdateMode::FullUpdate;
    s->updateWhenInvisible = engine::SkeletonUpdateMode::FullUpdate;
    // Zero time applies the current pose without moving the animation on, and the mesh is built
    // within this call. Afterwards only updateWhenInvisible is put back; updateMode stays at
    // FullUpdate.
    s->Advance(0);
    s->LateUpdateMesh();
    s->updateWhenInvisible = invisible;
}

// ---- refresh, offset and shadow

void SpineSARenderer::Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                              float scale) {
    sb_parent = parent;
    ResetComponent();
    // The cast gives null for a null asset as well as for another type, so both hide the child and
    // the shadow.
    auto* data = dynamic_cast<engine::SkeletonDataAsset*>(asset);
    if (!data) {
        child()->sceneObject()->SetActive(false);
        // The shadow is a frame of the skeleton that went: it goes too.
        ShadowEnable(false);
        return;
    }
    engine::SkeletonAnimation* s = Get();
    s->ClearState();
    s->skeletonDataAsset = data;
    s->Initialize(false);
    // Taken again after Initialize, because colour, grey, Show and Hide all work through this
    // handle.
    meshRenderer = s->meshRenderer();
    // The fresh skeleton keeps the grey mode the renderer had (also when no
    // copy was made yet) and drops copies left from it.
    if (grey_ || greys_.made()) InstallCallback();
    if (materialPropertyBlock)
        if (engine::MeshRenderer* r = meshRenderer.get()) r->SetPropertyBlock(*materialPropertyBlock);
    s->loop = true;
    s->AnimationName("1");
    child()->sceneObject()->SetActive(true);
    // ShadowEnable reads the data asset off the skeleton and ResetOffset scales the shadow, so the
    // order is skeleton, shadow, offset.
    ShadowEnable(true);
    ResetOffset(rendererOffset, scale);
    if (engine::SceneObject* platform = parent ? parent->platform.get() : nullptr)
        if (engine::Transform* shadow = shadowTarget.get()) {
            engine::Transform* t = platform->transform();
            t->SetParent(shadow, true);
            engine::Vector3 p = t->localPosition();
            p.z = 0.01f;
            t->localPosition(p);
            // Cancels the scale ResetOffset gave the shadow: at scale 0.5 the shadow has 0.5 and
            // the platform 2, together 1. Scale 0 falls back to 1 to avoid the division.
            const float inv = scale != 0 ? 1.0f / scale : 1.0f;
            t->localScale({inv, inv, inv});
            platformRenderer = platform->GetComponentInChildren<engine::Renderer>(true);
        }
    ForceUpdate();
}

void SpineSARenderer::DestroySelf() {
    // The building's platform rides under the shadow: it goes back to the
    // building, where it stands, before this object goes.
    SceneBuilding* b = sb_parent.get();
    engine::SceneObject* platform = b ? b->platform.get() : nullptr;
    engine::Transform* shadow = shadowTarget.get();
    // A platform since moved elsewhere is left alone. b can't be null here, as platform was read
    // from it.
    if (platform && shadow && platform->transform()->IsChildOf(shadow))
        platform->transform()->SetParent(b->transform(), true);
    DiamondChildrenT::DestroySelf();
}

void SpineSARenderer::ResetOffset(engine::Vector2& rendererOffset, float scale) {
    DiamondChildrenT::ResetOffset(rendererOffset, scale);
    UpdateShadowPosition();
    if (engine::Transform* shadow = shadowTarget.get()) shadow->localScale({scale, scale, scale});
}

std::string SpineSARenderer::GetShadowName(engine::SkeletonDataAsset* skeletonDataAsset) {
    if (!skeletonDataAsset) return {};
    // The order of the list decides: data with both "ying" and "yinying" yields "ying".
    for (const std::string& name : shadowNames)
        if (skeletonDataAsset->FindAnimation(name)) return name;
    Log::Error(skeletonDataAsset->name() + "没有对应的影子动画!");
    return {};
}

void SpineSARenderer::ShadowEnable(bool value) {
    engine::SkeletonAnimation* s = Skeleton();
    engine::SkeletonDataAsset* data = s ? s->skeletonDataAsset.get() : nullptr;
    SpineMeshRenderer* shadow = shadowRenderer.get();
    if (!shadowTarget.get()) {
        // The shadow object is made on the first enable; disabling before that has nothing to do.
        if (!value) return;
        engine::SceneObject* go = engine::SceneObject::Create("shadow");
        go->layer(sceneObject()->layer());
        go->transform()->SetParent(transform(), false);
        shadow = go->AddComponent<SpineMeshRenderer>();
        shadow->skeletonDataAsset = data;
        shadow->SetSpineName(GetShadowName(data));
        shadowRenderer = shadow;
        shadowTarget = go->transform();
    } else if (value && shadow && shadow->skeletonDataAsset.get() != data) {
        // Another skeleton on the same renderer: its own shadow animation.
        shadow->skeletonDataAsset = data;
        shadow->SetSpineName(GetShadowName(data));
    }
    // SetSpineName switches the object on or off itself, so value is applied after it.
    shadowTarget->sceneObject()->SetActive(value);
    if (value) UpdateShadowPosition();
}

void SpineSARenderer::UpdateShadowPosition() {
    engine::Transform* shadow = shadowTarget.get();
    if (!shadow) return;
    // World x and y come from the child and z from shadowZ: a child at (3, 5, -2) puts the shadow
    // at (3, 5, 0) while shadowZ is 0. A platform parented to the shadow moves along.
    engine::Vector3 p = child()->position();
    p.z = shadowZ;
    shadow->position(p);
    if (SpineMeshRenderer* s = shadowRenderer.get())
        if (engine::MeshRenderer* r = s->meshRenderer.get()) r->sortingOrder(0);
    if (engine::Renderer* r = platformRenderer.get()) r->sortingOrder(0);
}

// ---- the shared placement

bool SpineSARenderer::UpdateShadow() {
    // By index over a copy of the handles: a renderer may leave meanwhile.
    const std::vector<engine::Handle<SpineSARenderer>> actives = Actives;
    for (const auto& h : actives)
        if (SpineSARenderer* r = h.get()) r->UpdateShadowPosition();
    return true;
}

void SpineSARenderer::EnableFixedZ(bool value) {
    // Switching the component runs OnEnable or OnDisable, which is what joins or leaves the shared
    // placement.
    enabled(value);
    if (!value)
        if (engine::Transform* shadow = shadowTarget.get()) {
            engine::Vector3 p = shadow->localPosition();
            p.z = 0.01f;
            shadow->localPosition(p);
        }
}

void SpineSARenderer::OnEnable() {
    // Listed before the timer check, so a renderer enabled without a manager is still served once
    // a later OnEnable starts the callback.
    Actives.emplace_back(this);
    if (!UpdateST) {
        const auto& mgr = TimerMgrObj::Instance();
        if (!mgr) {
            Log::Error("SpineSARenderer: no TimerMgrObj; shadows are not pinned to the ground");
            return;
        }
        UpdateST = mgr->AddLateUpdate(2, [] { return UpdateShadow(); });
    }
}

void SpineSARenderer::OnDisable() {
    // Handles of destroyed renderers go too, or the list might not empty and the callback would
    // keep running.
    std::erase_if(Actives,
                  [this](const engine::Handle<SpineSARenderer>& h) { return !h || h.get() == this; });
    if (Actives.empty() && UpdateST) {
        UpdateST.Cannel();
        UpdateST = nullptr;
    }
}

void SpineSARenderer::OnDestroy() {
    DestroyCopies();
}

void SpineSARenderer::Show() {
    // Switches only the drawing, so the active state set by Refresh and ShadowEnable stays as it
    // was.
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(true);
    if (SpineMeshRenderer* s = shadowRenderer.get())
        if (engine::MeshRenderer* r = s->meshRenderer.get()) r->enabled(true);
}

void SpineSARenderer::Hide() {
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(false);
    if (SpineMeshRenderer* s = shadowRenderer.get())
        if (engine::MeshRenderer* r = s->meshRenderer.get()) r->enabled(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineSARenderer) {
    using BF::SpineSARenderer;
    // grey is overloaded, so the casts pick the getter and the setter.
    engine::ComponentClass<SpineSARenderer>(m, "BF.SpineSARenderer")
        .Base<engine::Behaviour>()
        .Field("Parent", &SpineSARenderer::Parent)
        .Method("get_grey", static_cast<bool (SpineSARenderer::*)() const noexcept>(&SpineSARenderer::grey))
        .Method("set_grey", static_cast<void (SpineSARenderer::*)(bool)>(&SpineSARenderer::grey))
        .Method("EnableFixedZ", &SpineSARenderer::EnableFixedZ)
        .Method("Show", &SpineSARenderer::Show)
        .Method("Hide", &SpineSARenderer::Hide)
        .Method("ShadowEnable", &SpineSARenderer::ShadowEnable)
        .Method("DestroySelf", &SpineSARenderer::DestroySelf)
        .StaticMethod(
            "GetShadowName", +[](engine::Handle<engine::SkeletonDataAsset> data) {
                return SpineSARenderer::GetShadowName(data.get());
            });
}
