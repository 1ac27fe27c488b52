/*
 * Puts an asset's shared mesh and material on the object's own filter and renderer, and keeps the
 * collider on the same mesh. Awake, a new asset and outside callers go through Refresh, which runs
 * Init first. Visibility depends on both the asset and the component being enabled, while the
 * colour is stored here and written to the renderer separately.
 */
#include "scene/SpriteTexture.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"
#include "scene/TextureMeshParts.h"

namespace BF {

void SpriteTexture::Init() {
    if (meshFilter) return;
    meshFilter = texmesh::GetOrAddFilter(sceneObject());
    meshRenderer = texmesh::GetOrAddRenderer(sceneObject());
    // openCollider may have found or added the collider before Init ran, so a known one is kept.
    if (!meshCollider) meshCollider = GetComponent<engine::MeshCollider>();
    if (engine::MeshRenderer* r = meshRenderer.get()) {
        r->sharedMaterial(nullptr);
        r->enabled(false);
    }
}

void SpriteTexture::Asset(SpriteTextureAsset* a) {
    if (asset.get() == a) return;
    asset = a;
    Refresh();
}

void SpriteTexture::Refresh() {
    Init();
    SpriteTextureAsset* a = asset.get();
    engine::MeshRenderer* r = meshRenderer.get();
    // White needs no write on a renderer that was never tinted; a change back to white is written
    // by the colour setter itself.
    if (r && !(color_ == engine::Color(1, 1, 1, 1))) ApplyColor();
    if (!a) {
        if (r) r->enabled(false);
    } else {
        if (meshFilter) meshFilter->sharedMesh(a->sharedMesh());
        if (r) {
            // Follows the component's own state, so setting an asset on a disabled component does
            // not make it visible.
            r->enabled(enabled());
            r->sharedMaterial(a->SharedMaterial());
        }
    }
    if (engine::MeshCollider* c = meshCollider.get()) {
        // Without an asset the filter is not touched, so the collider gets whatever mesh the
        // filter still holds.
        c->sharedMesh(meshFilter ? meshFilter->sharedMesh() : nullptr);
        c->convex(false);
    }
}

bool SpriteTexture::openCollider() {
    if (!meshCollider) meshCollider = GetComponent<engine::MeshCollider>();
    engine::MeshCollider* c = meshCollider.get();
    return c && c->enabled();
}

void SpriteTexture::openCollider(bool open) {
    // A missing collider counts as closed, so closing one never adds it. The call also looks the
    // collider up, which is why the handle is read only afterwards.
    if (openCollider() == open) return;
    engine::MeshCollider* c = meshCollider.get();
    if (open) {
        if (!c) {
            c = sceneObject()->AddComponent<engine::MeshCollider>();
            c->sharedMesh(meshFilter ? meshFilter->sharedMesh() : nullptr);
            meshCollider = c;
        }
        c->enabled(true);
    } else if (c) {
        c->enabled(false);
    }
}

void SpriteTexture::Awake() {
    Refresh();
}

void SpriteTexture::OnEnable() {
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(asset.get() != nullptr);
}

void SpriteTexture::OnDisable() {
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(false);
}

void SpriteTexture::color(engine::Color c) {
    if (c == color_) return;
    color_ = c;
    ApplyColor();
}

void SpriteTexture::ApplyColor() {
    engine::MeshRenderer* r = meshRenderer.get();
    if (!r) return;
    engine::MaterialPropertyBlock block;
    // The present block is read first so that other properties set on the renderer survive the
    // write.
    r->GetPropertyBlock(block);
    block.SetColor("_Color", color_);
    r->SetPropertyBlock(block);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpriteTexture) {
    using BF::SpriteTexture;
    auto c = engine::ComponentClass<SpriteTexture>(m, "BF.SpriteTexture");
    c.Base<engine::Behaviour>()
        .Field("asset", &SpriteTexture::asset)
        .Field("color_", &SpriteTexture::color_)
        .Method(
            "get_Asset", +[](SpriteTexture& s) { return engine::Handle<BF::SpriteTextureAsset>(s.Asset()); })
        .Method(
            "set_Asset",
            +[](SpriteTexture& s, engine::Handle<BF::SpriteTextureAsset> a) { s.Asset(a.get()); })
        .Method("Refresh", &SpriteTexture::Refresh)
        .Method("get_openCollider", static_cast<bool (SpriteTexture::*)()>(&SpriteTexture::openCollider))
        .Method("set_openCollider", static_cast<void (SpriteTexture::*)(bool)>(&SpriteTexture::openCollider))
        .Method("get_color", static_cast<engine::Color (SpriteTexture::*)() const>(&SpriteTexture::color))
        .Method("set_color", static_cast<void (SpriteTexture::*)(engine::Color)>(&SpriteTexture::color));
}
