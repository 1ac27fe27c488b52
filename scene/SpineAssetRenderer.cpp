/*
 * Draws a building's skeleton asset together with its shadow and platform sprites, which are
 * records in a batching root outside the skeleton mesh. Refresh takes the asset, starts the
 * animation and rebuilds the records; enabling, disabling, moving and reparenting then show, hide,
 * shift or rebuild them. The held root decides the mode: the static shared root means fixed z is
 * off, and any other root, or none, means it is on. A root that is joined is counted with AddRef,
 * and DestroyShadow frees the records before giving that count back.
 */
#include "scene/SpineAssetRenderer.h"

#include <vector>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Shader.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"
#include "scene/SceneBuilding.h"
#include "tilerender/SSTexture2.h"

namespace BF {

namespace {

// The search includes `t` itself and the closest object wins. Callers pass the renderer's parent,
// so components on the renderer's own object are not considered. A null `t` gives null.
IDecorationShadow* NearestShadow(engine::Transform* t) {
    for (; t; t = t->parent())
        for (engine::Component* c : t->sceneObject()->components())
            if (auto* s = dynamic_cast<IDecorationShadow*>(c)) return s;
    return nullptr;
}

}  // namespace

SpineAssetRenderer::~SpineAssetRenderer() = default;

rt::Ref<DiamondInfo> SpineAssetRenderer::Diamond() {
    // The parent grid is looked up on first need and then kept; the default DiamondInfo serves
    // when there is none.
    if (!Parent) Parent = GetComponentInParent<IDiamondGridBase>(true);
    if (IDiamondGridBase* p = Parent.get()) return p->Diamond();
    return DiamondInfo::Get(0);
}

bool SpineAssetRenderer::isVaild(engine::Object* asset) {
    if (!engine::IsAlive(this)) return false;
    // A null asset is accepted because Refresh takes it as a request to clear and deactivate the
    // renderer.
    return !asset || dynamic_cast<SpineAssets*>(asset) != nullptr;
}

void SpineAssetRenderer::DestroySelf() {
    if (engine::IsAlive(this)) UITools::Destroy(sceneObject());
}

// ---- colour and grey

void SpineAssetRenderer::color(engine::Color value) {
    // The block exists only once a colour has been set. Refresh relies on this and leaves the mesh
    // renderer's properties alone until then.
    if (!materialPropertyBlock) materialPropertyBlock.emplace();
    mainColor = value;
    materialPropertyBlock->SetColor("_Color", mainColor);
    if (engine::MeshRenderer* r = meshRenderer.get()) r->SetPropertyBlock(*materialPropertyBlock);
    // The tint reaches the shadow record but not the platform. The batch has to be marked dirty
    // after the record's colour changes.
    if (shadow_tr) {
        shadow_tr->color = engine::Color32(value);
        if (ISpriteSRBatch* g = shadow_tr->custom()) g->SetDirty();
    }
}

void SpineAssetRenderer::grey(bool value) {
    if (value == grey_) return;
    grey_ = value;
    engine::Handle<SpineAssetRenderer> self(this);
    materialsUpdated = [self](engine::SkeletonAnimation&) {
        if (SpineAssetRenderer* r = self.get()) r->MaterialsUpdated();
    };
    // The first switch to grey builds the copies through MaterialsUpdated. Once they exist,
    // switching only flips their keyword, so turning grey off keeps the copies until the next
    // materials update destroys them.
    if (!greys_.made()) {
        MaterialsUpdated();
        return;
    }
    greys_.SetKeyword(value);
}

void SpineAssetRenderer::DestroyCopies() {
    greys_.Destroy();
}

void SpineAssetRenderer::MaterialsUpdated() {
    if (!grey_) {
        DestroyCopies();
        return;
    }
    engine::MeshRenderer* r = engine::SkeletonAnimation::meshRenderer();
    if (!r) return;
    greys_.ApplyTo(r);
}

engine::Material* SpineAssetRenderer::GetMaterial(engine::Material* source) {
    return greys_.Get(source);
}

// Advancing by 0 poses the skeleton without moving its time. The invisible mode is raised to
// FullUpdate just for this call, so that a skeleton out of view also gets its mesh, and is then
// restored; updateMode stays at FullUpdate.
void SpineAssetRenderer::ForceUpdate() {
    const engine::SkeletonUpdateMode invisible = updateWhenInvisible;
    updateMode = engine::SkeletonUpdateMode::FullUpdate;
    updateWhenInvisible = engine::SkeletonUpdateMode::FullUpdate;
    Advance(0);
    LateUpdateMesh();
    updateWhenInvisible = invisible;
}

// ---- refresh and placement

void SpineAssetRenderer::Refresh(SceneBuilding* parent, engine::Object* asset, engine::Vector2 rendererOffset,
                                 float scale) {
    sb_parent = parent;
    auto* sa = dynamic_cast<SpineAssets*>(asset);
    if (!sa) {
        // The records of the earlier asset go with it.
        spineAsset.reset();
        DestroyShadow(true);
        sceneObject()->SetActive(false);
        return;
    }
    spineAsset = sa;
    skeletonDataAsset = sa->asset;
    Initialize(false);
    meshRenderer = engine::SkeletonAnimation::meshRenderer();
    loop = true;
    // One submesh is enough only when the data has no additive, multiply or screen materials; a
    // single entry in one of these lists leaves the flag as it was.
    if (engine::SkeletonDataAsset* data = sa->asset.get())
        if (data->additiveMaterials().empty() && data->multiplyMaterials().empty() &&
            data->screenMaterials().empty())
            singleSubmesh = true;
    AnimationName("1");
    sceneObject()->SetActive(true);
    ResetOffset(rendererOffset, scale);
    ForceUpdate();
    if (materialPropertyBlock)
        if (engine::MeshRenderer* r = meshRenderer.get()) r->SetPropertyBlock(*materialPropertyBlock);
    // The old records must go first, because SpriteEnable changes only the visibility of an
    // existing record and would keep showing the former asset's sprites. New ones are made only
    // under a shadow provider.
    DestroyShadow(false);
    if (NearestShadow(transform()->parent())) {
        EnableShadow(true);
        PlatformEnable(true);
    }
}

void SpineAssetRenderer::ResetOffset(engine::Vector2& rendererOffset, float scale) {
    transform()->localScale({scale, scale, scale});
    transform()->localPosition({rendererOffset.x, rendererOffset.y, 0.0f});
    OnSetPosition();
}

void SpineAssetRenderer::OnSetPosition() {
    // With the shared root the records hang below this transform and move along with it. In
    // fixed-z mode the root is elsewhere, so the positions have to be worked out again.
    if (!isEnableFixedZ()) return;
    SpineAssets* sa = spineAsset.get();
    if (!sa) return;
    SpritePosition(shadow_tr, sa->shadow_offset);
    SpritePosition(platform_tr, sa->platform_offset);
}

bool SpineAssetRenderer::isEnableFixedZ() const {
    // This is also true when no shared root exists yet or when this renderer holds no root at all,
    // as it does right after DestroyShadow.
    return !sRoot.get() || shadow_root.get() != sRoot.get();
}

// ---- records

engine::Vector3 SpineAssetRenderer::RootPosition(SpriteSRRoot* root, engine::Vector2 offset) {
    // The offset is in the space of the renderer's parent and goes through world space into the
    // root's. With unrotated, unscaled transforms, a parent at (10, 5), a root at (4, 0) and an
    // offset of (1, 2) give world (11, 7) and a record position of (7, 7).
    engine::Transform* parent = transform()->parent();
    engine::Vector3 p(offset.x, offset.y, 0);
    engine::Vector3 world = parent ? parent->TransformPoint(p) : p;
    return root->transform()->InverseTransformPoint(world);
}

void SpineAssetRenderer::FreeRecord(SpriteSR::Renderer*& record) {
    if (!record) return;
    // A record that still has a batch must be freed by that batch; one without goes back on its
    // own. The caller's pointer is cleared in both cases.
    if (ISpriteSRBatch* g = record->custom())
        g->Free(record);
    else
        record->Release();
    record = nullptr;
}

void SpineAssetRenderer::SpriteEnable(SpriteSR::Renderer*& record, bool value, engine::Sprite* sprite,
                                      engine::Vector2 offset, float z, engine::Material* material) {
    // For an existing record only `value` counts; sprite, offset, z and material are used just
    // when a record is created.
    if (record) {
        ISpriteSRBatch* g = record->custom();
        if (!g) {
            // Its root is gone: the record is ours to pool.
            record->Release();
            record = nullptr;
            return;
        }
        if (record->enabled() != value) {
            record->enabled(value);
            g->SetDirty();
        }
        return;
    }
    // Hiding never creates a record, so disabling a renderer that has drawn no sprites does not
    // fetch a root.
    if (!value || !sprite) return;
    SpriteSRRoot* root = GetRoot();
    if (!root) return;
    record = root->Add(sprite, 1, RootPosition(root, offset), z, material);
}

void SpineAssetRenderer::SpritePosition(SpriteSR::Renderer*& record, engine::Vector2 offset) {
    if (!record) return;
    ISpriteSRBatch* g = record->custom();
    SpriteSRRoot* root = shadow_root.get();
    // Without its batch or root the record cannot be placed, so it is dropped here; a later enable
    // can make a new one.
    if (!g || !root) {
        FreeRecord(record);
        return;
    }
    record->localPosition = RootPosition(root, offset);
    g->SetDirty();
}

SpriteSRRoot* SpineAssetRenderer::GetRoot() {
    if (SpriteSRRoot* r = shadow_root.get()) return r;
    return SSTexture2::GetRoot(this, shadow_root);
}

void SpineAssetRenderer::EnableShadow(bool value) {
    SpineAssets* sa = spineAsset.get();
    if (!sa) {
        // No asset to consult: records of an earlier asset only hide.
        if (!value && shadow_tr) SpriteEnable(shadow_tr, false, nullptr, {}, 0.001f, nullptr);
        return;
    }
    if (engine::Sprite* s = sa->shadow.get())
        SpriteEnable(shadow_tr, value, s, sa->shadow_offset, 0.001f, nullptr);
}

void SpineAssetRenderer::PlatformEnable(bool value) {
    SpineAssets* sa = spineAsset.get();
    if (!sa) {
        if (!value && platform_tr) SpriteEnable(platform_tr, false, nullptr, {}, 0.002f, nullptr);
        return;
    }
    // The shadow is added at z 0.001 and the platform at 0.002. In fixed-z mode the platform also
    // gets the material of render queue 1999, below the 3000 of the shared root's default
    // material.
    if (engine::Sprite* s = sa->platform.get())
        SpriteEnable(platform_tr, value, s, sa->platform_offset, 0.002f,
                     isEnableFixedZ() ? GetMaterial(1999) : nullptr);
}

void SpineAssetRenderer::ShadowEnable(bool value) {
    EnableShadow(value);
    PlatformEnable(value);
}

void SpineAssetRenderer::DestroyShadow(bool refresh) {
    // Records are freed while their root is still held. The member handle is cleared before
    // SubRef, which may run the root's callback, and `keep` tells afterwards whether the root is
    // still there to refresh. The final reset also clears a handle whose root had already gone.
    FreeRecord(shadow_tr);
    FreeRecord(platform_tr);
    if (SpriteSRRoot* root = shadow_root.get()) {
        engine::Handle<SpriteSRRoot> keep(root);
        shadow_root.reset();
        root->SubRef();
        if (refresh)
            if (SpriteSRRoot* r = keep.get()) r->RefreshNow();
    }
    shadow_root.reset();
}

// ---- fixed z and the shared root

engine::Material* SpineAssetRenderer::GetMaterial(int32_t renderQueue) {
    // The slot is a reference into the map, so filling it below stores the material for later
    // calls. When the shader is missing the slot stays empty and the next call tries again.
    engine::Handle<engine::Material>& slot = sDefaultMaterials[renderQueue];
    if (!slot) {
        engine::Shader* shader = ShaderLoad::Find("Sprites/Default");
        if (!shader) {
            Log::Error("SpineAssetRenderer.GetMaterial: the shader Sprites/Default is missing");
            return nullptr;
        }
        engine::Material* m = engine::Material::Create(shader, "Sprites/Default");
        m->renderQueue(renderQueue);
        slot = m;
    }
    return slot.get();
}

SpriteSRRoot* SpineAssetRenderer::GetSRRoot(engine::Transform* parent, float scale) {
    SpriteSRRoot* root = sRoot.get();
    if (!root) {
        root = SSTexture2::CreateRoot(parent, childName);
        root->defaultMaterial = GetMaterial(3000);
        engine::Handle<SpriteSRRoot> self(root);
        // Detaching the root keeps it from being destroyed along with the renderer it hangs under.
        // The callback holds a handle to the root, so it does nothing if the root is already gone.
        root->onSubRef = [self] {
            if (SpriteSRRoot* r = self.get()) {
                r->sceneObject()->SetActive(false);
                r->transform()->SetParent(nullptr, false);
            }
        };
        sRoot = root;
    } else {
        root->transform()->SetParent(parent, false);
    }
    engine::Transform* t = root->transform();
    // The local transform is set again on each call because the root may come from another
    // renderer with a different scale.
    t->localScale({scale, scale, scale});
    t->localPosition({0, 0, 0});
    t->localRotation(engine::Quaternion::identity());
    root->sceneObject()->SetActive(true);
    // Each call adds one user, which the caller gives back through DestroyShadow.
    root->AddRef();
    return root;
}

void SpineAssetRenderer::EnableFixedZ(bool value) {
    if (isEnableFixedZ() == value) return;
    // The current root must be left before another is joined. An inactive renderer stops after
    // that and ends up without records, whichever mode was asked for.
    DestroyShadow(true);
    if (!isActiveAndEnabled()) return;
    if (!value) {
        // The inverse scale cancels the renderer's own: a local scale of 0.5 gives the root 2, and
        // 0.5 * 2 = 1. A scale of 0 falls back to 1 to avoid dividing by zero.
        const float sx = transform()->localScale().x;
        shadow_root = GetSRRoot(transform(), sx != 0 ? 1.0f / sx : 1.0f);
    }
    EnableShadow(true);
    PlatformEnable(true);
    if (SpriteSRRoot* r = shadow_root.get()) r->RefreshNow();
    // A pending RefreshUpdate would drop the root chosen here and join the provider's instead, so
    // it is cancelled.
    refresh_shadow.Cannel();
    refresh_shadow = nullptr;
}

void SpineAssetRenderer::OnTransformParentChanged() {
    // Several parent changes before the late update share one pending refresh. The handle is
    // captured so that the timer does nothing once the renderer is destroyed.
    if (refresh_shadow) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) return;
    engine::Handle<SpineAssetRenderer> self(this);
    refresh_shadow = mgr->AddLateUpdate([self]() {
        if (SpineAssetRenderer* r = self.get()) r->RefreshUpdate();
    });
}

void SpineAssetRenderer::RefreshUpdate() {
    // Clearing the handle first lets a later parent change queue a new refresh. The old records go
    // before the checks, so an inactive renderer or one without a provider also leaves its former
    // root.
    refresh_shadow = nullptr;
    DestroyShadow(false);
    if (!engine::IsAlive(this) || !isActiveAndEnabled()) return;
    engine::Transform* parent = transform()->parent();
    IDecorationShadow* provider = parent ? NearestShadow(parent) : nullptr;
    if (!provider) return;
    auto* root = dynamic_cast<SpriteSRRoot*>(provider->root());
    if (!root) return;
    // The provider's root is stored before the records are made, since GetRoot uses a held root in
    // preference to the default one.
    shadow_root = root;
    root->AddRef();
    EnableShadow(true);
    PlatformEnable(true);
}

// ---- lifecycle

void SpineAssetRenderer::OnEnable() {
    SkeletonAnimation::OnEnable();
    // OnDisable only hides the records, so they can be shown again here. A shadow record without a
    // batch has lost its root, and both records are then dropped together. Nothing is created for
    // a renderer that had none.
    if (shadow_tr) {
        if (!shadow_tr->custom()) {
            DestroyShadow(false);
            return;
        }
        EnableShadow(true);
    }
    if (platform_tr) PlatformEnable(true);
}

void SpineAssetRenderer::OnDisable() {
    SkeletonAnimation::OnDisable();
    EnableShadow(false);
    PlatformEnable(false);
}

void SpineAssetRenderer::OnDestroy() {
    // The timer is cancelled first so that no refresh runs during or after teardown; the grey
    // copies and the root's user count are then released before the base class cleans up.
    refresh_shadow.Cannel();
    refresh_shadow = nullptr;
    DestroyCopies();
    DestroyShadow(false);
    SkeletonAnimation::OnDestroy();
}

void SpineAssetRenderer::Show() {
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(true);
    // The shadow returns only on an active renderer, because OnDisable has hidden it otherwise.
    // Show and Hide leave the platform record as it is.
    EnableShadow(isActiveAndEnabled());
}

void SpineAssetRenderer::Hide() {
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(false);
    EnableShadow(false);
}

const engine::MessageTable* SpineAssetRenderer::messageTable() const {
    // The table is built once, on first use, and extends the base class's table so that the
    // skeleton's own messages are still handled.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<SpineAssetRenderer>(SkeletonAnimation::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(),
                 &SpineAssetRenderer::OnTransformParentChanged)
            .Build();
    return &table;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineAssetRenderer) {
    using BF::SpineAssetRenderer;
    // The casts pick one overload each of `grey`, which is both getter and setter. GetMaterial is
    // wrapped in a lambda that selects the render queue version and returns a handle in place of a
    // raw pointer.
    engine::ComponentClass<SpineAssetRenderer>(m, "BF.SpineAssetRenderer")
        .Base<engine::SkeletonAnimation>()
        .Field("Parent", &SpineAssetRenderer::Parent)
        .Field("spineAsset", &SpineAssetRenderer::spineAsset)
        .Method("get_grey",
                static_cast<bool (SpineAssetRenderer::*)() const noexcept>(&SpineAssetRenderer::grey))
        .Method("set_grey", static_cast<void (SpineAssetRenderer::*)(bool)>(&SpineAssetRenderer::grey))
        .Method("EnableFixedZ", &SpineAssetRenderer::EnableFixedZ)
        .Method("get_isEnableFixedZ", &SpineAssetRenderer::isEnableFixedZ)
        .Method("Show", &SpineAssetRenderer::Show)
        .Method("Hide", &SpineAssetRenderer::Hide)
        .Method("ShadowEnable", &SpineAssetRenderer::ShadowEnable)
        .Method("DestroySelf", &SpineAssetRenderer::DestroySelf)
        .StaticMethod(
            "GetMaterial", +[](int32_t renderQueue) {
                return engine::Handle<engine::Material>(SpineAssetRenderer::GetMaterial(renderQueue));
            });
}
