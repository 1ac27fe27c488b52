/*
 * Draws a sprite as a four-corner mesh and shares that mesh between renderers through a static
 * table keyed by sprite instance id. Refresh drives it: a new material, colour or sprite shows
 * only after that call, which also swaps the table entry when the sprite has changed. GetMesh
 * counts a user and SubRef uncounts it, so the two must stay paired. The vertex, uv and property
 * buffers are static scratch space, refilled before each use.
 */
#include "tilerender/SRRenderer.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

void SRRenderer::MeshData::SubRef() {
    if (--refCount > 0) return;
    // With two users the count goes from 2 to 1 to 0 and the second call destroys the mesh; a call
    // with no user counted reaches -1 and is put back to 0.
    if (refCount < 0) {
        refCount = 0;
        return;
    }
    if (engine::Mesh* m = mesh.get()) engine::Object::DestroyImmediate(m);
    SpriteToMeshs.erase(spriteInstance);  // deletes this entry
}

void SRRenderer::CheckInit() {
    engine::SceneObject* so = sceneObject();
    if (!so) return;
    if (!meshRenderer.get()) meshRenderer = so->GetComponent<engine::MeshRenderer>();
    if (!meshFilter.get()) meshFilter = so->GetComponent<engine::MeshFilter>();
    if (auto* r = meshRenderer.get()) r->sharedMaterial(material.get());
}

void SRRenderer::Refresh() {
    CheckInit();
    engine::MeshRenderer* r = meshRenderer.get();
    sProperties.Clear();
    // The tint travels in a property block, so renderers can share one material and still differ
    // in colour.
    sProperties.SetColor("_RendererColor", engine::Color(color));
    if (r) r->SetPropertyBlock(sProperties);
    engine::Sprite* s = sprite.get();
    if (meshData && meshData->sprite != s) {
        meshData->SubRef();
        meshData = nullptr;
    }
    if (s) {
        if (!meshData) meshData = GetMesh(s);
        if (auto* f = meshFilter.get()) f->sharedMesh(meshData->mesh.get());
        if (r) r->enabled(true);
    } else if (r) {
        r->enabled(false);
    }
}

SRRenderer::MeshData* SRRenderer::GetMesh(engine::Sprite* s) {
    const int32_t id = s->GetInstanceID();
    std::unique_ptr<MeshData>& slot = SpriteToMeshs[id];
    if (!slot) slot = std::make_unique<MeshData>();
    MeshData* d = slot.get();
    if (!d->mesh.get()) {
        d->sprite = s;
        d->spriteInstance = id;
        // The entry is already in the table here, so the first mesh, for a sprite named grass, is
        // called "grass 1".
        engine::Mesh* m =
            engine::Mesh::Create(rt::Format("{0} {1}", s->name(), int32_t(SpriteToMeshs.size())));
        m->MarkDynamic();
        UpdateMesh(s, m);
        d->mesh = m;
    }
    d->AddRef();
    return d;
}

void SRRenderer::SetUv(engine::Vector2 (&uvs)[4], engine::Sprite* s) {
    const engine::Vector4 uv = s->outerUV();
    uvs[0] = {uv.x, uv.w};
    uvs[1] = {uv.z, uv.w};
    uvs[2] = {uv.x, uv.y};
    uvs[3] = {uv.z, uv.y};
}

void SRRenderer::SetUv(engine::Vector2 (&uvs)[4], engine::Sprite* s, engine::Vector2& size) {
    SetUv(uvs, s);
    const engine::Rect rect = s->rect();
    size = engine::Vector2(rect.width / s->pixelsPerUnit(), rect.height / s->pixelsPerUnit());
}

void SRRenderer::UpdateMesh(engine::Sprite* s, engine::Mesh* mesh) {
    engine::Vector2 size;
    SetUv(Uvs, s, size);
    // A sprite of 200 by 100 pixels at 100 pixels per unit measures 2 by 1, giving corners at x -1
    // and 1 and y -0.5 and 0.5. The quad is centred; the sprite's pivot plays no part.
    const float hx = size.x / 2, hy = size.y / 2;
    Vertices[0] = {-hx, hy, 0};
    Vertices[1] = {hx, hy, 0};
    Vertices[2] = {-hx, -hy, 0};
    Vertices[3] = {hx, -hy, 0};
    mesh->SetVertices(Vertices);
    mesh->SetUVs(0, Uvs);
    // Vertices are stored in rows, top left, top right, bottom left, bottom right. The indices 0,
    // 1, 3, 2 walk round the edge; in stored order the quad would cross itself.
    mesh->SetIndices(Indexs, engine::MeshTopology::Quads, 0, true, 0);
    mesh->RecalculateBounds();
}

void SRRenderer::OnDestroy() {
    // A destroyed renderer lets go of its shared mesh as well.
    if (meshData) meshData->SubRef();
    meshData = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSRRenderer) {
    engine::ComponentClass<BF::SRRenderer>(m, "BF.SRRenderer")
        .Base<engine::Behaviour>()
        .Field("material", &BF::SRRenderer::material)
        .Field("meshRenderer", &BF::SRRenderer::meshRenderer)
        .Field("meshFilter", &BF::SRRenderer::meshFilter)
        .Field("color", &BF::SRRenderer::color)
        .Field("sprite", &BF::SRRenderer::sprite)
        .Method("Refresh", &BF::SRRenderer::Refresh)
        .Method("CheckInit", &BF::SRRenderer::CheckInit);
    engine::ComponentClass<BF::SRScale>(m, "BF.SRScale")
        .Base<engine::Behaviour>()
        .Field("scale", &BF::SRScale::scale);
}
